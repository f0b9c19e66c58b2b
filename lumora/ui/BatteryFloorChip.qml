/*
    One choice of the battery limit, drawn and read out as an auto-release chip is; dimmed (not
    enabled) where the computer has no battery to limit.
*/
import QtQuick
import Lumora

DurationChip {}
