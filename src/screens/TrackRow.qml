pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// One track of the library: title and first tags, length, the move buttons while only the list
// is shown, the add / remove mark for the chosen list and "再生".
Item {
    id: root

    required property string trackID
    required property string title
    required property string tagLine
    required property string length
    required property bool inList
    property string listID
    property bool showMove: false
    signal play()
    signal toggle()
    signal move(int delta)

    implicitHeight: row.implicitHeight + 14

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            LakeText {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            LakeText {
                objectName: "rowTags"
                Layout.fillWidth: true
                text: root.tagLine
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
                Lake.secondaryInk: true
            }
        }
        LakeText {
            objectName: "rowLength"
            text: root.length
            font.pixelSize: 11
            font.family: "Noto Sans Mono CJK JP"
            Lake.secondaryInk: true
        }
        IconButton {
            objectName: "rowUp"
            visible: root.showMove
            symbol: "arrow.up"
            Accessible.name: "「" + root.title + "」を上へ"
            onClicked: root.move(-1)
        }
        IconButton {
            objectName: "rowDown"
            visible: root.showMove
            symbol: "arrow.down"
            Accessible.name: "「" + root.title + "」を下へ"
            onClicked: root.move(1)
        }
        IconButton {
            objectName: "rowToggle"
            symbol: root.inList ? "checkmark.circle.fill" : "plus.circle"
            enabled: root.listID !== ""
            Accessible.name: "「" + root.title + (root.inList ? "」をリストから外す" : "」をリストに追加")
            onClicked: root.toggle()
        }
        SheetButton {
            objectName: "rowPlay"
            text: "再生"
            Accessible.name: "「" + root.title + "」を再生"
            onClicked: root.play()
        }
    }
}
