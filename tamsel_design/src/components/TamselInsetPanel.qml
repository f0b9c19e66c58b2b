/*
    A darker panel inside a surface card. It always spans the full width its layout allows,
    even when its content is short, and keeps its content 14 from every edge.
*/
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

T.Control {
    Layout.fillWidth: true
    padding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        color: "#041843"
        radius: 14
    }
}
