pragma ComponentBehavior: Bound
import QtQuick
import Orvane.Lake

// The whole lake behind the window's content: gradient and veils, then the sky effects.
Item {
    id: root

    required property int minute
    required property bool rainEnabled

    Accessible.ignored: true

    LakeBackdrop {
        objectName: "backdrop"
        anchors.fill: parent
        palette: root.Lake.palette
    }

    LakeSkyEffects {
        objectName: "skyEffects"
        anchors.fill: parent
        minute: root.minute
        rainEnabled: root.rainEnabled
        reduceMotion: SystemEvents.reduceMotion
        active: SystemEvents.applicationActive && SystemEvents.windowVisible
                && !SystemEvents.screensAsleep
    }
}
