pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The rain layer's falling drops, as dense as the rain is loud.
RainAtmosphere {
    id: root

    required property EffectLayer effectLayer
    required property MainScreen screen

    objectName: "rainEffect"
    anchors.fill: parent
    intensity: root.screen.intensities[0]
    lightPosition: root.screen.home.lightPosition
    reduceMotion: root.screen.reduceMotion
    renderingPaused: root.effectLayer.paused
}
