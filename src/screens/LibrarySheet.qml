pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// "曲を探す・マイリスト": search the catalog, make and edit lists, play a track or a list.
// Holds view state only; every list change goes through the radio.
LakeSheetSurface {
    id: root

    required property RadioHome home
    property string rename: ""
    property bool showingRename: false
    property bool showingDelete: false
    signal dismiss()

    // The search field takes the keys when the sheet opens.
    function takeFocus() { searchField.forceActiveFocus() }

    implicitWidth: 800
    implicitHeight: 620

    // The sheet is made each time it opens: the list starts as the radio's or the first one.
    Component.onCompleted: library.listID = library.openingListID()

    onShowingRenameChanged: root.showingRename ? renameDialog.open() : renameDialog.close()
    onShowingDeleteChanged: root.showingDelete ? deleteDialog.open() : deleteDialog.close()

    // How many tracks a search found is announced once the typing pauses.
    Announcer {
        id: announcer
        objectName: "searchAnnouncer"
    }
    Timer {
        id: countLater
        interval: 700
        onTriggered: if (searchField.text.trim() !== "" || library.tag !== "")
                         announcer.say("検索結果 " + library.results.count + "曲")
    }
    Connections {
        target: library.results
        function onCountChanged() { countLater.restart() }
    }
    Connections {
        target: searchField
        function onTextChanged() { countLater.restart() }
    }

    LibrarySheetModel {
        id: library
        radio: root.home.radio
        query: searchField.text
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            LakeText {
                text: "曲を探す・マイリスト"
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "closeLibrary"
                text: "閉じる"
                onClicked: root.dismiss()
            }
        }

        // Search text and tag.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SheetField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "曲名・タグ・説明で検索"
            }
            SheetButton {
                id: tagButton
                objectName: "tagMenuButton"
                Layout.preferredWidth: 170
                text: library.tag === "" ? "タグを選ぶ" : library.tag
                // The chosen tag keeps its context when heard alone.
                Accessible.name: library.tag === "" ? "タグを選ぶ" : "タグ：" + library.tag
                onClicked: tagMenu.open()

                LakeMenu {
                    id: tagMenu
                    objectName: "tagMenu"
                    y: tagButton.height
                    LakeMenuItem {
                        objectName: "tagNone"
                        text: "タグ指定なし"
                        marked: library.tag === ""
                        onTriggered: library.tag = ""
                    }
                }
                Instantiator {
                    model: library.tags
                    delegate: LakeMenuItem {
                        required property string modelData
                        objectName: "tag_" + modelData
                        text: modelData
                        marked: library.tag === modelData
                        onTriggered: library.tag = modelData
                    }
                    onObjectAdded: (index, object) => tagMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => tagMenu.takeEntry(object)
                }
            }
        }

        // The chosen list and what can be done with it.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                LakeText {
                    text: "保存先"
                    font.pixelSize: 13
                }
                SheetButton {
                    id: listPicker
                    objectName: "listPicker"
                    Layout.maximumWidth: 300
                    Layout.preferredWidth: Math.min(implicitWidth + 20, 300)
                    text: library.hasChosen ? library.chosenName : "リストを選ぶ"
                    Accessible.name: "保存先：" + text
                    onClicked: listMenu.open()

                    LakeMenu {
                        id: listMenu
                        objectName: "listMenu"
                        y: listPicker.height
                        LakeMenuItem {
                            objectName: "listNone"
                            text: "リストを選ぶ"
                            onTriggered: library.listID = ""
                        }
                    }
                    Instantiator {
                        model: library.lists
                        delegate: LakeMenuItem {
                            required property var modelData
                            required property int index
                            objectName: "listChoice" + index
                            text: modelData.name
                            marked: modelData.id === library.listID
                            onTriggered: library.listID = modelData.id
                        }
                        onObjectAdded: (index, object) => listMenu.insertItem(index + 1, object)
                        onObjectRemoved: (index, object) => listMenu.takeEntry(object)
                    }
                }
                SheetButton {
                    objectName: "renameButton"
                    text: "名前変更"
                    enabled: library.hasChosen
                    onClicked: {
                        root.rename = library.chosenName
                        root.showingRename = true
                    }
                }
                SheetButton {
                    objectName: "deleteButton"
                    text: "削除"
                    enabled: library.hasChosen
                    onClicked: root.showingDelete = true
                }
                Item { Layout.fillWidth: true }
                SheetButton {
                    objectName: "playListButton"
                    text: "このリストを再生"
                    enabled: library.hasChosen && !library.chosenEmpty
                    onClicked: {
                        library.playList()
                        root.dismiss()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SheetField {
                    id: newListField
                    objectName: "newListField"
                    Layout.preferredWidth: 240
                    placeholderText: "新しいリストの名前"
                    onAccepted: createListButton.clicked()
                }
                SheetButton {
                    id: createListButton
                    objectName: "createListButton"
                    text: "リストを作る"
                    enabled: newListField.text.trim() !== ""
                    onClicked: {
                        if (!enabled)
                            return
                        if (library.createList(newListField.text) !== "")
                            newListField.text = ""
                    }
                }
                Item { Layout.fillWidth: true }
                SheetSwitch {
                    objectName: "sequentialSwitch"
                    text: "自作リストは登録順に再生"
                    font.pixelSize: 11
                    checked: root.home.radio.sequentialList
                    onToggled: library.setSequential(checked)
                }
            }
        }

        // All tracks or only the chosen list.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            LakeText {
                text: "表示"
                font.pixelSize: 13
            }
            Segmented {
                Layout.preferredWidth: 280
                label: "表示"
                choices: ["すべての曲", "お気に入り"]
                names: ["showAll", "showList"]
                current: library.onlyList ? 1 : 0
                onChosen: index => library.onlyList = index === 1
            }
            Item { Layout.fillWidth: true }
        }

        LakeText {
            objectName: "emptyResults"
            visible: library.results.count === 0
            Layout.fillWidth: true
            text: "曲がありません。検索を変えるか、「すべての曲」からリストに追加してください。"
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Lake.secondaryInk: true
        }

        // Tab enters the list at its current row and leaves it with the next Tab; Up and Down
        // (PageUp, PageDown, Home, End) move the keys between rows, to the same button where the
        // next row has it, and the row that has them is scrolled into view.
        ListView {
            id: resultList
            objectName: "results"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: count > 0
            keyNavigationEnabled: false
            model: library.results
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            // The row's button takes the keys before the row becomes current: the list would
            // otherwise hand them over itself, without the ring.
            function focusRow(index: int) {
                if (resultList.count === 0)
                    return
                const control = resultList.currentItem ? resultList.currentItem.row.focusedControl : ""
                const next = Math.max(0, Math.min(resultList.count - 1, index))
                resultList.positionViewAtIndex(next, ListView.Contain)
                const entry = resultList.itemAtIndex(next)
                if (entry)
                    entry.row.focusControl(control)
                resultList.currentIndex = next
            }
            readonly property int page: Math.max(1, Math.floor(resultList.height / 70))

            // Tab gives the keys to the list itself: on to a button of its current row.
            onActiveFocusChanged: if (resultList.activeFocus && Window.activeFocusItem === resultList)
                                      resultList.focusRow(resultList.currentIndex)
            Keys.onUpPressed: resultList.focusRow(resultList.currentIndex - 1)
            Keys.onDownPressed: resultList.focusRow(resultList.currentIndex + 1)
            Keys.onLeftPressed: if (resultList.currentItem) resultList.currentItem.row.step(-1)
            Keys.onRightPressed: if (resultList.currentItem) resultList.currentItem.row.step(1)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageUp)
                    resultList.focusRow(resultList.currentIndex - resultList.page)
                else if (event.key === Qt.Key_PageDown)
                    resultList.focusRow(resultList.currentIndex + resultList.page)
                else if (event.key === Qt.Key_Home)
                    resultList.focusRow(0)
                else if (event.key === Qt.Key_End)
                    resultList.focusRow(resultList.count - 1)
                else
                    return
                event.accepted = true
            }

            delegate: FocusScope {
                id: entry
                required property int index
                required property string trackID
                required property string title
                required property string tagLine
                required property string length
                required property bool inList
                readonly property alias row: trackRow
                width: resultList.width - 14
                height: entryColumn.implicitHeight
                // A row's button clicked takes the keys: the list goes on from that row.
                onActiveFocusChanged: if (entry.activeFocus) resultList.currentIndex = entry.index

                Column {
                    id: entryColumn
                    width: parent.width
                    spacing: 8

                    TrackRow {
                        id: trackRow
                        objectName: "row_" + entry.trackID
                        width: parent.width
                        focus: true
                        trackID: entry.trackID
                        title: entry.title
                        tagLine: entry.tagLine
                        length: entry.length
                        inList: entry.inList
                        listID: library.listID
                        // Moving needs a list to move in.
                        showMove: library.onlyList && library.hasChosen
                        onToggle: library.toggleTrack(entry.trackID)
                        onMove: delta => library.moveTrack(entry.trackID, delta)
                        onPlay: {
                            library.playTrack(entry.trackID)
                            root.dismiss()
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: root.Lake.palette.border
                    }
                }
            }
        }

        LakeText {
            objectName: "missingLine"
            visible: library.missingCount >= 1
            Layout.fillWidth: true
            text: "公開一覧から見つからない曲が" + library.missingCount + "曲あります。リストの記録は保持しています。"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: root.Lake.palette.noticeInk
        }
        LakeText {
            objectName: "libraryNotice"
            visible: text !== ""
            Layout.fillWidth: true
            text: root.home.radio.notice
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: root.Lake.palette.noticeInk
        }
    }

    SheetDialog {
        id: renameDialog
        objectName: "renameDialog"
        lakePalette: root.Lake.palette
        title: "リスト名を変更"
        onClosed: root.showingRename = false
        onOpened: renameField.forceActiveFocus()
        defaultButton: renameSave

        SheetField {
            id: renameField
            objectName: "renameField"
            Layout.fillWidth: true
            placeholderText: "リスト名"
            text: root.rename
            onTextEdited: root.rename = text
        }
        buttons: [
            SheetButton {
                objectName: "renameCancel"
                text: "キャンセル"
                onClicked: renameDialog.close()
            },
            SheetButton {
                id: renameSave
                objectName: "renameSave"
                text: "保存"
                onClicked: {
                    library.renameList(root.rename)
                    renameDialog.close()
                }
            }
        ]
    }

    SheetDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        lakePalette: root.Lake.palette
        title: "このリストを削除しますか？"
        message: "リストの保存情報だけを削除します。Webの曲は消えません。"
        onClosed: root.showingDelete = false
        defaultButton: deleteCancel

        buttons: [
            SheetButton {
                id: deleteCancel
                objectName: "deleteCancel"
                text: "キャンセル"
                onClicked: deleteDialog.close()
            },
            SheetButton {
                objectName: "deleteConfirm"
                text: "削除"
                destructive: true
                onClicked: {
                    library.deleteList()
                    deleteDialog.close()
                }
            }
        ]
    }
}
