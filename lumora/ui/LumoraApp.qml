/*
    The application window. It follows the theme mode and frames the page with the update
    banner and the test-build badge row at the top.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design
import Tamsel.UpdateChecker
import Lumora

ApplicationWindow {
    id: root

    required property KeepAwakeController controller
    // Null where nothing keeps the computer awake by itself.
    property KeepAwakeRules rules

    title: "Lumora"
    width: 600
    height: 780
    minimumWidth: 360
    minimumHeight: 480

    // The theme of the current mode; its colours blend into the next mode's when it changes.
    color: TamselActiveTheme.pageBackground
    Material.theme: TamselActiveTheme.theme.dark ? Material.Dark : Material.Light
    Material.primary: TamselActiveTheme.theme.legacy ? TamselActiveTheme.theme.legacyPrimary
                                                     : TamselActiveTheme.primary
    Material.accent: TamselActiveTheme.primary
    Material.background: TamselActiveTheme.pageBackground
    Material.foreground: TamselActiveTheme.onSurface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The update banner's place; it takes no room while there is nothing to say.
        Item {
            objectName: "bannerSlot"
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight

            UpdateBanner {
                id: banner

                width: parent.width
            }
        }

        // The test-build badge's row: 8 beside the badge, 2 above and below; 4 high when empty.
        Item {
            objectName: "badgeRow"
            Layout.fillWidth: true
            implicitHeight: badge.visible ? badge.implicitHeight + 4 : 4

            TestBuildBadge {
                id: badge

                x: 8
                y: 2
            }
        }

        HomeScreen {
            objectName: "homeScreen"
            controller: root.controller
            rules: root.rules
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
