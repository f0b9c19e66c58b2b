/*
    The dark-navy card that frames the home screen's cards. Its fill, outline and corners are
    fixed and look the same in every theme; its content (contentItem) sits inside the 1-pixel
    outline and the inner margin, so with the usual 24 it starts 25 from the card's edge.
*/
import QtQuick
import QtQuick.Templates as T

T.Control {
    id: root

    property real innerMargin: 24
    readonly property real outlineWidth: 1

    padding: innerMargin + outlineWidth
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        objectName: "surfaceCardFill"
        color: "#052156"
        radius: 20
        border.width: root.outlineWidth
        border.color: "#143A7D"
    }
}
