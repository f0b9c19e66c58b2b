/*
    The status card's dot: green with a soft glow while the lock is held, grey-blue otherwise.
*/
import QtQuick
import Lumora

Item {
    id: root

    required property bool active

    implicitWidth: 14
    implicitHeight: 14

    SoftShadow {
        anchors.centerIn: dot
        visible: root.active
        diameter: dot.width
        blurRadius: 10
        spread: 1
        color: "#8815803D"
    }

    Rectangle {
        id: dot
        objectName: "statusDot"
        anchors.fill: parent
        radius: width / 2
        color: root.active ? "#15803D" : "#6F86AD"
    }
}
