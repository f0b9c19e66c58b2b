/*
    The ring that marks the control with keyboard focus: a `ringWidth`-pixel line of `ringColor`
    drawn `gap` outside its parent's edge, following the parent's corner `radius`. Shown while
    `control` has visual focus, that is, focus that came from the keyboard.
*/
import QtQuick
import QtQuick.Templates as T

Rectangle {
    required property T.Control control
    property real gap: 2
    property real ringWidth: 2
    property real parentRadius: 0
    property color ringColor: "#FFFFFF"

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + ringWidth)
    radius: parentRadius > 0 ? parentRadius + gap + ringWidth : 0
    color: "transparent"
    border.width: ringWidth
    border.color: ringColor
    visible: control.visualFocus
}
