pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvane

// "More" or "less" of the current track, stored on this computer; a second press clears it.
LakeButton {
    id: root

    required property string label
    required property bool selected

    checkable: true
    isOn: root.selected
    text: root.label
    implicitHeight: 34
    font.pixelSize: 13
    help: root.selected ? "押すと評価を解除します" : "このパソコンの好みに保存します"
    Accessible.name: root.selected ? root.label + "、選択中。押すと解除" : root.label

    background: Rectangle {
        implicitWidth: 44
        implicitHeight: 34
        radius: 16
        color: Qt.alpha(root.lakePalette.ratingSurface, root.selected ? 0.95 : 0.45)
        border.width: root.selected ? 1.5 : 1
        border.color: root.selected ? root.lakePalette.accent : root.lakePalette.border
    }
}
