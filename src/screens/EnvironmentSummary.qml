pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Orvane

// The one-row summary in the main column: the panel's button and a mark for every layer that can
// be heard. The line for every source in trouble is shown by the main screen under its status
// line, in the room it keeps for notices, so that a layer loading moves nothing above it.
ColumnLayout {
    id: root

    required property RadioHome home
    required property bool rainShown
    required property bool riverShown
    readonly property Item panelButton: panelButton
    signal togglePanel()

    spacing: 4

    Flow {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignHCenter
        spacing: 10

        LakeButton {
            id: panelButton
            objectName: "environmentButton"
            implicitHeight: 38
            leftPadding: 14
            rightPadding: 14
            symbol: "slider.horizontal.3"
            text: "環境音"
            font.pixelSize: 14
            help: "雨・川・鳥・虫・周波数の再生と音量"
            shortcut: "Ctrl+E"
            onClicked: root.togglePanel()
        }
        Row {
            height: 38
            spacing: 10

            ActivityMark {
                objectName: "rainMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.rainShown
                symbol: "cloud.rain"
                label: "雨音 再生中"
            }
            ActivityMark {
                objectName: "riverMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.riverShown
                symbol: "water.waves"
                label: "川の音 再生中"
            }
            ActivityMark {
                objectName: "toneMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.home.frequency.isPlaying
                symbol: "waveform.path"
                label: "周波数音 再生中"
                help: root.home.toneID + " Hz 再生中"
            }
            TimeVoiceMark {
                objectName: "birdsMark"
                anchors.verticalCenter: parent.verticalCenter
                voice: root.home.birds
                symbol: "bird"
                label: "鳥の声 再生中"
            }
            TimeVoiceMark {
                objectName: "cricketsMark"
                anchors.verticalCenter: parent.verticalCenter
                voice: root.home.crickets
                symbol: "cricket"
                label: "虫の声 再生中"
            }
        }
    }
}
