/*
    One program in the list of programs running now, with the icon its desktop entry names where
    it has one; clicking it picks it.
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

    // The icon's URL; empty where the program has none, and the row shows its name alone.
    property url iconSource

    contentItem: Row {
        spacing: 10

        Image {
            id: icon

            objectName: "programIcon"
            visible: root.iconSource.toString() !== ""
            source: root.iconSource
            width: 24
            height: 24
            sourceSize: Qt.size(24, 24)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }

        Text {
            text: root.text
            color: CardPalette.title
            font.pixelSize: 14
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            width: root.availableWidth - (icon.visible ? icon.width + parent.spacing : 0)
            height: Math.max(implicitHeight, 24)
        }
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
