/*
    The footer that closes a screen: who made the product, which build is running, a link that
    opens the user's e-mail program on the support address, and the rights line. Its colours
    follow the current theme.
*/
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamsel.Design

Item {
    id: root

    required property string productName
    required property string supportEmail
    required property string companyName
    // Accepted for callers that pass it; nothing here depends on it.
    property bool showIdentity: true
    // How long the version query may take before the footer stops waiting, in milliseconds.
    property alias versionTimeout: state.versionTimeout

    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 12 + 20

    TamselAboutFooterState {
        id: state

        productName: root.productName
        supportEmail: root.supportEmail
        companyName: root.companyName
        onEmailClientUnavailable: messageBar.show("Could not open email client")
        Component.onCompleted: loadVersion()
    }

    ColumnLayout {
        id: column

        anchors {
            top: parent.top
            topMargin: 12
            left: parent.left
            leftMargin: 20
            right: parent.right
            rightMargin: 20
        }
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter

            TamselIcon {
                name: "apps"
                color: TamselActiveTheme.primary
                font.pixelSize: 24
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }

            ColumnLayout {
                spacing: 0

                Text {
                    objectName: "footerProduct"
                    text: root.productName
                    color: TamselActiveTheme.onSurface
                    font.pixelSize: 13
                    font.weight: 700
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "footerCompany"
                    text: root.companyName
                    color: TamselActiveTheme.onSurfaceVariant
                    font.pixelSize: 11
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Text {
            objectName: "footerVersion"
            text: state.versionText
            visible: text !== ""
            color: TamselActiveTheme.onSurfaceVariant
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        AbstractButton {
            id: supportLink

            objectName: "footerSupportLink"
            text: root.supportEmail
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            // A screen reader's press action does nothing to a button unless asked to.
            // What a screen reader's Press does; as a method rather than a handler, its name is
            // listed once.
            function accessiblePressAction() { clicked(); }
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: state.versionText !== "" ? 6 : 8
            onClicked: state.emailSupport()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            contentItem: RowLayout {
                spacing: 6

                TamselIcon {
                    name: "mail_outline"
                    color: TamselActiveTheme.primary
                    font.pixelSize: 14
                }

                Text {
                    text: supportLink.text
                    color: TamselActiveTheme.primary
                    font.pixelSize: 12
                    font.underline: true
                }
            }

            background: Item {
                TamselStateLayer {
                    anchors.fill: parent
                    control: supportLink
                    radius: 2
                    color: TamselActiveTheme.primary
                }

                TamselFocusRing {
                    control: supportLink
                    parentRadius: 2
                    ringColor: TamselActiveTheme.primary
                }
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }

        Text {
            objectName: "footerRights"
            text: state.rightsLine
            color: TamselActiveTheme.onSurfaceVariant
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    TamselMessageBar {
        id: messageBar
    }
}
