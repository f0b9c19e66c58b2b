/*
    The card of the rules: what each of its controls asks of the rules, what it shows of them,
    and what it shows where a rule cannot apply on this computer.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "RulesCard"

    // The rules' programs as "name" or "name+screen", in their order.
    function programs() {
        return harness.rules.programs.map(rule => rule.name + (rule.keepDisplayOn ? "+screen" : ""));
    }

    // Clicks the named control, once the page is scrolled to show it: the card lies below the
    // fold of the fixture's window.
    function click(objectName) {
        const control = item(objectName);
        // Rows just added or removed move the others once the layouts have run.
        const layouts = [item("homeColumn"), item("rulesCard").item.contentItem];
        tryVerify(() => layouts.every(layout => !isPolishScheduled(layout)));
        const top = control.mapToItem(homeScreen.contentItem, 0, 0).y;
        homeScreen.contentY = Math.max(0, Math.min(top - 100,
                                                   homeScreen.contentHeight - homeScreen.height));
        mouseClick(control);
        return control;
    }

    // The item of that name in the running programs' list, once the list has made it.
    function listed(list, objectName) {
        tryVerify(() => findChild(list, objectName), 5000, "no " + objectName + " in the list");
        return findChild(list, objectName);
    }

    function type(text) {
        const field = item("programNameField");
        field.forceActiveFocus(Qt.TabFocusReason);
        for (const character of text)
            keyClick(character);
        compare(field.text, text);
        return field;
    }

    function test_theCardIsMadeOnlyWithRules() {
        const card = item("rulesCard");
        verify(card.visible);
        const footer = item("aboutFooter");
        // Between the options card and the footer.
        verify(card.y > item("optionsCard").y);
        compare(footer.y, card.y + card.height + item("homeColumn").spacing);
        verify(showsText(card, "Keep awake automatically"));

        homeScreen.rules = null;
        tryVerify(() => !card.visible);
        compare(card.item, null);
        tryVerify(() => !findChild(homeScreen, "programNameField"));
        tryCompare(footer, "y", item("optionsCard").y + item("optionsCard").height
                   + item("homeColumn").spacing);
    }

    function test_addsATypedName_data() {
        return [
            { tag: "Add button", add: () => click("addProgramButton") },
            { tag: "Enter", add: () => keyClick(Qt.Key_Enter) },
            { tag: "Return", add: () => keyClick(Qt.Key_Return) }
        ];
    }

    function test_addsATypedName(data) {
        const field = type("blender");

        data.add();
        tryCompare(harness.rules.programs, "length", 1);
        compare(programs(), ["blender"]);
        const row = item("programRule_blender");
        verify(showsText(row, "blender"));
        verify(!item("programScreen_blender").checked);
        compare(field.text, "");
        verify(!item("addRefusal").visible);
    }

    function test_aRefusedNameChangesNothing_data() {
        return [
            { tag: "path separator", name: "bin/blender",
              refusal: "a program name has no path separator" },
            { tag: "already listed", name: "obs", refusal: "obs is on the list already" },
            { tag: "empty", name: "", refusal: "a program name cannot be empty" }
        ];
    }

    function test_aRefusedNameChangesNothing(data) {
        compare(harness.rules.chooseAddProgram("obs", true), "");
        tryCompare(harness.rules.programs, "length", 1);
        const field = data.name === "" ? item("programNameField") : type(data.name);

        click("addProgramButton");
        const refusal = item("addRefusal");
        tryCompare(refusal, "text", data.refusal);
        verify(refusal.visible);
        verify(Qt.colorEqual(refusal.color, "#FCA5A5"));
        compare(programs(), ["obs+screen"]);
        // The name stays, to be put right; changing it takes the refusal away.
        compare(field.text, data.name);
        field.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_X);
        verify(!refusal.visible);
    }

    function test_removes() {
        harness.rules.chooseAddProgram("blender", false);
        harness.rules.chooseAddProgram("ffmpeg", true);
        const remove = item("removeProgram_blender");
        compare(remove.Accessible.name, "Remove blender");
        compare(item("removeProgram_ffmpeg").Accessible.name, "Remove ffmpeg");

        click("removeProgram_blender");
        tryCompare(harness.rules.programs, "length", 1);
        compare(programs(), ["ffmpeg+screen"]);
        tryVerify(() => !findChild(homeScreen, "programRule_blender"));
        verify(item("programRule_ffmpeg").visible);

        // From the keyboard, the focus moves to the name field rather than out of the window.
        item("removeProgram_ffmpeg").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        tryCompare(harness.rules.programs, "length", 0);
        tryVerify(() => item("programNameField").activeFocus);
    }

    function test_rowSwitchKeepsTheScreenOn() {
        harness.rules.chooseAddProgram("blender", false);
        harness.rules.chooseAddProgram("obs", false);
        const row = item("programScreen_obs");
        compare(row.text, "Keep the screen on too");

        click("programScreen_obs");
        tryCompare(row, "checked", true);
        compare(programs(), ["blender", "obs+screen"]);
        verify(!item("programScreen_blender").checked);

        // From the keyboard: the switch keeps the focus, to be flipped back.
        row.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        tryCompare(row, "checked", false);
        compare(programs(), ["blender", "obs"]);
        verify(row.activeFocus);
    }

    function test_picksARunningProgram() {
        compare(harness.rules.chooseAddProgram("obs", false), "");
        const popup = item("runningProgramsPopup");
        verify(!popup.opened);

        // The button near the window's bottom edge, as the card is in the window at first.
        const button = item("chooseRunningProgram");
        tryVerify(() => !isPolishScheduled(item("homeColumn")));
        const top = button.mapToItem(homeScreen.contentItem, 0, 0).y;
        homeScreen.contentY = Math.max(0, top - homeScreen.height + button.height + 16);
        mouseClick(button);
        tryVerify(() => popup.opened);
        const list = findChild(popup.contentItem, "runningProgramList");
        verify(list);
        tryCompare(list, "count", 3);
        // The installed program (its desktop entry gives it an icon) first; the others follow
        // under their heading.
        tryCompare(harness.rules, "desktopProgramCount", 1);
        compare(harness.rules.runningPrograms, ["blender", "ffmpeg", "obs"]);
        const headings = [];
        for (let index = 0; index < list.count; ++index) {
            list.positionViewAtIndex(index, ListView.Contain);
            tryVerify(() => list.itemAtIndex(index));
            const heading = findChild(list.itemAtIndex(index), "otherProgramsHeading");
            verify(heading);
            headings.push(heading.visible ? heading.text : "");
        }
        compare(headings, ["", "Other programs", ""]);
        // The whole list shows, inside the window.
        const row = listed(list, "runningProgram_obs").height;
        tryVerify(() => popup.contentItem.height >= 3 * row);
        const window = popup.parent.Window.window;
        const bottom = popup.contentItem.mapToItem(null, 0, popup.contentItem.height).y;
        verify(bottom <= window.height, "the list ends at " + bottom + ", past " + window.height);
        const ffmpeg = listed(list, "runningProgram_ffmpeg");
        compare(ffmpeg.text, "ffmpeg");
        const blender = listed(list, "runningProgram_blender");
        verify(blender.visible);
        // A program's icon shows where its desktop entry names one; the others show no space
        // for one.
        const icon = findChild(blender, "programIcon");
        tryCompare(icon, "status", Image.Ready);
        verify(icon.visible);
        compare(icon.width, 24);
        verify(!findChild(ffmpeg, "programIcon").visible);

        mouseClick(ffmpeg);
        tryVerify(() => !popup.visible);
        compare(programs(), ["obs", "ffmpeg"]);
        verify(item("programRule_ffmpeg").visible);

        // A program on the list already is refused as a typed one is.
        click("chooseRunningProgram");
        tryVerify(() => popup.opened);
        mouseClick(listed(list, "runningProgram_obs"));
        tryCompare(item("addRefusal"), "text", "obs is on the list already");
        compare(programs(), ["obs", "ffmpeg"]);
    }

    function test_fullScreenSwitch_data() {
        return [
            { tag: "applies", applies: true },
            { tag: "does not apply", applies: false }
        ];
    }

    function test_fullScreenSwitch(data) {
        harness.fullScreenApplies = data.applies;
        const row = item("fullScreenSwitch");
        compare(row.text, "While a window is full screen");
        tryCompare(row, "enabled", data.applies);
        const line = "This desktop does not let Lumora see full-screen windows.";
        compare(showsText(row, line), !data.applies);
        compare(row.Accessible.description, data.applies ? "" : line);

        click("fullScreenSwitch");
        tryCompare(harness.rules, "fullScreen", data.applies);
        compare(row.checked, data.applies);
    }

    function test_batteryChipsChooseTheFloor_data() {
        return [
            { tag: "Never", percent: 0, from: 20 },
            { tag: "10 %", percent: 10, from: 0 },
            { tag: "20 %", percent: 20, from: 0 },
            { tag: "30 %", percent: 30, from: 0 },
            { tag: "50 %", percent: 50, from: 0 }
        ];
    }

    function test_batteryChipsChooseTheFloor(data) {
        harness.rules.chooseBatteryFloor(data.from);
        const chips = Array.from(item("batteryFloorChips").children)
            .filter(child => child.objectName.startsWith("floor_"))
            .sort((a, b) => a.y - b.y || a.x - b.x);
        compare(chips.map(chip => chip.text), ["Never", "10 %", "20 %", "30 %", "50 %"]);
        const chip = item("floor_" + data.percent);
        compare(chip.text, data.tag);
        tryCompare(chip, "checked", false);

        click(chip.objectName);
        tryCompare(harness.rules, "batteryFloor", data.percent);
        compare(chips.filter(each => each.checked).map(each => each.objectName), [chip.objectName]);
        verify(!item("noBatteryLine").visible);
    }

    function test_batteryLimits_data() {
        return [
            { tag: "with a battery", applies: true },
            { tag: "without a battery", applies: false }
        ];
    }

    function test_batteryLimits(data) {
        harness.batteryApplies = data.applies;
        const plugged = item("onlyPluggedInSwitch");
        compare(plugged.text, "Only while plugged in");
        tryCompare(plugged, "enabled", data.applies);
        const line = item("noBatteryLine");
        compare(line.visible, !data.applies);
        compare(line.text, "This computer has no battery.");
        const chip = item("floor_30");
        compare(chip.enabled, data.applies);

        click("onlyPluggedInSwitch");
        click("floor_30");
        tryCompare(harness.rules, "onlyPluggedIn", data.applies);
        compare(harness.rules.batteryFloor, data.applies ? 30 : 0);
        compare(plugged.checked, data.applies);
    }
}
