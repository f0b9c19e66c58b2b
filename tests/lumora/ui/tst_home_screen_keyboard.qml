/*
    The home screen without a mouse: Tab walks the controls in reading order, Space, Return and
    Enter work each of them, and each tells assistive technology the text it shows.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "HomeScreenKeyboard"

    readonly property var tabOrder: ["toggleButton", "displaySwitch", "chip_indefinite",
        "chip_minutes30", "chip_hours1", "chip_hours2", "chip_hours4", "chip_hours8"]

    function test_tabWalksTheControlsInOrder() {
        const first = item(tabOrder[0]);
        first.forceActiveFocus(Qt.TabFocusReason);
        verify(first.activeFocus);

        for (let i = 1; i < tabOrder.length; ++i) {
            keyClick(Qt.Key_Tab);
            const control = item(tabOrder[i]);
            verify(control.activeFocus, tabOrder[i] + " should follow " + tabOrder[i - 1]);
            verify(control.visualFocus);
        }

        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(item(tabOrder[tabOrder.length - 2]).activeFocus);
    }

    function test_keysActivate_data() {
        const keys = [
            { name: "Space", key: Qt.Key_Space },
            { name: "Return", key: Qt.Key_Return },
            { name: "Enter", key: Qt.Key_Enter }
        ];
        const rows = [];
        for (const each of keys) {
            rows.push({
                tag: "button, " + each.name,
                control: "toggleButton",
                key: each.key,
                done: () => harness.controller.isActive && harness.words.length === 1
            });
            rows.push({
                tag: "switch row, " + each.name,
                control: "displaySwitch",
                key: each.key,
                done: () => !harness.controller.keepDisplayOn
            });
            rows.push({
                tag: "chip, " + each.name,
                control: "chip_hours2",
                key: each.key,
                done: () => harness.controller.duration.name === "hours2"
            });
        }
        return rows;
    }

    // Each key works the control once: a second activation would undo a toggle or a flip.
    function test_keysActivate(data) {
        const control = item(data.control);
        control.forceActiveFocus(Qt.TabFocusReason);
        verify(control.activeFocus);

        keyClick(data.key);
        tryVerify(data.done);
    }

    function test_accessibleNameIsTheShownText_data() {
        return [
            { tag: "button, released", control: "toggleButton", held: false, text: "Turn on" },
            { tag: "button, held", control: "toggleButton", held: true, text: "Turn off" },
            { tag: "switch row", control: "displaySwitch", text: "Keep the screen on too" },
            { tag: "chip indefinite", control: "chip_indefinite", text: "Until I turn it off" },
            { tag: "chip 30 minutes", control: "chip_minutes30", text: "30 minutes" },
            { tag: "chip 1 hour", control: "chip_hours1", text: "1 hour" },
            { tag: "chip 2 hours", control: "chip_hours2", text: "2 hours" },
            { tag: "chip 4 hours", control: "chip_hours4", text: "4 hours" },
            { tag: "chip 8 hours", control: "chip_hours8", text: "8 hours" }
        ];
    }

    function test_accessibleNameIsTheShownText(data) {
        if (data.held)
            harness.controller.toggle();
        const control = item(data.control);

        tryVerify(() => showsText(control, data.text), 5000, data.control + " shows " + data.text);
        compare(control.Accessible.name, data.text);
    }
}
