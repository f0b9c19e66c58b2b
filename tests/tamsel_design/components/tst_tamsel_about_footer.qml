import QtQuick
import QtTest
import Tamsel.Design
import TamselDesignTest

Item {
    id: root

    width: 520
    height: 400

    FooterPlatform {
        id: platform
    }

    Component {
        id: footerComponent

        TamselAboutFooter {
            width: root.width
            productName: "Lumora"
            supportEmail: "support@tamsel.app"
            companyName: "Tamsel App Development"
        }
    }

    TestCase {
        id: testCase

        property TamselAboutFooter footer

        function makeFooter(properties) {
            footer = createTemporaryObject(footerComponent, root, properties ?? {});
            return footer;
        }

        function text(name) {
            return findChild(footer, name);
        }

        function test_versionLine_data() {
            return [
                { tag: "version and build", version: "1.4.2", build: "37",
                  line: "Version 1.4.2  \u2022  Build 37" },
                { tag: "no build number", version: "1.4.2", build: "", line: "Version 1.4.2" },
                { tag: "empty version", version: "", build: "37", line: "" }
            ];
        }

        function test_versionLine(data) {
            platform.answerVersion(data.version, data.build);
            makeFooter();
            // Until the query answers, there is no version line and no room for one.
            compare(text("footerVersion").visible, false);
            const heightWithout = footer.implicitHeight;
            tryCompare(text("footerVersion"), "text", data.line);
            compare(text("footerVersion").visible, data.line !== "");
            if (data.line !== "")
                tryVerify(() => footer.implicitHeight > heightWithout);
            compare(text("footerProduct").text, "Lumora");
            compare(text("footerCompany").text, "Tamsel App Development");
            const year = new Date().getFullYear();
            compare(text("footerRights").text,
                    "\u00a9 " + year + " Tamsel App Development. All rights reserved.");
        }

        function test_answerAfterTheTimeLimitIsIgnored() {
            platform.answerVersion("1.4.2", "37", 150);
            makeFooter({ versionTimeout: 10 });
            tryCompare(platform, "answers", 1);
            compare(text("footerVersion").visible, false);
            compare(text("footerRights").visible, true);
            compare(text("footerSupportLink").text, "support@tamsel.app");
        }

        function test_supportLink_data() {
            return [
                { tag: "e-mail program opens", opened: true },
                { tag: "no e-mail program", opened: false }
            ];
        }

        function test_supportLink(data) {
            platform.answerVersion("1.0.0", "1");
            platform.launcherAnswers(data.opened);
            makeFooter();
            mouseClick(text("footerSupportLink"));
            tryVerify(() => platform.launched !== "");
            compare(platform.launched,
                    "mailto:support@tamsel.app?subject=Lumora+%E2%80%94+Support");
            const bar = findChild(footer, "messageBar");
            if (data.opened) {
                compare(bar.opened, false);
            } else {
                tryCompare(bar, "opened", true);
                compare(bar.text, "Could not open email client");
                compare(bar.duration, 4000);
            }
        }

        function test_highContrastSecondaryTextsAreBlack() {
            platform.answerVersion("1.4.2", "37");
            makeFooter();
            tryVerify(() => text("footerVersion").visible);
            platform.useMode("highContrast");
            for (const name of ["footerCompany", "footerVersion", "footerRights", "footerProduct"])
                tryCompare(text(name), "color", Qt.color("#000000"), 1000, name);
            platform.useMode("dark");
            tryVerify(() => !Qt.colorEqual(text("footerCompany").color, "#000000"));
        }

        name: "TamselAboutFooter"
        when: windowShown
    }
}
