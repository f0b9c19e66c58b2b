/*
    What a control shows of the pointer and the keyboard, drawn over its background: a veil of
    `color` while the pointer rests on it (8%), while it has keyboard focus (10%) and while it is
    pressed (10%), and, on a press, a wave of the same colour that spreads from the press point
    until it covers the control and fades once it is let go.

    Only plain items, clipped to this layer's rectangle: every scene-graph backend draws them in
    the control's own place. (The Material style's Ripple builds its nodes in a way that the
    software renderer draws at the window's top-left corner, unclipped.)
*/
import QtQuick
import QtQuick.Templates as T

Item {
    id: root

    required property T.AbstractButton control
    property color color: "#FFFFFF"
    property real radius: 0

    readonly property bool hovered: control.enabled && control.hovered
    readonly property bool focused: control.enabled && control.visualFocus
    readonly property bool pressed: control.enabled && control.down

    clip: true

    // A press starts a wave where it landed; letting go fades the wave out.
    onPressedChanged: {
        if (pressed) {
            const at = mapFromItem(control, control.pressX, control.pressY);
            exit.stop();
            wave.centreX = at.x;
            wave.centreY = at.y;
            enter.restart();
        } else {
            enter.stop();
            wave.spread = 1;
            exit.restart();
        }
    }

    Rectangle {
        objectName: "stateVeil"
        anchors.fill: parent
        radius: root.radius
        color: root.color
        opacity: root.pressed || root.focused ? 0.10 : root.hovered ? 0.08 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 120
            }
        }
    }

    Rectangle {
        id: wave

        // The wave's centre, and the radius at which it covers the whole layer from there.
        property real centreX: 0
        property real centreY: 0
        readonly property real reach: Math.sqrt(
            Math.pow(Math.max(centreX, root.width - centreX), 2)
            + Math.pow(Math.max(centreY, root.height - centreY), 2))
        property real spread: 0

        objectName: "stateWave"
        x: centreX - width / 2
        y: centreY - height / 2
        width: 2 * reach * spread
        height: width
        radius: width / 2
        color: root.color
        opacity: 0
        visible: opacity > 0

        ParallelAnimation {
            id: enter

            NumberAnimation {
                target: wave
                property: "spread"
                from: 0
                to: 1
                duration: 225
                easing.type: Easing.OutQuad
            }
            NumberAnimation {
                target: wave
                property: "opacity"
                to: 0.10
                duration: 75
            }
        }

        NumberAnimation {
            id: exit

            target: wave
            property: "opacity"
            to: 0
            duration: 333
        }
    }
}
