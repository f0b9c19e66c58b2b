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

    readonly property int status: UpdateService.status
    readonly property bool forced: UpdateService.forced
    readonly property bool showsBar: status !== 0 && !forced

    // True from the moment the forced dialog opens until it closes.
    property bool _forcedDialogOpen: false
    // Statuses of the forced-dialog requests waiting for the end of the current frame.
    property var _pendingForcedStatuses: []
    // Listens for frames only while a request waits: frames of an idle or counting window then
    // cost no script.
    property bool _awaitingFrame: false

    // Draws the banner for the current values; in the forced state it asks for the dialog once
    // the frame that shows the empty strip is on screen.
    function _redraw() {
        if (status === 0 || !forced)
            return
        const window = root.Window.window
        if (!window)
            return
        _pendingForcedStatuses.push(status)
        _awaitingFrame = true
        window.update()
    }

    function _maybeShowForcedDialog(seenStatus: int) {
        const window = root.Window.window
        if (_forcedDialogOpen || !window || !window.visible)
            return
        _forcedDialogOpen = true
        const dialog = forcedDialog.createObject(root, {
            parent: T.Overlay.overlay,
            status: seenStatus
        })
        dialog.open()
    }

    objectName: "updateBanner"
    implicitHeight: showsBar ? bar.implicitHeight : 0

    onStatusChanged: _redraw()
    onForcedChanged: _redraw()
    Component.onCompleted: _redraw()
    Window.onWindowChanged: _redraw()

    Connections {
        target: root.Window.window
        enabled: root._awaitingFrame

        function onFrameSwapped() {
            root._awaitingFrame = false
            if (root._pendingForcedStatuses.length === 0)
                return
            const statuses = root._pendingForcedStatuses
            root._pendingForcedStatuses = []
            for (const seen of statuses)
                root._maybeShowForcedDialog(seen)
        }
    }

    Loader {
        id: bar

        width: root.width
        height: implicitHeight
        active: root.showsBar
        sourceComponent: BannerBar {
            status: root.status
        }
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
