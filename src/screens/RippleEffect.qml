pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The ripples of the tone layer, in the tone's tint, which moves to a new tone's over 0.8 s.
RippleAtmosphere {
    id: root

    required property EffectLayer effectLayer
    required property MainScreen screen
    readonly property var tint: LakeStyle.rippleTint(root.screen.home.toneID === "" ? null : root.screen.home.toneID,
                                                     root.screen.home.lightPosition)

    objectName: "rippleEffect"
    anchors.fill: parent
    red: root.tint[0]
    green: root.tint[1]
    blue: root.tint[2]
    lightPosition: root.screen.home.lightPosition
    reduceMotion: root.screen.reduceMotion
    renderingPaused: root.effectLayer.paused
    Behavior on red { enabled: !root.screen.reduceMotion; NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
    Behavior on green { enabled: !root.screen.reduceMotion; NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
    Behavior on blue { enabled: !root.screen.reduceMotion; NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
}
