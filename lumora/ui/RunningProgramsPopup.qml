/*
    The programs running now, to pick one for a rule. Opening it asks the rules to look for
    them; the list fills in when they answer, installed programs first and the others under
    "Other programs". Picking one emits `picked` and closes the list.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Tamsel.Design
import Lumora

T.Popup {
    id: root

    required property KeepAwakeRules rules

    signal picked(string name)

    focus: true
    padding: 6
    // Kept inside the window, shorter where it would reach past its bottom edge.
    margins: 8
    implicitWidth: 240
    implicitHeight: Math.min(contentItem.implicitHeight, 280) + topPadding + bottomPadding
    // A menu of the card: drawn on the card's own surface, whatever the theme.
    Material.theme: Material.Dark

    onAboutToShow: rules.findRunningPrograms()

    background: Rectangle {
        color: "#041843"
        radius: 14
        border.width: 1
        border.color: "#143A7D"
    }

    contentItem: Item {
        implicitHeight: Math.max(list.contentHeight, none.implicitHeight)

        ListView {
            id: list

            objectName: "runningProgramList"
            anchors.fill: parent
            clip: true
            model: root.rules.runningPrograms
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Choose a running program"

            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                id: entry

                required property string modelData
                required property int index

                width: ListView.view.width

                // Where the installed programs end, the rest are set apart under a heading.
                Text {
                    objectName: "otherProgramsHeading"
                    visible: entry.index > 0 && entry.index === root.rules.desktopProgramCount
                    text: "Other programs"
                    color: CardPalette.dimText
                    font.pixelSize: 12
                    leftPadding: 12
                    topPadding: 10
                    bottomPadding: 4
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                RunningProgramItem {
                    objectName: "runningProgram_" + entry.modelData
                    text: entry.modelData
                    iconSource: root.rules.runningProgramIcons[entry.modelData] ?? ""
                    width: entry.width
                    onClicked: {
                        root.picked(entry.modelData);
                        root.close();
                    }
                }
            }
        }

        Text {
            id: none

            objectName: "noRunningPrograms"
            visible: list.count === 0
            text: "No running programs found."
            color: CardPalette.dimText
            font.pixelSize: 14
            padding: 8
        }
    }
}
