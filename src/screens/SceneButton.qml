pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// One entry of the scene sheet: the name in the lake button style, with a check mark while it is
// what the radio has selected.
LakeButton {
    id: root

    property string name
    property bool marked: false

    implicitHeight: 58
    // The selected entry is heard as checked.
    checkable: true
    isOn: root.marked
    Accessible.name: root.name

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: 58

        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 6

            LakeText {
                Layout.fillWidth: true
                text: root.name
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: root.lakePalette.accent
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            LakeIcon {
                objectName: "checkMark"
                visible: root.marked
                symbol: "checkmark.circle.fill"
                size: 17
            }
        }
    }
}
