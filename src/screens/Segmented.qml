pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Orvane

// A segmented picker: one of a few labelled choices, the current one filled.
Rectangle {
    id: root

    required property var choices
    // Object names of the segments, for finding them.
    property var names: []
    property int current: 0
    // What is being chosen; each segment tells it to assistive technology ("表示：お気に入り").
    property string label
    readonly property var lakePalette: root.Lake.palette
    signal chosen(int index)

    implicitWidth: 280
    implicitHeight: 28
    radius: 7
    color: Qt.alpha(root.lakePalette.text, 0.06)
    border.width: 1
    border.color: root.lakePalette.border

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: root.choices
            T.Button {
                id: segment
                required property string modelData
                required property int index
                objectName: root.names[index] ?? ""
                width: parent.width / root.choices.length
                height: parent.height
                text: modelData
                // Checked while it is the choice, so a screen reader hears which one is.
                checkable: true
                checked: segment.index === root.current
                Accessible.name: root.label !== "" ? root.label + "：" + modelData : modelData
                onClicked: root.chosen(segment.index)
                onToggled: Qt.callLater(() => segment.checked = Qt.binding(() => segment.index === root.current))

                LakeFocusRing { gap: 0 }

                background: Rectangle {
                    radius: 5
                    color: segment.index === root.current ? root.lakePalette.accent : "transparent"
                }
                contentItem: Text {
                    text: segment.text
                    font.pixelSize: 13
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: segment.index === root.current ? root.lakePalette.primaryInk : root.lakePalette.text
                }
            }
        }
    }
}
