/*
    What the user sees of an available update: the bar at the top of the window, or, when the
    update is mandatory, a dialog over the whole window that cannot be closed. Takes no room
    while there is nothing to say.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Tamsel.UpdateChecker

Item {
    id: root

    readonly property bool updateAvailable: UpdateService.updateAvailable
    readonly property bool forced: UpdateService.forced
    readonly property bool showsBar: updateAvailable && !forced

    // True from the moment the forced dialog opens until it closes.
    property bool _forcedDialogOpen: false
    // True while a request for the forced dialog waits for the end of the current frame. Frames
    // are listened for only then, so that frames of an idle or counting window cost no script.
    property bool _forcedDialogPending: false

    // Draws the banner for the current values; in the forced state it asks for the dialog once
    // the frame that shows the empty strip is on screen.
    function _redraw() {
        if (!updateAvailable || !forced)
            return
        const window = root.Window.window
        if (!window)
            return
        _forcedDialogPending = true
        window.update()
    }

    function _maybeShowForcedDialog() {
        const window = root.Window.window
        if (_forcedDialogOpen || !window || !window.visible)
            return
        _forcedDialogOpen = true
        const dialog = forcedDialog.createObject(root, {
            parent: T.Overlay.overlay
        })
        dialog.open()
    }

    objectName: "updateBanner"
    implicitHeight: showsBar ? bar.implicitHeight : 0

    onUpdateAvailableChanged: _redraw()
    onForcedChanged: _redraw()
    Component.onCompleted: _redraw()
    Window.onWindowChanged: _redraw()

    Connections {
        target: root.Window.window
        enabled: root._forcedDialogPending

        function onFrameSwapped() {
            root._forcedDialogPending = false
            root._maybeShowForcedDialog()
        }
    }

    Loader {
        id: bar

        width: root.width
        height: implicitHeight
        active: root.showsBar
        sourceComponent: BannerBar {}
    }

    Component {
        id: forcedDialog

        ForcedUpdateDialog {
            onClosed: {
                root._forcedDialogOpen = false
                destroy()
            }
        }
    }
}
