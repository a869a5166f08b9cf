pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// One track of the library: title and first tags, length, the move buttons while only the list
// is shown, the add / remove mark for the chosen list and "再生". Its buttons are not on the Tab
// path (a long list would hold the keys for ever): the list moves between rows with the arrow
// keys, and Left and Right move between the buttons of a row.
FocusScope {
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

    // The button that has the keys, by object name ("" when none has).
    readonly property string focusedControl: {
        for (const control of [rowUp, rowDown, rowToggle, rowPlay])
            if (control.activeFocus)
                return control.objectName
        return ""
    }

    function reachable(): list<Item> {
        return [rowUp, rowDown, rowToggle, rowPlay].filter(control => control.visible && control.enabled)
    }

    // Gives the keys to the button of that name, or to "再生" when this row has none such.
    function focusControl(name: string) {
        const target = root.reachable().find(control => control.objectName === name) || rowPlay
        target.forceActiveFocus(Qt.TabFocusReason)
    }

    // Moves the keys to the previous (-1) or next (1) button of the row.
    function step(delta: int) {
        const controls = root.reachable()
        const at = controls.findIndex(control => control.activeFocus)
        const next = Math.max(0, Math.min(controls.length - 1, at + delta))
        controls[next].forceActiveFocus(Qt.TabFocusReason)
    }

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
            id: rowUp
            objectName: "rowUp"
            focusPolicy: Qt.ClickFocus
            visible: root.showMove
            symbol: "arrow.up"
            Accessible.name: "「" + root.title + "」を上へ"
            onClicked: root.move(-1)
        }
        IconButton {
            id: rowDown
            objectName: "rowDown"
            focusPolicy: Qt.ClickFocus
            visible: root.showMove
            symbol: "arrow.down"
            Accessible.name: "「" + root.title + "」を下へ"
            onClicked: root.move(1)
        }
        IconButton {
            id: rowToggle
            objectName: "rowToggle"
            focusPolicy: Qt.ClickFocus
            symbol: root.inList ? "checkmark.circle.fill" : "plus.circle"
            enabled: root.listID !== ""
            Accessible.name: "「" + root.title + (root.inList ? "」をリストから外す" : "」をリストに追加")
            onClicked: root.toggle()
        }
        SheetButton {
            id: rowPlay
            objectName: "rowPlay"
            focus: true
            focusPolicy: Qt.ClickFocus
            text: "再生"
            Accessible.name: "「" + root.title + "」を再生"
            onClicked: root.play()
        }
    }
}
