/*
    The product name and its one-line description, in the theme's on-surface colour.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design

ColumnLayout {
    spacing: 6

    Label {
        text: "Lumora"
        color: TamselActiveTheme.onSurface
        font.pixelSize: 46
        font.weight: 700
        font.letterSpacing: 0.5
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }

    Label {
        text: "Stop this laptop sleeping while a long job runs."
        color: TamselActiveTheme.onSurface
        opacity: 0.7
        font.pixelSize: 15
        lineHeight: 1.5
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
}
