/*
    The status card's dot: green with a soft glow while the lock is held, grey-blue otherwise.
*/
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: root

    required property bool active

    implicitWidth: 14
    implicitHeight: 14

    RectangularGlow {
        anchors.fill: dot
        visible: root.active
        glowRadius: 10
        spread: 0.1
        cornerRadius: dot.radius + glowRadius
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
