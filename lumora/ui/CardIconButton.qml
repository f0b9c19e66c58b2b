/*
    A round button on a card that shows one icon (`icon.name`, a TamselIcon name). It has no
    text of its own to show, so its accessible name is set by the one who places it.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.Button {
    id: root

    focusPolicy: Qt.StrongFocus
    padding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    // What a screen reader's Press does; as a method rather than a handler, its name is
    // listed once.
    function accessiblePressAction() { clicked(); }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: TamselIcon {
        name: root.icon.name
        color: CardPalette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: width / 2
        color: "transparent"

        TamselStateLayer {
            anchors.fill: parent
            control: root
            radius: parent.radius
            color: CardPalette.title
        }

        TamselFocusRing {
            control: root
            parentRadius: parent.radius
            ringColor: CardPalette.focusRing
        }
    }
}
