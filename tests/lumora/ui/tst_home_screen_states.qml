/*
    What the home screen shows in each of the controller's states: released, held without and
    with a countdown or for a rule, with the rules paused, without a wake-lock function, and
    after a refused request.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "HomeScreenStates"

    function test_released_data() {
        return [
            { tag: "screen kept on", keepDisplayOn: true },
            { tag: "screen may sleep", keepDisplayOn: false }
        ];
    }

    function test_released(data) {
        harness.controller.chooseKeepDisplayOn(data.keepDisplayOn);

        tryCompare(item("statusTitle"), "text", "Normal power policy");
        compare(item("statusDescription").text,
                "The computer will sleep on its usual idle timer.");
        const button = item("toggleButton");
        compare(button.text, "Turn on");
        verify(button.enabled);
        // Shown as written: the Material style would otherwise draw "TURN ON".
        const label = item("toggleButtonLabel");
        compare(label.text, "Turn on");
        compare(label.font.capitalization, Font.MixedCase);
        verify(label.visible);
        verify(!item("countdownPanel").visible);
        verify(!item("errorCard").visible);
    }

    function test_waitingForTheSystem_data() {
        return [
            { tag: "turning on", from: false, waiting: "Turning on…", title: "Keeping awake" },
            { tag: "turning off", from: true, waiting: "Turning off…",
              title: "Normal power policy" }
        ];
    }

    // While the system thinks it over, the card says which way the lock is going and the
    // button waits; the answer settles both.
    function test_waitingForTheSystem(data) {
        harness.answersLater = true;
        if (data.from) {
            mouseClick(item("toggleButton"));
            harness.answer();
            tryCompare(item("statusTitle"), "text", "Keeping awake");
        }
        mouseClick(item("toggleButton"));

        tryCompare(item("statusTitle"), "text", data.waiting);
        const button = item("toggleButton");
        compare(button.text, data.waiting);
        verify(!button.enabled);
        harness.answer();
        tryCompare(item("statusTitle"), "text", data.title);
        verify(button.enabled);
    }

    function test_heldWithoutCountdown_data() {
        return [
            {
                tag: "screen kept on",
                keepDisplayOn: true,
                description: "Sleep and screen blanking are both suppressed."
            },
            {
                tag: "screen may sleep",
                keepDisplayOn: false,
                description: "Sleep is suppressed; the screen may still switch off."
            }
        ];
    }

    function test_heldWithoutCountdown(data) {
        harness.controller.chooseKeepDisplayOn(data.keepDisplayOn);
        mouseClick(item("toggleButton"));

        tryCompare(item("statusTitle"), "text", "Keeping awake");
        compare(item("statusDescription").text, data.description);
        compare(item("toggleButton").text, "Turn off");
        compare(item("toggleButtonLabel").text, "Turn off");
        verify(Qt.colorEqual(item("statusDot").color, "#15803D"));
        verify(!item("countdownPanel").visible);
        verify(!item("errorCard").visible);
    }

    function test_countdown() {
        const panel = item("countdownPanel");
        const countdownText = item("countdownText");
        mouseClick(item("chip_minutes30"));
        // A released lock has nothing to count down.
        verify(!panel.visible);

        const seen = recordTexts(countdownText);
        mouseClick(item("toggleButton"));
        tryVerify(() => seen.length >= 3);
        compare(seen.slice(0, 3),
                ["Releases in 30m 0s", "Releases in 29m 59s", "Releases in 29m 58s"]);
        verify(panel.visible);

        mouseClick(item("chip_indefinite"));
        tryVerify(() => !panel.visible);
        compare(countdownText.text, "");
        compare(item("statusTitle").text, "Keeping awake");
    }

    // The rule that holds the lock takes the countdown's place, and its own display choice the
    // switch's (which is here the other way round); "Turn off" pauses the rules until the match
    // ends.
    function test_ruleHolds_data() {
        const screenOn = "Sleep and screen blanking are both suppressed.";
        const screenOff = "Sleep is suppressed; the screen may still switch off.";
        return [
            { tag: "program", program: "blender", screen: false, switchOn: true,
              line: "Keeping awake while blender runs", description: screenOff,
              paused: "Rules paused until blender ends" },
            { tag: "program with the screen", program: "render job", screen: true,
              switchOn: false, line: "Keeping awake while render job runs",
              description: screenOn, paused: "Rules paused until render job ends" },
            { tag: "full screen", program: "", switchOn: false,
              line: "Keeping awake while a window is full screen", description: screenOn,
              paused: "Rules paused until the window leaves full screen" }
        ];
    }

    function test_ruleHolds(data) {
        harness.controller.chooseKeepDisplayOn(data.switchOn);
        mouseClick(item("chip_hours2"));
        const panel = item("countdownPanel");
        const line = item("countdownText");
        const match = () => {
            if (data.program !== "")
                harness.runProgram(data.program, data.screen);
            else
                harness.showFullScreen(true);
        };
        match();

        tryCompare(item("statusTitle"), "text", "Keeping awake");
        tryCompare(line, "text", data.line);
        verify(panel.visible);
        compare(item("statusDescription").text, data.description);
        compare(item("toggleButton").text, "Turn off");

        mouseClick(item("toggleButton"));
        tryCompare(item("statusTitle"), "text", "Normal power policy");
        tryCompare(line, "text", data.paused);
        verify(panel.visible);
        compare(item("toggleButton").text, "Turn on");

        // Once the match ends the rules watch again, and there is nothing to say.
        harness.runProgram("", false);
        harness.showFullScreen(false);
        tryVerify(() => !panel.visible);
        compare(line.text, "");
        match();
        tryCompare(line, "text", data.line);
    }

    // A rule whose program ended moments ago, and one that the battery holds back, are said on
    // the card: neither reads as the plain state.
    function test_ruleEndedAndHeldBack() {
        const line = item("countdownText");
        harness.runProgram("blender", false);
        tryCompare(line, "text", "Keeping awake while blender runs");
        harness.endProgram();
        tryCompare(line, "text", "Keeping awake a little longer: blender ended");
        compare(item("statusTitle").text, "Keeping awake");

        harness.forbid("the battery is at 19 %");
        tryCompare(item("statusTitle"), "text", "Normal power policy");
        tryCompare(line, "text", "blender runs, but the battery is at 19 %");
        verify(item("countdownPanel").visible);
        compare(item("countdownIcon").name, "warning");

        harness.forbid("");
        tryCompare(item("statusTitle"), "text", "Keeping awake");
        harness.runProgram("", false);
        tryVerify(() => !item("countdownPanel").visible);
    }

    // A hold of its own from the command line: no chip is chosen, the card counts down to it,
    // and choosing a chip ends it.
    function test_holdOfItsOwn() {
        mouseClick(item("chip_hours2"));
        verify(harness.holdOnce(90, 0));
        const chips = ["indefinite", "minutes30", "hours1", "hours2", "hours4", "hours8"];
        for (const name of chips)
            tryCompare(item("chip_" + name), "checked", false);
        // The countdown ticks fast here: the first ticks may have gone by.
        verify(/^Releases in 1m (30|[12][0-9])s$/.test(item("countdownText").text),
               item("countdownText").text);

        mouseClick(item("chip_minutes30"));
        tryCompare(item("chip_minutes30"), "checked", true);
        verify(/^Releases in (30m 0s|29m [0-9]+s)$/.test(item("countdownText").text),
               item("countdownText").text);

        verify(harness.holdOnce(0, harness.ownPid()));
        compare(item("countdownText").text,
                "Releases when process " + harness.ownPid() + " ends");
        verify(item("countdownPanel").visible);
        compare(item("chip_minutes30").checked, false);
        mouseClick(item("toggleButton"));
        tryCompare(item("statusTitle"), "text", "Normal power policy");
        verify(!item("countdownPanel").visible);
    }

    function test_unsupported() {
        harness.available = false;
        const button = item("toggleButton");
        tryCompare(button, "enabled", false);
        compare(button.text, "Turn on");

        mouseClick(button);
        // A toggle would have failed and reported that this platform is unsupported.
        compare(harness.controller.errorMessage, "");
        verify(!harness.controller.isActive);
        verify(!item("errorCard").visible);
        compare(item("statusTitle").text, "Normal power policy");
    }

    function test_refusedRequestShowsErrorUntilAccepted() {
        const column = item("homeColumn");
        const optionsCard = item("optionsCard");
        const errorCard = item("errorCard");
        const button = item("toggleButton");
        const heightWithoutError = homeScreen.contentHeight;
        verify(!findChild(homeScreen, "errorText"), "the error card is made only for a failure");
        // A window too short for the card below the options card.
        homeScreen.height = 560;
        verify(waitForRendering(homeScreen));

        harness.accepts = false;
        mouseClick(button);
        tryVerify(() => errorCard.visible);
        compare(item("errorText").text, "The system refused the wake-lock request.");
        compare(item("statusTitle").text, "Normal power policy");
        compare(button.text, "Turn on");
        // Between the options card and the rules' card, which the footer follows.
        const footer = item("aboutFooter");
        const rulesCard = item("rulesCard");
        tryVerify(() => errorCard.y === optionsCard.y + optionsCard.height + column.spacing, 5000,
                  "the error card follows the options card");
        // The refusal is seen where the user clicked: the screen scrolls until all of it shows.
        tryVerify(() => {
            const top = errorCard.mapToItem(homeScreen, 0, 0).y;
            return top >= 0 && top + errorCard.height <= homeScreen.height;
        }, 5000, "the error card is in view");
        tryCompare(rulesCard, "y", errorCard.y + errorCard.height + column.spacing);
        compare(footer.y, rulesCard.y + rulesCard.height + column.spacing);
        compare(footer.y + footer.height, column.height);
        verify(homeScreen.contentHeight > heightWithoutError);

        harness.accepts = true;
        homeScreen.contentY = 0;
        mouseClick(button);
        tryVerify(() => !errorCard.visible);
        compare(item("statusTitle").text, "Keeping awake");
        tryCompare(homeScreen, "contentHeight", heightWithoutError);
    }

    function test_longErrorWraps() {
        const errorCard = item("errorCard");
        harness.accepts = false;
        mouseClick(item("toggleButton"));
        tryVerify(() => errorCard.visible);
        const errorText = item("errorText");
        tryCompare(errorText, "lineCount", 1);
        const oneLineHeight = errorCard.height;

        // The window's narrowest width leaves the message less room than it needs on one line.
        homeScreen.width = 360;
        tryVerify(() => errorText.lineCount > 1);
        verify(errorText.implicitWidth > errorText.width);
        verify(!errorText.truncated);
        verify(errorCard.height > oneLineHeight);
        // Every line lies inside the card, clear of its 16 margin.
        const textBox = errorText.mapToItem(errorCard, 0, 0, errorText.width, errorText.height);
        verify(textBox.x + errorText.contentWidth <= errorCard.width - 16);
        verify(textBox.y + errorText.contentHeight <= errorCard.height - 16);
    }
}
