/*
    One glyph of the Material Icons font, which is compiled into the application.
*/
import QtQuick

Text {
    id: root

    // One of the names in `glyphs`.
    required property string name
    readonly property var glyphs: ({
            "bolt": "\uea0b",
            "stop": "\ue047",
            "timer": "\ue425",
            "warning": "\ue002"
        })

    text: glyphs[name] ?? ""
    font.family: iconFont.name
    font.pixelSize: 20
    Accessible.ignored: true

    FontLoader {
        id: iconFont
        source: "qrc:/Lumora/fonts/MaterialIcons-Regular.ttf"
    }
}
