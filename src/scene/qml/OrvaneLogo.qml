pragma ComponentBehavior: Bound
import QtQuick
import Orvane.Lake

// The brand mark. While the window is active and motion is allowed it shimmers every 20 s: a blue
// glow swells and a sparkle flashes at the top-right corner, moved as layers without repainting.
Item {
    id: root

    property real markHeight: 52
    property bool showsEnt: true
    property real glow: 0
    property real spark: 0
    readonly property bool shimmering: SystemEvents.applicationActive && !SystemEvents.reduceMotion

    implicitWidth: 426 * markHeight / 176
    implicitHeight: markHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: "Orvane"

    onShimmeringChanged: restart()
    Component.onCompleted: restart()

    function restart() {
        flashing = false
        glow = 0
        spark = 0
        nextFlash.stop()
        if (shimmering) {
            nextFlash.interval = firstFlashMs
            nextFlash.start()
        }
    }

    // One flash every 20.52 s, the first 0.6 s after the logo appears: glow and sparkle swell
    // together over 0.45 s, hold 70 ms, then the sparkle fades over 0.6 s and the glow over 2.2 s.
    readonly property int firstFlashMs: 600
    readonly property int flashPeriodMs: 20520
    property bool flashing: false
    property real flashStarted: 0

    function outQuad(t) { return t * (2 - t) }
    function inOutQuad(t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t) }

    function showFlash(ms) {
        if (ms < 450) {
            glow = spark = outQuad(Math.max(ms, 0) / 450)
        } else if (ms < 520) {
            glow = spark = 1
        } else if (ms < 2720) {
            spark = 1 - outQuad(Math.min((ms - 520) / 600, 1))
            glow = 1 - inOutQuad((ms - 520) / 2200)
        } else {
            glow = spark = 0
            flashing = false
        }
    }

    Timer {
        id: nextFlash
        onTriggered: {
            root.flashStarted = Date.now()
            root.flashing = true
            interval = root.flashPeriodMs
            start()
        }
    }

    // The flash moves on the window's frame beat, 30 frames a second, and nothing ticks between
    // flashes.
    LakeBeat {
        running: root.flashing
        framesPerSecond: 30
        onBeat: root.showFlash(Date.now() - root.flashStarted)
    }

    // The glow is drawn once at full strength and faded and swelled as a layer, so the shimmer
    // repaints nothing.
    OrvaneMark {
        anchors.centerIn: parent
        width: root.implicitWidth
        height: root.markHeight
        markHeight: root.markHeight
        showsEnt: root.showsEnt
        glow: 1
        visible: root.glow > 0
        opacity: root.glow
        scale: 0.94 + 0.06 * root.glow
        Accessible.ignored: true
    }

    OrvaneMark {
        anchors.centerIn: parent
        width: root.implicitWidth
        height: root.markHeight
        markHeight: root.markHeight
        showsEnt: root.showsEnt
        Accessible.ignored: true
    }

    // The sparkle and its halo turn, swell and fade together as one layer; the halo is blurred
    // once and never again for the flash.
    Item {
        objectName: "sparkle"
        visible: root.showsEnt && root.spark > 0
        width: 0.26 * root.markHeight
        height: width
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 0.02 * root.markHeight
        anchors.topMargin: -0.06 * root.markHeight
        opacity: root.spark
        scale: 0.3 + 0.9 * root.spark
        rotation: root.spark * 90
        Accessible.ignored: true

        LakeGlyphShadow {
            anchors.fill: parent
            shape: LakeGlyph.Sparkle
            color: "#B6F3FF"
            blurRadius: 3
            outerColor: "#2689FF"
            outerBlurRadius: 8
        }

        LakeGlyph {
            anchors.fill: parent
            shape: LakeGlyph.Sparkle
            color: "white"
        }
    }
}
