import QtQuick
import QtQuick.Dialogs

// Asks where to save the exported notes: the desktop's own file chooser where the platform offers
// one, Qt's dialog inside the window otherwise. It starts in `folder` with the proposed name filled
// in. The feedback section only calls open() and listens for accepted(file) or
// rejected(), so anything with that shape can stand in for it.
Item {
    id: root

    signal accepted(url file)
    signal rejected()

    property url folder

    function open(name: string) {
        dialog.currentFolder = root.folder
        dialog.selectedFile = dialog.currentFolder + "/" + name + ".json"
        dialog.open()
    }

    visible: false

    FileDialog {
        id: dialog
        objectName: "exportFileDialog"
        title: "意見を書き出す"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        // Qt's dialog inside the window labels its button "開く" in every mode.
        acceptLabel: "保存"
        rejectLabel: "キャンセル"
        onAccepted: root.accepted(dialog.selectedFile)
        onRejected: root.rejected()
    }
}
