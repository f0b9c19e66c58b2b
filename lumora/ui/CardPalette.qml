/*
    The fixed colours of what the home-screen cards draw, chosen for the dark surface card and the
    same in every theme: text at least 4.5:1 against the card, outlines and dividers at least
    3:1.
*/
pragma Singleton

import QtQuick

QtObject {
    readonly property color title: "#FFFFFF"
    readonly property color text: "#C3D3F0"
    readonly property color dimText: "#8EA5CF"
    readonly property color focusRing: "#FFFFFF"
    // The edge of a chip, a text field or a text button (4.2:1 on the card).
    readonly property color outline: "#6F86AD"
    // The line between a card's sections (3.2:1).
    readonly property color divider: "#5A73A0"
    // A chosen chip and its label (10:1 on the card, and between the two); dimmed, where the
    // choice cannot apply now, still 6:1.
    readonly property color chosen: "#C3D3F0"
    readonly property color chosenDimmed: "#8EA5CF"
    readonly property color chosenText: "#052156"
    // A refusal under the control that was refused.
    readonly property color error: "#FCA5A5"
}
