/*
    A one-line message shown for a few seconds at the bottom of the window.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T

Popup {
    id: root

    property string text
    property int duration: 4000

    function show(message: string) {
        text = message
        open()
        hideTimer.restart()
    }

    objectName: "messageBar"
    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 16 : 0
    closePolicy: Popup.NoAutoClose
    padding: 14
    leftPadding: 16
    rightPadding: 16

    contentItem: Text {
        text: root.text
        color: "#F2F2F2"
        font.pixelSize: 14
    }

    background: Rectangle {
        color: "#323232"
        radius: 4
    }

    Timer {
        id: hideTimer

        interval: root.duration
        onTriggered: root.close()
    }
}
