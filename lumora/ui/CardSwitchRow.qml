/*
    A switch on a card: a full-width row with a title (`text`), a dimmer second line (`detail`,
    left out while empty) and a switch at its end. The whole row reacts to a click; the switch
    shows `checked` and never flips by itself. To assistive technology the row is a check box
    (a switch delegate would be a list item).
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Tamsel.Design

CheckDelegate {
    id: root

    property string detail
    // Where the switch's handle sits, 0 to 1 as a switch delegate has it: the indicator reads it.
    readonly property real visualPosition: mirrored !== checked ? 1 : 0

    checkable: false
    // A delegate takes no focus by default; this row is a control of its own and is tabbed to.
    focusPolicy: Qt.StrongFocus
    leftPadding: 0
    verticalPadding: Material.switchDelegateVerticalPadding
    Accessible.name: text
    Accessible.description: detail
    // A screen reader's actions click the row as a pointer does; by default they would flip
    // `checked` past the controller. As methods rather than handlers of Accessible, their
    // names are listed once.
    function accessiblePressAction() { clicked(); }
    function accessibleToggleAction() { clicked(); }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    // The card is dark in every theme, so the switch is drawn as on a dark surface, checked in
    // the primary a theme gives for one: its own primary in a dark theme, its inversePrimary in
    // a light one. The legacy theme's palette has no inverse roles; it takes its light colour
    // for content on the primary, onPrimary.
    Material.theme: Material.Dark
    Material.accent: {
        const theme = TamselActiveTheme.theme;
        if (theme.dark)
            return TamselActiveTheme.primary;
        return theme.colors.inversePrimary ?? theme.onPrimary;
    }

    background: Rectangle {
        implicitHeight: root.Material.delegateHeight
        color: "transparent"

        TamselStateLayer {
            anchors.fill: parent
            control: root
            color: CardPalette.title
        }

        TamselFocusRing {
            control: root
            ringColor: CardPalette.focusRing
        }
    }

    // The style's switch with a flat handle: a raised one is drawn through an offscreen layer
    // and three shadows on every frame.
    indicator: SwitchIndicator {
        x: root.width - width - root.rightPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        control: root
        Material.elevation: 0
    }

    contentItem: ColumnLayout {
        spacing: 2

        Text {
            text: root.text
            color: CardPalette.title
            opacity: root.enabled ? 1 : 0.5
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.rightMargin: root.indicator.width + root.spacing
        }

        Text {
            text: root.detail
            visible: text !== ""
            color: CardPalette.dimText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.rightMargin: root.indicator.width + root.spacing
        }
    }
}
