pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// One water effect of the background: it fades in and out as it appears and goes (1.2 s, or a
// quarter second with reduced motion) and follows its strength with a short ease.
Item {
    id: root

    required property bool present
    required property real strength
    default property alias content: holder.data
    // Nothing to draw: the effect inside stops its timeline.
    readonly property bool paused: root.strength === 0 || !root.visible

    property real shown: root.present ? 1 : 0
    Behavior on shown {
        NumberAnimation {
            duration: SystemEvents.reduceMotion ? 250 : 1200
            easing.type: Easing.InOutQuad
        }
    }

    visible: root.shown > 0
    opacity: root.shown
    Accessible.ignored: true

    Item {
        id: holder
        anchors.fill: parent
        opacity: root.strength
        Behavior on opacity {
            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
        }
    }
}
