pragma ComponentBehavior: Bound
import QtQuick
import Orvane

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
        shimmer.stop()
        if (!shimmering) {
            glow = 0
            spark = 0
            return
        }
        shimmer.start()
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

    SequentialAnimation {
        id: shimmer
        PauseAnimation { duration: 600 }
        SequentialAnimation {
            loops: Animation.Infinite
            ParallelAnimation {
                NumberAnimation { target: root; property: "glow"; to: 1; duration: 450; easing.type: Easing.OutQuad }
                NumberAnimation { target: root; property: "spark"; to: 1; duration: 450; easing.type: Easing.OutQuad }
            }
            PauseAnimation { duration: 70 }
            ParallelAnimation {
                NumberAnimation { target: root; property: "spark"; to: 0; duration: 600; easing.type: Easing.OutQuad }
                NumberAnimation { target: root; property: "glow"; to: 0; duration: 2200; easing.type: Easing.InOutQuad }
            }
            PauseAnimation { duration: 17800 }
        }
    }
}
