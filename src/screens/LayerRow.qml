pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// One loop of the panel (rain or river): toggle, name, level and its symbol; a problem line
// under it when the loop is neither stopped nor playing normally.
ColumnLayout {
    id: root

    required property string symbol
    required property string name
    required property string offLabel
    required property string onLabel
    required property string sliderLabel
    required property bool layerEnabled
    required property real volume
    required property bool configured
    required property string problem
    signal toggled()
    signal moved(real value)

    spacing: 2

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        LayerToggle {
            objectName: root.objectName + "Toggle"
            on: root.layerEnabled
            symbol: root.symbol
            label: root.layerEnabled ? root.offLabel : root.onLabel
            enabled: root.configured
            onClicked: root.toggled()
        }
        LakeText {
            text: root.name
            Layout.preferredWidth: 24
            font.pixelSize: 15
        }
        LakeSlider {
            objectName: root.objectName + "Slider"
            Layout.fillWidth: true
            value: root.volume
            enabled: root.configured
            opacity: root.layerEnabled ? 1 : 0.4
            Accessible.name: root.sliderLabel
            onMoved: root.moved(value)
        }
        LakeIcon {
            symbol: root.symbol
            size: 18
            opacity: 0.6
        }
    }

    LakeText {
        objectName: root.objectName + "Problem"
        visible: root.problem !== ""
        text: root.problem
        font.pixelSize: 11
        Lake.secondaryInk: true
        Layout.alignment: Qt.AlignHCenter
    }
}
