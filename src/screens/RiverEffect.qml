pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The river layer's flowing water.
RiverAtmosphere {
    id: root

    required property EffectLayer effectLayer
    required property MainScreen screen

    objectName: "riverEffect"
    anchors.fill: parent
    lightPosition: root.screen.home.lightPosition
    reduceMotion: root.screen.reduceMotion
    renderingPaused: root.effectLayer.paused
}
