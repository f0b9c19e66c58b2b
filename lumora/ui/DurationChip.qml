/*
    One choice chip of the auto-release chooser. It shows `checked` and never flips by itself.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.AbstractButton {
    id: root

    focusPolicy: Qt.StrongFocus
    padding: 12
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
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
