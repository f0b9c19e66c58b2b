/*
    A plain button on a card: its label in an outline, drawn as an unchosen chip is. Return and
    Enter click it as Space does.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.Button {
    id: root

    focusPolicy: Qt.StrongFocus
    padding: 14
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.5
    Accessible.name: text
    // A screen reader's Press does nothing to a button unless asked to; as a method rather
    // than a handler of Accessible, its name is listed once.
    function accessiblePressAction() { clicked(); }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: root.text
        color: CardPalette.title
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 8
        color: "transparent"
        border.color: CardPalette.outline
        border.width: root.visualFocus ? 2 : 1

        TamselStateLayer {
            anchors.fill: parent
            control: root
            radius: 8
            color: CardPalette.title
        }

        TamselFocusRing {
            control: root
            parentRadius: 8
            ringColor: CardPalette.focusRing
        }
    }
}
