/*
    The first card: whether the computer is kept awake, what that means for sleep and the
    display, the countdown to auto-release or the rule that holds the lock (or that the rules
    wait for), and the one button that turns it on and off.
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
    readonly property bool active: controller.isActive
    readonly property string countdown: StatusCardText.countdown(controller.remaining,
                                                                 controller.whilePid,
                                                                 controller.releaseAt)
    // While the system has not answered yet, the card says which way the lock is going.
    readonly property bool pending: controller.turningOn || controller.turningOff
    // A rule holds the lock, or the rules are paused: said where the countdown goes.
    readonly property string ruleLine: StatusCardText.ruleLine(controller.reason, controller.rule,
                                                               controller.rulesPaused,
                                                               controller.ruleEnded,
                                                               controller.heldBack)
    readonly property bool ruleHolds: controller.reason === "rule"
                                      || controller.reason === "fullScreen"
    readonly property string holdLine: ruleLine !== "" ? ruleLine : active ? countdown : ""

    contentItem: ColumnLayout {
        spacing: 14

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            StatusDot {
                active: root.active
            }

            CardTitle {
                objectName: "statusTitle"
                text: root.pending
                      ? StatusCardText.pendingTitle(
                            root.controller.turningOn)
                      : StatusCardText.title(root.active)
                Layout.fillWidth: true
                // The state itself, read as text rather than as the card's heading.
                Accessible.role: Accessible.StaticText
            }
        }

        Text {
            objectName: "statusDescription"
            // A rule's hold keeps the screen on as the rule says, whatever the switch.
            text: StatusCardText.description(root.active,
                                             root.ruleHolds ? root.controller.holdsDisplay
                                                            : root.controller.keepDisplayOn,
                                             root.controller.displayHeld)
            color: CardPalette.text
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TamselInsetPanel {
            objectName: "countdownPanel"
            visible: root.holdLine !== ""

            contentItem: RowLayout {
                spacing: 10

                TamselIcon {
                    objectName: "countdownIcon"
                    name: root.ruleLine === "" ? "timer"
                                               : root.controller.rulesPaused ? "pause"
                                               : root.controller.heldBack !== "" ? "warning"
                                               : "visibility"
                    color: CardPalette.text
                }

                Text {
                    objectName: "countdownText"
                    text: root.holdLine
                    color: CardPalette.text
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    // The row gives the text its width: a new length every few ticks must not
                    // lay the card out again.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Button {
            id: toggleButton

            objectName: "toggleButton"
            text: root.pending ? StatusCardText.pendingTitle(
                                     root.controller.turningOn)
                               : StatusCardText.buttonLabel(root.active)
            enabled: root.controller.supported && !root.pending
            topInset: 0
            bottomInset: 0
            font.capitalization: Font.MixedCase
            font.pixelSize: 16
            Material.background: root.active ? "#B91C1C" : "#1F75CE"
            Material.foreground: "#FFFFFF"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Accessible.name: text
            // A screen reader's press action does nothing to a button unless asked to.
            // What a screen reader's Press does; as a method rather than a handler, its name is
            // listed once.
            function accessiblePressAction() { clicked(); }
            onClicked: root.controller.toggle()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            // A filled button lies flat on the card: the style's raised background would draw
            // through an offscreen layer and three shadows on every frame.
            background: Rectangle {
                implicitHeight: toggleButton.Material.buttonHeight
                radius: 2
                color: toggleButton.enabled ? toggleButton.Material.background
                                            : toggleButton.Material.buttonDisabledColor

                TamselStateLayer {
                    anchors.fill: parent
                    control: toggleButton
                    radius: 2
                    color: toggleButton.Material.foreground
                }

                TamselFocusRing {
                    control: toggleButton
                    parentRadius: 2
                    ringColor: CardPalette.focusRing
                }
            }

            // The icon and the label, centred together in the button's full width.
            contentItem: Item {
                implicitWidth: buttonContent.implicitWidth
                implicitHeight: buttonContent.implicitHeight

                Row {
                    id: buttonContent

                    anchors.centerIn: parent
                    spacing: 8

                    TamselIcon {
                        name: root.active ? "stop" : "bolt"
                        color: toggleButton.Material.foreground
                        opacity: toggleButton.enabled ? 1 : 0.5
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    Text {
                        objectName: "toggleButtonLabel"
                        text: toggleButton.text
                        font: toggleButton.font
                        color: toggleButton.Material.foreground
                        opacity: toggleButton.enabled ? 1 : 0.5
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
