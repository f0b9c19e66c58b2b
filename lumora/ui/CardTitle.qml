/*
    A card's title line.
*/
import QtQuick

Text {
    color: CardPalette.title
    font.pixelSize: 18
    font.weight: 600
    elide: Text.ElideRight
}
