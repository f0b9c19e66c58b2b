/*
    The home screen without a mouse: Tab walks the controls in reading order, Space, Return and
    Enter work each of them, and each tells assistive technology the text it shows.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "HomeScreenKeyboard"

    // The rules' card follows with one program on its list.
    // A group of chips is one stop: its chosen chip.
    readonly property var tabOrder: ["toggleButton", "displaySwitch", "chip_indefinite",
        "removeProgram_blender", "programScreen_blender", "programNameField", "addProgramButton",
        "chooseRunningProgram", "fullScreenSwitch", "floor_0", "onlyPluggedInSwitch"]

    function test_tabWalksTheControlsInOrder() {
        compare(harness.rules.chooseAddProgram("blender", false), "");
        const first = item(tabOrder[0]);
        first.forceActiveFocus(Qt.TabFocusReason);
        verify(first.activeFocus);

        for (let i = 1; i < tabOrder.length; ++i) {
            keyClick(Qt.Key_Tab);
            const control = item(tabOrder[i]);
            verify(control.activeFocus, tabOrder[i] + " should follow " + tabOrder[i - 1]);
            // A text field shows its focus by its cursor; it has no visualFocus.
            if (control.visualFocus !== undefined)
                verify(control.visualFocus);
        }

        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(item(tabOrder[tabOrder.length - 2]).activeFocus);
    }

    // Within a group the arrow keys move and choose, round the group; Tab leaves it, and comes
    // back to the chip that is chosen now.
    function test_arrowsChooseWithinAGroup_data() {
        return [
            { tag: "auto-release", chips: ["chip_indefinite", "chip_minutes30", "chip_hours1",
                "chip_hours2", "chip_hours4", "chip_hours8"],
              chosen: () => "chip_" + harness.controller.duration.name },
            { tag: "battery", chips: ["floor_0", "floor_10", "floor_20", "floor_30", "floor_50"],
              chosen: () => "floor_" + harness.rules.batteryFloor }
        ];
    }

    function test_arrowsChooseWithinAGroup(data) {
        const first = item(data.chips[0]);
        first.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Right);
        tryVerify(() => data.chosen() === data.chips[1]);
        verify(item(data.chips[1]).activeFocus);
        keyClick(Qt.Key_Down);
        tryVerify(() => data.chosen() === data.chips[2]);
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Up);
        tryVerify(() => data.chosen() === data.chips[0]);
        // Round the group, from the first to the last.
        keyClick(Qt.Key_Left);
        tryVerify(() => data.chosen() === data.chips[data.chips.length - 1]);
        verify(item(data.chips[data.chips.length - 1]).activeFocus);

        // Tab leaves the group; Shift+Tab comes back to its chosen chip, the only stop in it.
        keyClick(Qt.Key_Tab);
        verify(!data.chips.some(name => item(name).activeFocus));
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(item(data.chips[data.chips.length - 1]).activeFocus);
        for (const name of data.chips)
            compare(item(name).activeFocusOnTab, name === data.chips[data.chips.length - 1], name);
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
            rows.push({
                tag: "rule switch row, " + each.name,
                control: "fullScreenSwitch",
                key: each.key,
                done: () => harness.rules.fullScreen
            });
            rows.push({
                tag: "battery chip, " + each.name,
                control: "floor_20",
                key: each.key,
                done: () => harness.rules.batteryFloor === 20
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
            { tag: "chip 8 hours", control: "chip_hours8", text: "8 hours" },
            { tag: "add", control: "addProgramButton", text: "Add" },
            { tag: "running programs", control: "chooseRunningProgram",
              text: "Choose a running program" },
            { tag: "full-screen switch", control: "fullScreenSwitch",
              text: "While a window is full screen" },
            { tag: "battery chip never", control: "floor_0", text: "Never" },
            { tag: "battery chip 10 %", control: "floor_10", text: "10 %" },
            { tag: "plugged-in switch", control: "onlyPluggedInSwitch",
              text: "Only while plugged in" }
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
