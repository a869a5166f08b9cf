pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// "シーンを選ぶ": the whole catalog, the newest arrivals, the favourites list and the nine season
// and mood scenes. Choosing one selects it in the radio and closes the sheet; nothing starts.
LakeSheetSurface {
    id: root

    required property RadioHome home
    signal dismiss()

    // The sheet takes the keys when it opens, on what is selected now (or its close button).
    function takeFocus() {
        const marked = item => {
            for (const child of item.children) {
                if (!child.visible)
                    continue
                if (child.marked === true && child.activeFocusOnTab)
                    return child
                const found = marked(child)
                if (found)
                    return found
            }
            return null
        }
        const selected = marked(column)
        ;(selected ? selected : closeButton).forceActiveFocus(Qt.TabFocusReason)
    }

    implicitWidth: 660
    implicitHeight: column.implicitHeight + 48

    SceneSheetModel {
        id: scenes
        radio: root.home.radio
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            LakeText {
                text: "シーンを選ぶ"
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                id: closeButton
                objectName: "closeScenes"
                text: "閉じる"
                onClicked: root.dismiss()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: scenes.topScenes
                SceneButton {
                    required property var modelData
                    objectName: "scene_" + modelData.id
                    Layout.fillWidth: true
                    Layout.preferredWidth: 100
                    name: modelData.name
                    marked: modelData.checked
                    onClicked: {
                        scenes.selectScene(modelData.id)
                        root.dismiss()
                    }
                }
            }
            SceneButton {
                objectName: "favoritesButton"
                visible: scenes.favoritesCount === 1
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                name: "お気に入り"
                marked: scenes.favoritesChecked
                onClicked: {
                    scenes.selectFavorites()
                    root.dismiss()
                }
            }
            LakeText {
                objectName: "favoritesText"
                visible: scenes.favoritesCount !== 1
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                Layout.minimumHeight: 58
                text: "お気に入り"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Lake.secondaryInk: true
            }
        }

        LakeText {
            objectName: "noFavoritesNote"
            visible: scenes.favoritesCount === 0
            Layout.fillWidth: true
            text: "お気に入りリストはありません。曲・マイリストからリストを確認できます。"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Lake.secondaryInk: true
        }
        LakeText {
            objectName: "duplicateFavoritesNote"
            visible: scenes.favoritesCount >= 2
            Layout.fillWidth: true
            text: "同名のお気に入りが複数あります。曲・マイリストから選んでください。"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Lake.secondaryInk: true
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            rowSpacing: 12
            columnSpacing: 12

            Repeater {
                model: scenes.gridScenes
                SceneButton {
                    required property var modelData
                    objectName: "scene_" + modelData.id
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    Layout.preferredWidth: 100
                    name: modelData.name
                    marked: modelData.checked
                    onClicked: {
                        scenes.selectScene(modelData.id)
                        root.dismiss()
                    }
                }
            }
        }

        LakeText {
            Layout.fillWidth: true
            text: "自作のリストは「曲・マイリスト」から選べます。"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Lake.secondaryInk: true
        }
    }
}
