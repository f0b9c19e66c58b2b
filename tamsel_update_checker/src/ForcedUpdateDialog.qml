/*
    The dialog of a mandatory update. It has no way out but the update itself: no close button,
    and neither Escape, the back key nor a click outside it closes it.
*/
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamsel.Design
import Tamsel.UpdateChecker

Dialog {
    id: root

    readonly property var downloadProgress: UpdateService.downloadProgress
    readonly property bool downloading: downloadProgress !== undefined && downloadProgress !== null

    objectName: "forcedUpdateDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 420) : 420
    modal: true
    closePolicy: Popup.NoAutoClose
    title: "Update required"

    // A plain card on a dark scrim, the same in every theme.
    background: Rectangle {
        radius: 8
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
    }

    T.Overlay.modal: Rectangle {
        color: "#99000000"
    }

    Label {
        objectName: "forcedUpdateText"
        width: root.availableWidth
        text: "This version is no longer supported. Please update to continue."
        wrapMode: Text.Wrap
    }

    footer: Item {
        implicitHeight: 68

        Button {
            id: forcedUpdateButton
            objectName: "forcedUpdateButton"
            visible: !root.downloading
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            highlighted: true
            text: "Update"
            font.capitalization: Font.MixedCase
            onClicked: UpdateService.requestUpdate()

            // Flat on the dialog, with its states drawn by plain items: the style's background
            // draws its Ripple where the software renderer misplaces it.
            background: Rectangle {
                implicitWidth: 64
                implicitHeight: forcedUpdateButton.Material.buttonHeight
                radius: 2
                color: forcedUpdateButton.Material.accentColor

                TamselStateLayer {
                    anchors.fill: parent
                    control: forcedUpdateButton
                    radius: 2
                    color: forcedUpdateButton.Material.primaryHighlightedTextColor
                }

                TamselFocusRing {
                    control: forcedUpdateButton
                    parentRadius: 2
                    ringColor: forcedUpdateButton.Material.accentColor
                }
            }
        }

        Label {
            objectName: "forcedUpdateProgress"
            visible: root.downloading
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.downloading ? "Downloading… " + UpdatePercent.text(root.downloadProgress) : ""
        }
    }
}
