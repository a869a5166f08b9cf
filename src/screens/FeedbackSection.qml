pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// "意見箱": notes about the application, kept on this computer and exported by hand.
ColumnLayout {
    id: root

    required property StreamingModel radio
    property string status: ""
    property bool exporting: false
    // Where the export is saved: anything with open(name) and accepted(file) / rejected().
    property QtObject exportDialog: fileDialog

    spacing: 10

    FeedbackModel {
        id: feedback
        radio: root.radio
    }

    function submit() {
        if (feedback.submit(field.text)) {
            field.text = ""
            root.status = "ご意見ありがとうございます。アプリの改善に役立てさせていただきます。 このパソコンに保存しました。まだ送信されていません。"
        } else {
            root.status = "保存できませんでした。入力を残しています。もう一度お試しください。"
        }
    }

    function startExport() {
        if (!feedback.prepareExport()) {
            root.status = "ご意見を読み込めませんでした。保存データはそのまま残しています。"
            return
        }
        root.exporting = true
        root.exportDialog.open(feedback.proposedName)
    }

    Connections {
        target: root.exportDialog
        function onAccepted(file) {
            if (!root.exporting)
                return
            root.exporting = false
            if (!feedback.writeExport(file))
                root.status = "書き出せませんでした。保存データはそのまま残しています。"
        }
        function onRejected() {
            root.exporting = false
        }
    }

    LakeText {
        text: "意見箱"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    LakeText {
        Layout.fillWidth: true
        text: "このアプリへのご意見・ご要望をお聞かせください。今後の開発の参考にさせていただきます。"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Lake.secondaryInk: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        SheetField {
            id: field
            objectName: "feedbackField"
            Layout.fillWidth: true
            placeholderText: "例：こんな曲がほしい、ここが使いにくい など"
            onAccepted: if (field.text.trim() !== "") root.submit()
        }
        SheetButton {
            objectName: "feedbackSubmit"
            text: "送信"
            enabled: field.text.trim() !== ""
            onClicked: root.submit()
        }
    }
    LakeText {
        objectName: "feedbackStatus"
        visible: root.status !== ""
        Layout.fillWidth: true
        text: root.status
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Accessible.name: root.status
    }
    // A new status is announced (kept out of the layout, inside the line under it).
    onStatusChanged: announcer.say(root.status)
    LakeText {
        Layout.fillWidth: true
        text: "ご意見はこのパソコンに保存します。外部への送信は行いません。"
        font.pixelSize: 11
        wrapMode: Text.Wrap
        Lake.secondaryInk: true

        Announcer {
            id: announcer
            objectName: "feedbackAnnouncer"
        }
    }
    SheetButton {
        objectName: "feedbackExport"
        text: "意見を書き出す"
        onClicked: root.startExport()
    }

    ExportDialog {
        id: fileDialog
        folder: feedback.exportFolder
    }
}
