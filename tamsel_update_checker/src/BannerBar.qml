/*
    The strip that offers an update: its message, the button that starts the update and, while
    the installer downloads, a spinner with the percentage. Red with the failure's text after a
    failed attempt.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design
import Tamsel.UpdateChecker

Rectangle {
    id: root

    readonly property var errorMessage: UpdateService.errorMessage
    readonly property var downloadProgress: UpdateService.downloadProgress
    readonly property bool failed: errorMessage !== undefined && errorMessage !== null
    readonly property bool downloading: downloadProgress !== undefined && downloadProgress !== null

    objectName: "bannerBar"
    implicitHeight: Math.max(row.implicitHeight, 52)
    color: failed ? "#C62828" : "#1565C0"

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        Text {
            objectName: "bannerSign"
            // Material Icons: "error" and "system_update".
            text: root.failed ? "\ue000" : "\ue62a"
            color: "white"
            font.family: iconFont.name
            font.pixelSize: 22
            Accessible.ignored: true

            FontLoader {
                id: iconFont
                source: "qrc:/Tamsel/Design/fonts/MaterialIcons-Regular.ttf"
            }
        }

        Label {
            objectName: "bannerMessage"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            text: root.failed ? root.errorMessage : "A new version is available to install."
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        Button {
            id: bannerButton
            objectName: "bannerButton"
            visible: !root.downloading
            flat: true
            text: root.failed ? "Retry" : "Update"
            font.capitalization: Font.MixedCase
            Material.foreground: "white"
            onClicked: UpdateService.requestUpdate()

            // The style's flat background draws its Ripple, which the software renderer puts
            // at the window's corner: the states are drawn with plain items instead.
            background: Item {
                implicitWidth: 64
                implicitHeight: bannerButton.Material.buttonHeight

                TamselStateLayer {
                    anchors.fill: parent
                    control: bannerButton
                    radius: 2
                    color: "white"
                }

                TamselFocusRing {
                    control: bannerButton
                    parentRadius: 2
                    ringColor: "white"
                }
            }
        }

        RowLayout {
            objectName: "bannerProgress"
            visible: root.downloading
            Layout.rightMargin: 8
            spacing: 8

            BusyIndicator {
                objectName: "bannerSpinner"
                running: root.downloading
                implicitWidth: 24
                implicitHeight: 24
                padding: 2
                Material.accent: "white"
            }

            Label {
                objectName: "bannerPercent"
                text: root.downloading ? UpdatePercent.text(root.downloadProgress) : ""
                color: "white"
                font.pixelSize: 14
            }
        }
    }
}
