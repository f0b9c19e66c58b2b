/*
    The display option: a full-width row with a title, a dimmer second line and a switch at its
    end. The whole row reacts to a click; the switch shows `checked` and never flips by itself.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

SwitchDelegate {
    id: root

    text: "Keep the screen on too"
    checkable: false
    leftPadding: 0
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: ColumnLayout {
        spacing: 2

        Text {
            text: root.text
            color: CardPalette.title
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.rightMargin: root.indicator.width + root.spacing
        }

        Text {
            text: "Off = machine stays awake but the display can sleep (kinder on battery)."
            color: CardPalette.dimText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.rightMargin: root.indicator.width + root.spacing
        }
    }
}
