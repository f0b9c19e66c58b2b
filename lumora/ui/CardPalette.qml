/*
    The fixed text colours of the home-screen cards, chosen for the dark surface card and the
    same in every theme.
*/
pragma Singleton

import QtQuick

QtObject {
    readonly property color title: "#FFFFFF"
    readonly property color text: "#C3D3F0"
    readonly property color dimText: "#8EA5CF"
    readonly property color focusRing: "#FFFFFF"
    // A refusal under the control that was refused.
    readonly property color error: "#FCA5A5"
}
