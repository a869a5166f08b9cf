pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// "リアルタイム": plain when off; lit when on, its glow breathing in a five-second cycle while
// motion is allowed and the window is active, with two sparkles drifting along the text.
Item {
    id: root

    required property bool isOn
    property color outline: root.Lake.palette.edge
    readonly property bool breathing: root.isOn && !SystemEvents.reduceMotion
                                      && SystemEvents.applicationActive && root.visible
    property real progress: 0.45
    readonly property real pulse: root.breathing ? (1 - Math.cos(2 * Math.PI * root.progress)) / 2
                                                 : 0.6

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6

    function sample() {
        root.progress = (Date.now() / 1000 % 5) / 5
    }

    onBreathingChanged: root.breathing ? root.sample() : (root.progress = 0.45)

    LakeBeat {
        framesPerSecond: 20
        running: root.breathing
        onBeat: root.sample()
    }

    // The glow: the text again in the accent colour, widened and faded by the pulse.
    Repeater {
        model: root.isOn ? 8 : 0
        Text {
            required property int index
            readonly property real angle: index * Math.PI / 4
            readonly property real reach: 1 + 1.6 * root.pulse
            anchors.centerIn: label
            anchors.horizontalCenterOffset: Math.cos(angle) * reach
            anchors.verticalCenterOffset: Math.sin(angle) * reach
            text: label.text
            font: label.font
            color: root.Lake.palette.accent
            opacity: 0.10 + 0.16 * root.pulse
        }
    }

    LakeText {
        id: label
        anchors.centerIn: parent
        text: "リアルタイム"
        font.pixelSize: 12
        font.weight: root.isOn ? Font.DemiBold : Font.Normal
        color: root.isOn ? Qt.lighter(root.Lake.palette.accent, 1.0 + 0.25 * root.pulse)
                         : root.Lake.palette.secondary
        style: root.isOn ? Text.Outline : Text.Normal
        styleColor: Qt.alpha(root.outline, 0.55)
    }

    Repeater {
        model: root.isOn ? 2 : 0
        LakeGlyph {
            required property int index
            readonly property real phase: (root.progress + index * 0.5) % 1
            shape: LakeGlyph.Sparkle
            color: "white"
            width: 5 + 3 * root.pulse
            height: width
            x: label.x - 4 + phase * (label.width + 8) - width / 2
            y: label.y + (index === 0 ? -3 : label.height - 3) - height / 2
            opacity: Math.sin(Math.PI * phase) * (0.45 + 0.55 * root.pulse)
            Accessible.ignored: true
        }
    }
}
