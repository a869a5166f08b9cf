pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The solfeggio tone: a menu of the nine frequencies (or off), a stop button and the level.
ColumnLayout {
    id: root

    required property RadioHome home
    readonly property var settings: root.home.environment
    readonly property bool toneEnabled: root.settings.frequencyEnabled
    readonly property string chosen: root.settings.frequencyID

    spacing: 2

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        LakeButton {
            id: menuButton
            objectName: "toneMenuButton"
            implicitWidth: 240
            implicitHeight: 38
            symbol: "waveform.path"
            font.pixelSize: 15
            text: "ソルフェジオ周波数" + (root.toneEnabled ? " · " + root.chosen + " Hz" : " · オフ")
            Accessible.name: "ソルフェジオ周波数。一種類を選択。" + (root.toneEnabled ? root.chosen + " Hz" : "オフ")
            background: Item {}
            // The current choice opens over the button, so it lies under the pointer.
            onClicked: {
                let current = offEntry
                for (let i = 0; i < toneMenu.count; ++i) {
                    const entry = toneMenu.itemAt(i)
                    if (entry && entry.marked)
                        current = entry
                }
                toneMenu.popup(menuButton, 0, (menuButton.height - current.height) / 2 - toneMenu.topPadding, current)
            }

            LakeMenu {
                id: toneMenu
                objectName: "toneMenu"

                LakeMenuItem {
                    id: offEntry
                    objectName: "toneOff"
                    text: "オフ"
                    marked: !root.toneEnabled
                    onTriggered: root.home.toneOff()
                }
                LakeMenuSeparator { lakePalette: toneMenu.lakePalette }
            }
            Instantiator {
                model: root.home.toneFrequencies
                delegate: LakeMenuItem {
                    required property int modelData
                    objectName: "tone" + modelData
                    text: modelData + " Hz"
                    marked: root.toneEnabled && String(modelData) === String(root.chosen)
                    onTriggered: root.home.chooseTone(modelData)
                }
                onObjectAdded: (index, object) => toneMenu.insertItem(index + 2, object)
                onObjectRemoved: (index, object) => toneMenu.takeEntry(object)
            }
        }
        LakeButton {
            objectName: "toneStop"
            implicitWidth: 30
            implicitHeight: 30
            symbol: "stop.fill"
            Accessible.name: "周波数音を停止"
            enabled: root.toneEnabled
            onClicked: root.home.toneOff()
        }
        LakeSlider {
            objectName: "toneSlider"
            Layout.fillWidth: true
            value: root.home.frequency.volume
            opacity: root.toneEnabled ? 1 : 0.4
            Accessible.name: "周波数音の音量"
            onMoved: root.home.setLayerVolume("frequency", value)
        }
    }

    LakeText {
        objectName: "toneProblem"
        visible: root.home.toneProblem !== ""
        text: root.home.toneProblem
        font.pixelSize: 11
        Lake.secondaryInk: true
        Layout.alignment: Qt.AlignHCenter
    }
}
