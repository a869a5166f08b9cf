import QtQuick
import Orvane.Lake

// The ring around the control that takes the keys: drawn while its parent has focus from the
// keyboard (a click gives none). An accent line with a thin line of the lake's ground inside
// it, so it reads on both the day and the night palette and on any button surface.
Rectangle {
    id: root

    // Space between the control's edge and the ring.
    property real gap: 2
    readonly property bool shown: root.parent !== null
                                  && (root.parent.visualFocus !== undefined ? root.parent.visualFocus
                                                                            : root.parent.activeFocus)

    objectName: "focusRing"
    x: -root.gap - 2
    y: -root.gap - 2
    width: root.parent ? root.parent.width + 2 * (root.gap + 2) : 0
    height: root.parent ? root.parent.height + 2 * (root.gap + 2) : 0
    radius: Math.min(height / 2, 18)
    z: 100
    visible: root.shown
    color: "transparent"
    border.width: 2
    border.color: root.Lake.palette.accent
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: Math.max(0, root.radius - 2)
        color: "transparent"
        border.width: 1
        border.color: root.Lake.palette.bottom
    }
}
