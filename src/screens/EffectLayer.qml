pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// One water effect of the background: it fades in and out as it appears and goes (1.2 s, or a
// quarter second with reduced motion) and follows its strength with a short ease.
Item {
    id: root

    required property bool present
    required property real strength
    // What the layer draws: the name of a QML file of this module whose root takes the layer as
    // `effectLayer` and the main screen as `screen`. It is made when the layer first shows and kept
    // from then on, so that a layer that never shows costs the window nothing.
    required property string effect
    required property Item screen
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

    function make() {
        if (root.shown > 0 && holder.status === Loader.Null)
            holder.setSource(Qt.resolvedUrl(root.effect + ".qml"), { "effectLayer": root, "screen": root.screen })
    }
    onShownChanged: root.make()
    Component.onCompleted: root.make()

    Loader {
        id: holder
        anchors.fill: parent
        opacity: root.strength
        Behavior on opacity {
            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
        }
    }
}
