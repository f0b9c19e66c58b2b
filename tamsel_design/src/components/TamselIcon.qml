/*
    One glyph of the Material Icons font, which the design package compiles in.
*/
import QtQuick

Text {
    // One of the names in `glyphs`.
    required property string name
    readonly property var glyphs: ({
            "apps": "\ue5c3",
            "bolt": "\uea0b",
            "close": "\ue5cd",
            "mail_outline": "\ue0e1",
            "pause": "\ue034",
            "stop": "\ue047",
            "timer": "\ue425",
            "visibility": "\ue8f4",
            "warning": "\ue002"
        })

    text: glyphs[name] ?? ""
    font.family: iconFont.name
    font.pixelSize: 20
    Accessible.ignored: true

    FontLoader {
        id: iconFont
        source: "qrc:/Tamsel/Design/fonts/MaterialIcons-Regular.ttf"
    }
}
