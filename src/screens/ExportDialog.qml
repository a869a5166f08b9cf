import QtQuick
import QtQuick.Dialogs

// Asks where to save the exported notes. The feedback section only calls open() and listens for
// accepted(file) or rejected(), so anything with that shape can stand in for it.
Item {
    id: root

    signal accepted(url file)
    signal rejected()

    function open(name: string) {
        dialog.selectedFile = dialog.currentFolder + "/" + name + ".json"
        dialog.open()
    }

    visible: false

    FileDialog {
        id: dialog
        title: "意見を書き出す"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        onAccepted: root.accepted(dialog.selectedFile)
        onRejected: root.rejected()
    }
}
