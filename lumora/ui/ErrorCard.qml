/*
    The controller's last failure: a warning sign and the message, wrapping as far as it needs,
    on fixed red colours whatever the theme. It has no controls. To assistive technology it is
    an alert that says the message.
*/
import QtQuick
import QtQuick.Layouts
import Tamsel.Design

Rectangle {
    id: root

    property string message

    color: "#3A1216"
    border.color: "#B91C1C"
    border.width: 1
    radius: 14
    implicitHeight: row.implicitHeight + 2 * 16
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        TamselIcon {
            name: "warning"
            color: "#FCA5A5"
            Layout.alignment: Qt.AlignTop
        }

        Text {
            objectName: "errorText"
            text: root.message
            color: "#FECACA"
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
