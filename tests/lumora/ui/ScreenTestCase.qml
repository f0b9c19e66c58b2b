/*
    The home screen's test fixture: before each test a fresh home screen, 600 by 900, drawing
    from a fresh harness controller and its rules; both are destroyed after it. Helpers find the screen's
    items by objectName and record how a text changes.
*/
import QtQuick
import QtTest
import Lumora
import LumoraTest

TestCase {
    id: testCase

    property ControllerHarness harness: null
    property HomeScreen homeScreen: null

    width: 600
    height: 900
    when: windowShown

    function init() {
        harness = harnessComponent.createObject(testCase);
        // A test case is never drawn, so the screen goes beside it in the window.
        homeScreen = screenComponent.createObject(testCase.parent, {
            width: testCase.width,
            height: testCase.height
        });
        verify(homeScreen, "the home screen could not be created");
        // The chips only wrap once the layouts have run, which happens for the first frame.
        verify(waitForRendering(homeScreen), "the home screen was never drawn");
    }

    // The screen goes first, so that it never sees its controller disappear.
    function cleanup() {
        homeScreen.destroy();
        harness.destroy();
    }

    // The screen's item with this objectName; the test fails if there is none.
    function item(objectName) {
        const found = findChild(homeScreen, objectName);
        verify(found, "no item named " + objectName);
        return found;
    }

    // An array that collects every later value of the item's text, oldest first.
    function recordTexts(textItem) {
        const seen = [];
        textItem.textChanged.connect(() => seen.push(textItem.text));
        return seen;
    }

    // Whether a visible Text somewhere inside the item shows exactly this text.
    function showsText(parentItem, text) {
        for (let i = 0; i < parentItem.children.length; ++i) {
            const child = parentItem.children[i];
            if (!child.visible)
                continue;
            if (child instanceof Text && child.text === text)
                return true;
            if (showsText(child, text))
                return true;
        }
        return false;
    }

    Component {
        id: harnessComponent

        ControllerHarness {}
    }

    Component {
        id: screenComponent

        HomeScreen {
            controller: testCase.harness.controller
            rules: testCase.harness.rules
        }
    }
}
