/*
    What each control on the home screen asks of the controller: the button toggles the lock
    with the display choice, the switch row flips the display choice wherever it is clicked, and
    each duration chip chooses its own auto-release time.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "HomeScreenControls"

    readonly property var chips: [
        { tag: "Until I turn it off", name: "indefinite", full: "" },
        { tag: "30 minutes", name: "minutes30", full: "Releases in 30m 0s" },
        { tag: "1 hour", name: "hours1", full: "Releases in 1h 0m" },
        { tag: "2 hours", name: "hours2", full: "Releases in 2h 0m" },
        { tag: "4 hours", name: "hours4", full: "Releases in 4h 0m" },
        { tag: "8 hours", name: "hours8", full: "Releases in 8h 0m" }
    ]

    function durationChips() {
        return Array.from(item("durationChips").children)
            .filter(child => child.objectName.startsWith("chip_"));
    }

    function test_buttonTogglesWithDisplayChoice_data() {
        return [
            { tag: "screen kept on", keepDisplayOn: true, word: 0x80000003 },
            { tag: "screen may sleep", keepDisplayOn: false, word: 0x80000001 }
        ];
    }

    function test_buttonTogglesWithDisplayChoice(data) {
        harness.controller.chooseKeepDisplayOn(data.keepDisplayOn);
        const button = item("toggleButton");

        mouseClick(button);
        tryCompare(harness, "words", [data.word]);
        verify(harness.controller.isActive);

        mouseClick(button);
        tryCompare(harness, "words", [data.word, 0x80000000]);
        verify(!harness.controller.isActive);
    }

    // Points of the row as functions of it: its two lines of text, the switch, the gap between.
    function test_switchRowFlipsWhereverClicked_data() {
        return [
            { tag: "title", at: row => Qt.point(4, row.height * 0.3) },
            { tag: "second line", at: row => Qt.point(row.width * 0.4, row.height * 0.75) },
            {
                tag: "switch",
                at: row => Qt.point(row.indicator.x + row.indicator.width / 2,
                                    row.indicator.y + row.indicator.height / 2)
            },
            { tag: "beside the switch", at: row => Qt.point(row.indicator.x - 4, row.height / 2) }
        ];
    }

    function test_switchRowFlipsWhereverClicked(data) {
        const row = item("displaySwitch");
        const point = data.at(row);
        compare(row.checked, true);

        mouseClick(row, point.x, point.y);
        tryCompare(harness.controller, "keepDisplayOn", false);
        compare(row.checked, false);

        mouseClick(row, point.x, point.y);
        tryCompare(harness.controller, "keepDisplayOn", true);
        compare(row.checked, true);

        // The switch only shows the controller's choice, however that choice was made.
        harness.controller.chooseKeepDisplayOn(false);
        compare(row.checked, false);
    }

    function test_switchRowWhileHeldResendsTheLock() {
        mouseClick(item("toggleButton"));
        tryCompare(harness, "words", [0x80000003]);

        mouseClick(item("displaySwitch"));
        tryCompare(harness, "words", [0x80000003, 0x80000001]);
        compare(item("statusDescription").text,
                "Sleep is suppressed; the screen may still switch off.");
        verify(harness.controller.isActive);
    }

    function test_chipsInReadingOrder() {
        const ordered = durationChips().sort((a, b) => a.y - b.y || a.x - b.x);
        compare(ordered.map(chip => chip.text), chips.map(chip => chip.tag));
        compare(ordered.map(chip => chip.objectName), chips.map(chip => "chip_" + chip.name));
    }

    function test_chipChoosesItsDuration_data() {
        return chips;
    }

    function test_chipChoosesItsDuration(data) {
        // Start from another choice, so that the click has something to change.
        harness.controller.chooseDuration(data.name === "indefinite" ? 5 : 0);
        const chip = item("chip_" + data.name);
        verify(!chip.checked);

        mouseClick(chip);
        tryCompare(harness.controller.duration, "name", data.name);
        compare(durationChips().filter(each => each.checked).map(each => each.objectName),
                [chip.objectName]);
    }

    function test_tappingSelectedChipRestartsCountdown_data() {
        return chips.filter(chip => chip.full !== "");
    }

    function test_tappingSelectedChipRestartsCountdown(data) {
        const chip = item("chip_" + data.name);
        const countdownText = item("countdownText");
        mouseClick(chip);
        const seen = recordTexts(countdownText);
        mouseClick(item("toggleButton"));
        tryVerify(() => seen.length >= 2);
        compare(seen[0], data.full);

        // Ticks only ever shorten it, so the full length can only come back by a restart.
        seen.length = 0;
        mouseClick(chip);
        tryVerify(() => seen.includes(data.full));
        verify(chip.checked);
        // Restarting leaves the lock alone.
        compare(harness.words, [0x80000003]);
    }
}
