/*
    How the home screen fits its window: one centred column at most 520 wide with a 24 margin,
    content that scrolls when the window is too short for it, and a button whose icon and
    label sit in its middle.
*/
import QtQuick
import QtTest
import LumoraTest

ScreenTestCase {
    name: "HomeScreenLayout"

    function test_columnWidth_data() {
        return [
            { tag: "wide window", width: 900, column: 520 },
            { tag: "just wide enough", width: 568, column: 520 },
            { tag: "narrow window", width: 400, column: 352 },
            { tag: "narrowest window", width: 360, column: 312 }
        ];
    }

    function test_columnWidth(data) {
        homeScreen.width = data.width;
        const column = item("homeColumn");

        tryCompare(column, "width", data.column);
        compare(column.x, (data.width - data.column) / 2);
        compare(column.y, 24);
        tryCompare(item("statusCard"), "width", data.column);
        compare(item("optionsCard").width, data.column);
        // Nothing reaches past the window's sides.
        compare(homeScreen.contentWidth, data.width);
    }

    function test_scrollsOnlyWhenTooShort_data() {
        return [
            { tag: "short window", height: 300, scrolls: true },
            // Tall enough for every card, the rules' too.
            { tag: "tall window", height: 1600, scrolls: false }
        ];
    }

    function test_scrollsOnlyWhenTooShort(data) {
        homeScreen.height = data.height;
        const column = item("homeColumn");

        tryCompare(homeScreen, "contentHeight", column.implicitHeight + 2 * 24);
        compare(homeScreen.contentHeight > homeScreen.height, data.scrolls);
        if (!data.scrolls)
            return;

        mouseWheel(homeScreen, homeScreen.width / 2, homeScreen.height / 2, 0, -120);
        tryVerify(() => homeScreen.contentY > 0);
        // Scrolled to the end, the footer ends one margin above the bottom edge.
        homeScreen.contentY = homeScreen.contentHeight - homeScreen.height;
        const footer = item("aboutFooter");
        const bottom = footer.mapToItem(homeScreen, 0, footer.height).y;
        compare(bottom, homeScreen.height - 24);
    }

    function test_buttonContentCentred_data() {
        return [
            { tag: "released", held: false },
            { tag: "held", held: true }
        ];
    }

    function test_buttonContentCentred(data) {
        if (data.held)
            harness.controller.toggle();
        const button = item("toggleButton");
        const content = item("toggleButtonLabel").parent;

        tryCompare(button, "height", 56);
        const box = content.mapToItem(button, 0, 0, content.width, content.height);
        fuzzyCompare(box.x + box.width / 2, button.width / 2, 1);
        fuzzyCompare(box.y + box.height / 2, button.height / 2, 1);
    }
}
