/*
    One program of the rules: its name with a button that removes it, and the switch for
    whether its running keeps the screen on too. The row only shows `name` and `keepDisplayOn`;
    its controls ask through `removeClicked` and `screenClicked`.
*/
import QtQuick
import QtQuick.Layouts
import Tamsel.Design
import Lumora

TamselInsetPanel {
    id: root

    property string name
    property bool keepDisplayOn
    // Whether the remove button has keyboard focus: once the row is gone, the focus moves on.
    readonly property bool removeHasFocus: removeButton.activeFocus

    signal removeClicked
    signal screenClicked

    topPadding: 6
    bottomPadding: 6
    rightPadding: 6

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            Text {
                objectName: "programName_" + root.name
                text: root.name
                color: CardPalette.title
                font.pixelSize: 15
                font.weight: 600
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            CardIconButton {
                id: removeButton

                objectName: "removeProgram_" + root.name
                icon.name: "close"
                Accessible.name: "Remove " + root.name
                onClicked: root.removeClicked()
            }
        }

        CardSwitchRow {
            objectName: "programScreen_" + root.name
            text: "Keep the screen on too"
            checked: root.keepDisplayOn
            // Every row's switch says the same: the program tells them apart.
            Accessible.description: root.name
            Layout.fillWidth: true
            onClicked: root.screenClicked()
        }
    }
}
