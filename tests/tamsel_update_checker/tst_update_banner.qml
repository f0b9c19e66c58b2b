import QtQuick
import QtQuick.Controls
import QtTest
import Tamsel.UpdateChecker
import UpdatePromptsTest

// The update banner against the values of the application's update service: nothing, the blue
// bar, the download's progress, the red bar after a failure, and the forced dialog.
TestCase {
    id: testCase

    name: "UpdateBanner"
    width: 600
    height: 500
    when: windowShown

    readonly property string offer: "A new version is available to install."
    readonly property string noRelease:
        "No release information is loaded yet — please try again in a moment."

    Component {
        id: bannerComponent

        UpdateBanner {
            width: testCase.width
        }
    }

    SignalSpy {
        id: errorSpy

        target: UpdateService
        signalName: "errorMessageChanged"
    }

    function init() {
        UpdateServiceDriver.reset()
        errorSpy.clear()
    }

    function cleanup() {
        UpdateServiceDriver.reset()
    }

    function createBanner() {
        const banner = createTemporaryObject(bannerComponent, testCase.parent)
        verify(banner)
        return banner
    }

    // The bar on show; a removed one may linger, hidden, until it is deleted.
    function bar(banner) {
        const found = findChild(banner, "bannerBar")
        return found && found.visible ? found : null
    }

    function part(banner, objectName) {
        const found = findChild(banner, objectName)
        verify(found, objectName)
        return found
    }

    function openDialogs(banner) {
        return UpdateServiceDriver.countNamed(banner, "forcedUpdateDialog")
    }

    function test_nothingUntilACheckFindsARelease() {
        const banner = createBanner()
        compare(bar(banner), null)
        compare(banner.implicitHeight, 0)
        compare(openDialogs(banner), 0)
    }

    function test_offersTheUpdate() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        verify(bar(banner))
        verify(banner.implicitHeight > 0)
        compare(bar(banner).height, banner.implicitHeight)
        verify(Qt.colorEqual(bar(banner).color, "#1565C0"))
        compare(part(banner, "bannerSign").text, "\ue62a")
        compare(part(banner, "bannerMessage").text, offer)
        const button = part(banner, "bannerButton")
        verify(button.visible)
        compare(button.text, "Update")
        compare(button.font.capitalization, Font.MixedCase)
        compare(part(banner, "bannerProgress").visible, false)

        // The service has no release loaded here, so performUpdate answers with that failure:
        // first the message is cleared, then the failure shows in red with "Retry".
        mouseClick(button)
        compare(errorSpy.count, 1)
        compare(UpdateService.errorMessage, noRelease)
        verify(Qt.colorEqual(bar(banner).color, "#C62828"))
        compare(part(banner, "bannerSign").text, "\ue000")
        compare(part(banner, "bannerMessage").text, noRelease)
        compare(button.text, "Retry")
    }

    function test_progress_data() {
        return [
            { tag: "just started", progress: 0, bar: "0%", dialog: "Downloading… 0%" },
            { tag: "0.42", progress: 0.42, bar: "42%", dialog: "Downloading… 42%" },
            { tag: "half rounds up", progress: 0.125, bar: "13%", dialog: "Downloading… 13%" },
            { tag: "below half rounds down", progress: 0.994, bar: "99%",
              dialog: "Downloading… 99%" },
            { tag: "done", progress: 1, bar: "100%", dialog: "Downloading… 100%" },
        ]
    }

    function test_progress(data) {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        UpdateServiceDriver.setDownloadProgress(data.progress)
        compare(part(banner, "bannerButton").visible, false)
        verify(part(banner, "bannerProgress").visible)
        verify(part(banner, "bannerSpinner").running)
        compare(part(banner, "bannerPercent").text, data.bar)
        verify(Qt.colorEqual(bar(banner).color, "#1565C0"))

        UpdateServiceDriver.setForced(true)
        tryVerify(() => openDialogs(banner) === 1)
        const dialog = findChild(banner, "forcedUpdateDialog")
        compare(part(dialog, "forcedUpdateButton").visible, false)
        verify(part(dialog, "forcedUpdateProgress").visible)
        compare(part(dialog, "forcedUpdateProgress").text, data.dialog)
    }

    function test_progressGrowsAndAFailureBringsTheButtonBack() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        const percent = part(banner, "bannerPercent")
        const seen = []
        for (const p of [0, 0.1, 0.555, 0.9]) {
            UpdateServiceDriver.setDownloadProgress(p)
            seen.push(percent.text)
        }
        compare(seen, ["0%", "10%", "56%", "90%"])

        UpdateServiceDriver.setDownloadProgress(undefined)
        UpdateServiceDriver.setErrorMessage("Update failed: connection reset")
        verify(part(banner, "bannerButton").visible)
        compare(part(banner, "bannerProgress").visible, false)
        compare(part(banner, "bannerSpinner").running, false)
        compare(part(banner, "bannerButton").text, "Retry")
        compare(part(banner, "bannerMessage").text, "Update failed: connection reset")
    }

    function test_retryClearsTheFailureAndStartsAgain() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        UpdateServiceDriver.setErrorMessage("Update failed: checksum mismatch")
        verify(Qt.colorEqual(bar(banner).color, "#C62828"))
        const button = part(banner, "bannerButton")
        compare(button.text, "Retry")
        compare(button.font.capitalization, Font.MixedCase)

        const colours = []
        const listener = () => colours.push(String(bar(banner).color))
        UpdateService.errorMessageChanged.connect(listener)
        errorSpy.clear()
        mouseClick(button)
        UpdateService.errorMessageChanged.disconnect(listener)
        // Cleared first (blue again), then the new attempt's own answer.
        compare(errorSpy.count, 2)
        compare(colours, ["#1565c0", "#c62828"])
        compare(part(banner, "bannerMessage").text, noRelease)
    }

    function test_longMessagesWrap() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        const oneLine = banner.implicitHeight
        UpdateServiceDriver.setErrorMessage("Update failed: " + "the server went away. ".repeat(12))
        const message = part(banner, "bannerMessage")
        tryVerify(() => message.lineCount > 1 && banner.implicitHeight > oneLine)
        compare(bar(banner).height, banner.implicitHeight)
        const button = part(banner, "bannerButton")
        const buttonRight = button.mapToItem(banner, button.width, 0).x
        verify(buttonRight <= banner.width)
        verify(message.mapToItem(banner, message.width, 0).x <= button.mapToItem(banner, 0, 0).x)
    }

    function test_barGoesWithTheRelease() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        UpdateServiceDriver.setErrorMessage("Update failed: disk full")
        verify(bar(banner))
        UpdateServiceDriver.setUpdateAvailable(false)
        compare(bar(banner), null)
        compare(banner.implicitHeight, 0)
    }

    function test_forcedOpensOneDialogThatCannotBeClosed() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        waitForRendering(banner)
        verify(bar(banner))

        // The forced state, drawn several times before the next frame.
        UpdateServiceDriver.setForced(true)
        compare(bar(banner), null)
        compare(banner.implicitHeight, 0)
        compare(openDialogs(banner), 0)
        banner._redraw()
        UpdateServiceDriver.setUpdateAvailable(false)
        UpdateServiceDriver.setUpdateAvailable(true)
        banner._redraw()
        tryVerify(() => openDialogs(banner) === 1)
        const dialog = findChild(banner, "forcedUpdateDialog")
        tryVerify(() => dialog.opened)
        // Every scheduled call has run; still the one dialog.
        banner._redraw()
        banner._redraw()
        tryVerify(() => !banner._forcedDialogPending)
        compare(openDialogs(banner), 1)

        verify(dialog.modal)
        compare(dialog.parent, banner.Overlay.overlay)
        compare(dialog.title, "Update required")
        compare(part(dialog, "forcedUpdateText").text,
                "This version is no longer supported. Please update to continue.")
        const button = part(dialog, "forcedUpdateButton")
        verify(button.visible)
        compare(button.text, "Update")
        compare(button.font.capitalization, Font.MixedCase)
        verify(button.highlighted)

        keyClick(Qt.Key_Escape)
        keyClick(Qt.Key_Back)
        mouseClick(testCase, 4, 4)
        mouseClick(testCase, testCase.width - 4, testCase.height - 4)
        verify(dialog.opened)

        // A later check that clears the mandate, or the update, leaves it open.
        UpdateServiceDriver.setForced(false)
        verify(bar(banner))
        UpdateServiceDriver.setUpdateAvailable(false)
        waitForRendering(banner)
        verify(dialog.opened)
        compare(openDialogs(banner), 1)
    }

    function test_forcedDialogStartsTheUpdateAndHidesFailures() {
        const banner = createBanner()
        UpdateServiceDriver.setUpdateAvailable(true)
        UpdateServiceDriver.setForced(true)
        tryVerify(() => openDialogs(banner) === 1)
        const dialog = findChild(banner, "forcedUpdateDialog")
        tryVerify(() => dialog.opened)

        mouseClick(part(dialog, "forcedUpdateButton"))
        compare(errorSpy.count, 1)
        compare(UpdateService.errorMessage, noRelease)
        // No text of the failure anywhere in the dialog; the button is back for another try.
        verify(part(dialog, "forcedUpdateButton").visible)
        compare(part(dialog, "forcedUpdateProgress").visible, false)
        verify(dialog.opened)
    }

    function test_notForcedWhenOffScreen() {
        // A banner that is not in any window never opens the dialog.
        const banner = createTemporaryObject(bannerComponent, null)
        UpdateServiceDriver.setUpdateAvailable(true)
        UpdateServiceDriver.setForced(true)
        compare(banner._forcedDialogPending, false)
        compare(openDialogs(banner), 0)
        compare(banner._forcedDialogOpen, false)
    }
}
