/*
    One choice chip of the auto-release chooser. It shows `checked` and never flips by itself.
    To assistive technology it is a radio button: the chips of the chooser are one group, and
    the keyboard meets them as desktop toolkits' radio groups: one Tab stop (the chosen chip, or
    the first where none is chosen), the arrow keys moving to the next chip and choosing it.
*/
import QtQuick
import QtQuick.Templates as T
import Tamsel.Design

T.RadioButton {
    id: root

    checkable: false
    focusPolicy: Qt.StrongFocus
    padding: 12
    topPadding: 7
    bottomPadding: 7
    // Whole pixels, so that the chips after it in the row keep their one-pixel edges sharp.
    implicitWidth: Math.ceil(implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.ceil(implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: text
    // A screen reader's actions click the chip as a pointer does; by default they would flip
    // `checked` past the controller. As methods rather than handlers of Accessible, their
    // names are listed once.
    function accessiblePressAction() { clicked(); }
    function accessibleToggleAction() { clicked(); }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onRightPressed: chooseNext(1)
    Keys.onDownPressed: chooseNext(1)
    Keys.onLeftPressed: chooseNext(-1)
    Keys.onUpPressed: chooseNext(-1)

    // Marks the chips among their parent's children: the group is the chips beside this one.
    readonly property bool groupChip: true
    readonly property var group: parent ? Array.from(parent.children).filter(
                                              item => item.groupChip === true) : [root]
    activeFocusOnTab: checked || (group[0] === root && !group.some(chip => chip.checked))

    // Moves the focus to the chip `step` places on, round the group, and chooses it.
    function chooseNext(step) {
        const at = group.indexOf(root);
        for (let n = 1; n < group.length; ++n) {
            const next = group[(at + n * step + group.length) % group.length];
            if (next.enabled) {
                next.forceActiveFocus(Qt.TabFocusReason);
                next.clicked();
                return;
            }
        }
    }

    contentItem: Text {
        text: root.text
        color: root.checked ? CardPalette.chosenText
                            : root.enabled ? CardPalette.title : CardPalette.dimText
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        // Dimmed where the choice cannot apply now, and still readable: no see-through layer.
        color: !root.checked ? "transparent"
                             : root.enabled ? CardPalette.chosen : CardPalette.chosenDimmed
        border.color: root.checked ? color : CardPalette.outline
        border.width: root.visualFocus ? 2 : 1

        TamselStateLayer {
            anchors.fill: parent
            control: root
            radius: 8
            // The label's colour.
            color: root.checked ? CardPalette.chosenText : CardPalette.title
        }

        TamselFocusRing {
            control: root
            parentRadius: 8
            ringColor: CardPalette.focusRing
        }
    }
}
