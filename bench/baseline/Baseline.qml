import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: root

    property string text: "Lumora"

    title: "Baseline"
    width: 600
    height: 780
    visible: true

    Label {
        anchors.centerIn: parent
        text: root.text
    }
}
