/*
    A card's title line, a heading to assistive technology.
*/
import QtQuick

Text {
    Accessible.role: Accessible.Heading
    Accessible.name: text
    color: CardPalette.title
    font.pixelSize: 18
    font.weight: 600
    elide: Text.ElideRight
}
