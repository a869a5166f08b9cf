pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The level of a bird or cricket voice: set by hand, or following the time of day in real-time
// mode, where it cannot be moved and says when the voice comes back while it rests.
Column {
    id: root

    required property ClockFader fader
    required property bool realtime
    required property string name
    required property string restNote
    required property real manual
    signal edit(real value)

    readonly property real factor: root.fader ? root.fader.factor : 0
    spacing: 2

    LakeSlider {
        objectName: "timeSoundSlider"
        width: root.width
        enabled: !root.realtime
        value: root.realtime ? root.factor : root.manual
        onMoved: root.edit(value)
        Accessible.name: root.realtime ? root.name + "の自動音量" : root.name + "の音量"
        Accessible.role: root.realtime ? Accessible.StaticText : Accessible.Slider
    }

    LakeText {
        objectName: "restNote"
        visible: root.realtime && root.factor === 0
        text: root.restNote
        font.pixelSize: 11
        Lake.secondaryInk: true
    }
}
