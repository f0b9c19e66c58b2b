/*
    The card of the rules that keep the computer awake by itself: the programs whose running
    holds the lock, a field and a list of running programs to add one, the full-screen switch
    and the battery's limits. Every choice goes to the rules; the card shows what they hold.
    A choice the rules cannot make where this computer is, is shown disabled, with why.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tamsel.Design
import Lumora

TamselSurfaceCard {
    id: root

    required property KeepAwakeRules rules
    // Why the last program to add was refused; empty once the name is changed.
    property string refusal

    function addProgram(name: string) {
        refusal = rules.chooseAddProgram(name, false);
        return refusal === "";
    }

    contentItem: ColumnLayout {
        spacing: 12

        CardTitle {
            text: "Keep awake automatically"
            Layout.fillWidth: true
        }

        Repeater {
            // Only a new count makes the rows again: a row whose switch changes keeps its
            // focus.
            model: root.rules.programs.length

            ProgramRuleRow {
                id: row

                required property int index
                readonly property var rule: root.rules.programs[index] ?? {}

                objectName: "programRule_" + row.name
                name: row.rule.name ?? ""
                keepDisplayOn: row.rule.keepDisplayOn ?? false
                Layout.fillWidth: true
                onScreenClicked: root.rules.chooseProgramKeepsDisplayOn(row.name, !row.keepDisplayOn)
                onRemoveClicked: {
                    const refocus = row.removeHasFocus;
                    root.rules.chooseRemoveProgram(row.name);
                    if (refocus)
                        nameField.forceActiveFocus(Qt.TabFocusReason);
                }
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            ProgramNameField {
                id: nameField

                objectName: "programNameField"
                placeholderText: "Program name"
                Layout.fillWidth: true
                onTextEdited: root.refusal = ""
                onAccepted: addButton.clicked()
            }

            CardTextButton {
                id: addButton

                objectName: "addProgramButton"
                text: "Add"
                Layout.fillHeight: true
                onClicked: {
                    if (root.addProgram(nameField.text))
                        nameField.clear();
                }
            }
        }

        Text {
            objectName: "addRefusal"
            visible: text !== ""
            text: root.refusal
            color: CardPalette.error
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        CardTextButton {
            id: chooseButton

            objectName: "chooseRunningProgram"
            text: "Choose a running program"
            onClicked: runningPrograms.open()

            RunningProgramsPopup {
                id: runningPrograms

                objectName: "runningProgramsPopup"
                rules: root.rules
                y: chooseButton.height + 4
                width: Math.max(chooseButton.width, 240)
                onPicked: name => root.addProgram(name)
            }
        }

        Rectangle {
            objectName: "fullScreenDivider"
            implicitHeight: 1
            color: CardPalette.divider
            Layout.fillWidth: true
        }

        CardSwitchRow {
            objectName: "fullScreenSwitch"
            text: "While a window is full screen"
            detail: root.rules.fullScreenApplies
                    ? "" : "This desktop does not let Lumora see full-screen windows."
            enabled: root.rules.fullScreenApplies
            checked: root.rules.fullScreen
            Layout.fillWidth: true
            onClicked: root.rules.chooseFullScreen(!root.rules.fullScreen)
        }

        Rectangle {
            objectName: "batteryDivider"
            implicitHeight: 1
            color: CardPalette.divider
            Layout.fillWidth: true
        }

        Text {
            text: "Stop when the battery falls below"
            color: CardPalette.text
            font.pixelSize: 14
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "noBatteryLine"
            visible: !root.rules.batteryApplies
            text: "This computer has no battery."
            color: CardPalette.dimText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Flow {
            objectName: "batteryFloorChips"
            spacing: 6
            Layout.fillWidth: true

            Repeater {
                model: root.rules.batteryFloors

                BatteryFloorChip {
                    required property int modelData

                    objectName: "floor_" + modelData
                    text: RulesCardText.batteryFloorLabel(modelData)
                    enabled: root.rules.batteryApplies
                    checked: modelData === root.rules.batteryFloor
                    onClicked: root.rules.chooseBatteryFloor(modelData)
                }
            }
        }

        CardSwitchRow {
            objectName: "onlyPluggedInSwitch"
            text: "Only while plugged in"
            enabled: root.rules.batteryApplies
            checked: root.rules.onlyPluggedIn
            Layout.fillWidth: true
            onClicked: root.rules.chooseOnlyPluggedIn(!root.rules.onlyPluggedIn)
        }
    }
}
