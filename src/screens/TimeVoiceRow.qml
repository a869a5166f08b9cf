pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// A time-of-day voice of the panel (birds or crickets). In real-time mode the clock drives it:
// the toggle shows on and cannot be pressed, and the slider follows the voice's fader.
RowLayout {
    id: root

    required property string symbol
    required property string name
    required property bool voiceEnabled
    required property bool realtime
    required property bool configured
    required property ClockFader fader
    required property real manual
    required property string restNote
    signal toggled()
    signal edit(real value)

    readonly property bool showsOn: root.voiceEnabled || root.realtime

    spacing: 8
    enabled: root.configured

    LayerToggle {
        objectName: root.objectName + "Toggle"
        on: root.showsOn
        symbol: root.symbol
        label: root.realtime ? root.name + "（自動・オン）"
                             : root.name + (root.voiceEnabled ? "をオフ" : "をオン")
        enabled: !root.realtime
        onClicked: root.toggled()
    }
    LakeText {
        text: root.name
        Layout.preferredWidth: 24
        font.pixelSize: 15
    }
    TimeSoundSlider {
        objectName: root.objectName + "Level"
        Layout.fillWidth: true
        fader: root.fader
        realtime: root.realtime
        name: root.name
        restNote: root.restNote
        manual: root.manual
        opacity: root.showsOn ? 1 : 0.4
        onEdit: value => root.edit(value)
    }
    LakeIcon {
        symbol: root.symbol
        size: 18
        opacity: 0.6
    }
}
