/*
    The amber "TEST BUILD" tag of a test build; nothing, and no room, otherwise.
*/
import QtQuick
import Tamsel.UpdateChecker

Rectangle {
    objectName: "testBuildBadge"
    visible: UpdateService.isTestBuild
    implicitWidth: visible ? label.implicitWidth + 16 : 0
    implicitHeight: visible ? label.implicitHeight + 6 : 0
    radius: 6
    color: "#B45309"
    border.color: "#F59E0B"
    border.width: 1

    Text {
        id: label

        objectName: "testBuildBadgeText"
        anchors.centerIn: parent
        text: "TEST BUILD"
        color: "white"
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 0.6
    }
}
