/*
    The application's only screen: the header, the status and options cards and, while the
    controller reports a failure, the error card, then where there are rules the rules' card,
    and the about footer, in one centred column at most 520 wide that scrolls when the window is
    shorter than its content.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design
import Lumora

Flickable {
    id: root

    required property KeepAwakeController controller
    // Null where nothing keeps the computer awake by itself: the rules' card is then not made.
    property KeepAwakeRules rules
    readonly property real margin: 24
    readonly property real maximumColumnWidth: 520

    contentWidth: width
    contentHeight: column.implicitHeight + 2 * margin
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ScrollBar.vertical: ScrollBar {}

    // A failure shows where the user acted: where its card lies below the window's edge (a short
    // window, or the rules' card above the footer), the screen scrolls until all of it is in view.
    function showErrorCard() {
        if (!errorCard.visible)
            return;
        const bottom = column.y + errorCard.y + errorCard.height + margin;
        if (bottom > contentY + height)
            contentY = Math.min(bottom - height, contentHeight - height);
    }

    ColumnLayout {
        id: column

        objectName: "homeColumn"
        width: Math.min(root.maximumColumnWidth, root.width - 2 * root.margin)
        x: (root.width - width) / 2
        y: root.margin
        spacing: 16

        Header {
            Layout.fillWidth: true
        }

        StatusCard {
            objectName: "statusCard"
            controller: root.controller
            Layout.fillWidth: true
        }

        OptionsCard {
            objectName: "optionsCard"
            controller: root.controller
            Layout.fillWidth: true
        }

        // Made when there is a failure to show, not before: most starts never need it. (Loaded
        // from its file: this file's components are bound to it, and a Loader cannot make them.)
        Loader {
            id: errorCard

            objectName: "errorCard"
            active: root.controller.errorMessage !== ""
            visible: active
            source: "ErrorCard.qml"
            Layout.fillWidth: true

            // Once the layout has placed it, and again as it grows with a longer message.
            onYChanged: Qt.callLater(root.showErrorCard)
            onHeightChanged: Qt.callLater(root.showErrorCard)

            Binding {
                target: errorCard.item
                property: "message"
                value: root.controller.errorMessage
                when: errorCard.item !== null
            }
        }

        // Made with its rules, and made again for others: the card takes them once, as it is
        // made.
        Loader {
            id: rulesCard

            objectName: "rulesCard"
            visible: status === Loader.Ready
            Layout.fillWidth: true

            function load() {
                if (item && item.rules === root.rules)
                    return;
                if (root.rules)
                    setSource("RulesCard.qml", { rules: root.rules });
                else
                    source = "";
            }

            Component.onCompleted: load()

            Connections {
                target: root

                function onRulesChanged() {
                    rulesCard.load();
                }
            }
        }

        TamselAboutFooter {
            objectName: "aboutFooter"
            productName: "Lumora"
            supportEmail: LumoraBuildInfo.supportEmail
            companyName: "Tamsel App Development"
            showIdentity: true
            Layout.fillWidth: true
        }
    }
}
