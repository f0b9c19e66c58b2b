/*
    One choice chip of the auto-release chooser. It shows `checked` and never flips by itself.
    To assistive technology it is a radio button: the chips of the chooser are one group.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.RadioButton {
    id: root

    checkable: false
    focusPolicy: Qt.StrongFocus
    padding: 12
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: text
    // A screen reader's actions click the chip as a pointer does; by default they would flip
    // `checked` past the controller.
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: root.text
        color: root.checked ? TamselActiveTheme.onSecondaryContainer : CardPalette.title
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        color: root.checked ? TamselActiveTheme.secondaryContainer : "transparent"
        border.color: root.checked ? TamselActiveTheme.secondaryContainer : TamselActiveTheme.outline
        border.width: root.visualFocus ? 2 : 1

        TamselStateLayer {
            anchors.fill: parent
            control: root
            radius: 8
            // The label's colour.
            color: root.checked ? TamselActiveTheme.onSecondaryContainer : CardPalette.title
        }

        TamselFocusRing {
            control: root
            parentRadius: 8
            ringColor: CardPalette.focusRing
        }
    }
}
