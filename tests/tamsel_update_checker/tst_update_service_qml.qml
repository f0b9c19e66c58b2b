import QtQuick
import QtTest
import Tamsel.UpdateChecker

// The update service as the update prompts see it: one object, its values before any check,
// and the call behind their buttons.
TestCase {
    name: "UpdateServiceFromQml"

    function test_beforeAnyCheck() {
        // upToDate; QML looks enumeration keys up only when they begin with a capital.
        compare(UpdateService.updateAvailable, false)
        compare(UpdateService.forced, false)
        compare(UpdateService.isTestBuild, false)
        compare(UpdateService.downloadProgress, undefined)
        compare(UpdateService.errorMessage, undefined)

        const heard = []
        const listener = () => heard.push(UpdateService.errorMessage)
        UpdateService.errorMessageChanged.connect(listener)
        UpdateService.requestUpdate()
        UpdateService.errorMessageChanged.disconnect(listener)
        compare(UpdateService.errorMessage,
                "No release information is loaded yet — please try again in a moment.")
        compare(heard, [UpdateService.errorMessage])
        compare(UpdateService.downloadProgress, undefined)
    }
}
