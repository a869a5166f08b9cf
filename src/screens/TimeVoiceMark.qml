pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvane

// A voice's symbol, shown only while the voice can be heard.
Item {
    id: root

    required property TimeVoice voice
    required property string label
    required property string symbol
    property real size: 16

    visible: root.voice !== null && root.voice.audible
    implicitWidth: root.size
    implicitHeight: root.size
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label

    LakeIcon {
        anchors.fill: parent
        symbol: root.symbol
        size: root.size
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 700
    ToolTip.text: root.label
}
