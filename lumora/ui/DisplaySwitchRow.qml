/*
    The display option of the options card.
*/
import QtQuick
import Lumora

CardSwitchRow {
    text: "Keep the screen on too"
    detail: "Off = machine stays awake but the display can sleep (kinder on battery)."
}
