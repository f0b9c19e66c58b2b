/*
    The field where a program's name is typed, drawn in an outline as the card's chips are; the
    outline darkens under the pointer, and thickens and turns the focus colour while the field
    has focus. Return and Enter emit `accepted`.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.TextField {
    id: root

    padding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    color: CardPalette.title
    placeholderTextColor: CardPalette.dimText
    selectionColor: TamselActiveTheme.secondaryContainer
    selectedTextColor: TamselActiveTheme.onSecondaryContainer
    font.pixelSize: 14
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    Accessible.name: placeholderText

    Text {
        id: placeholder

        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
        text: root.placeholderText
        font: root.font
        color: root.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: root.text === "" && root.preeditText === ""
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 36
        radius: 8
        color: "transparent"
        border.color: root.activeFocus ? CardPalette.focusRing
                                       : root.hovered ? CardPalette.title : CardPalette.outline
        border.width: root.activeFocus ? 2 : 1
    }
}
