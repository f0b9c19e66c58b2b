/*
    One choice of the battery limit, drawn and read out as an auto-release chip is; dimmed
    where the computer has no battery to limit.
*/
import QtQuick
import Lumora

DurationChip {
    opacity: enabled ? 1 : 0.5
}
