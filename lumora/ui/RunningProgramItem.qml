/*
    One program in the list of programs running now; clicking it picks it.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design
import Lumora

T.ItemDelegate {
    id: root

    focusPolicy: Qt.StrongFocus
    padding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: root.text
        color: CardPalette.title
        font.pixelSize: 14
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        color: "transparent"

        TamselStateLayer {
            anchors.fill: parent
            control: root
            radius: 8
            color: CardPalette.title
        }

        TamselFocusRing {
            control: root
            gap: -2
            parentRadius: 8
            ringColor: CardPalette.focusRing
        }
    }
}
