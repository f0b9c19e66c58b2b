/*
    The second card: whether the display stays on too, and after how long keeping awake ends
    by itself. Every choice goes to the controller; the card shows what the controller holds.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design
import Lumora

TamselSurfaceCard {
    id: root

    required property KeepAwakeController controller

    contentItem: ColumnLayout {
        spacing: 12

        CardTitle {
            text: "Options"
            Layout.fillWidth: true
        }

        DisplaySwitchRow {
            objectName: "displaySwitch"
            checked: root.controller.keepDisplayOn
            Layout.fillWidth: true
            onClicked: root.controller.chooseKeepDisplayOn(!root.controller.keepDisplayOn)
        }

        Rectangle {
            objectName: "optionsDivider"
            implicitHeight: 1
            color: CardPalette.divider
            Layout.fillWidth: true
        }

        Text {
            text: "Auto-release after"
            color: CardPalette.text
            font.pixelSize: 14
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Flow {
            objectName: "durationChips"
            spacing: 6
            Layout.fillWidth: true

            Repeater {
                model: root.controller.durations

                DurationChip {
                    required property keepAwakeDuration modelData

                    objectName: "chip_" + modelData.name
                    text: modelData.label
                    // A hold of its own from the command line has no chip.
                    checked: !root.controller.oneOffHold
                             && modelData.value === root.controller.duration.value
                    onClicked: root.controller.chooseDuration(modelData.value)
                }
            }
        }
    }
}
