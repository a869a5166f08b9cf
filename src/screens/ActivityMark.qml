pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvane

// A layer's symbol in the summary while that layer plays, with its text as help and name.
Item {
    id: root

    required property string symbol
    required property string label
    property string help: root.label

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label

    LakeIcon {
        anchors.fill: parent
        symbol: root.symbol
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 700
    ToolTip.text: root.help
}
