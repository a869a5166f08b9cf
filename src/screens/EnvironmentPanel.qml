pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The ambient layers and their levels, over the screen. Every change goes through the mix and is
// saved; closing the panel changes no sound.
LakeSheetSurface {
    id: root

    required property RadioHome home
    readonly property var settings: root.home.environment
    signal close()

    // The panel takes the keys when it opens, on its first control.
    function takeFocus() { closeButton.forceActiveFocus(Qt.TabFocusReason) }

    Accessible.role: Accessible.Dialog
    Accessible.name: "環境音"
    implicitWidth: 520
    implicitHeight: Math.min(header.height + rows.implicitHeight + 60, 560)

    RowLayout {
        id: header
        x: 24
        y: 16
        width: root.width - 48

        LakeText {
            text: "環境音"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        LakeButton {
            id: closeButton
            objectName: "closeEnvironment"
            implicitWidth: 32
            implicitHeight: 32
            symbol: "xmark"
            Accessible.name: "環境音パネルを閉じる"
            onClicked: root.close()
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: header.y + header.height + 14
        anchors.bottomMargin: 16
        contentHeight: rows.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: rows
            x: (root.width - width) / 2
            width: Math.min(450, root.width - 48)
            spacing: 14

            LayerRow {
                objectName: "rainRow"
                Layout.fillWidth: true
                symbol: "cloud.rain"
                name: "雨"
                offLabel: "雨をオフ"
                onLabel: "雨をオン"
                sliderLabel: "雨音の音量"
                layerEnabled: root.settings.rainEnabled
                volume: root.home.rain.volume
                configured: root.home.rain.configured
                problem: root.home.rainProblem
                onToggled: root.home.toggleLayer("rain")
                onMoved: value => root.home.setLayerVolume("rain", value)
            }
            LayerRow {
                objectName: "riverRow"
                Layout.fillWidth: true
                symbol: "water.waves"
                name: "川"
                offLabel: "川をオフ"
                onLabel: "川をオン"
                sliderLabel: "川の音量"
                layerEnabled: root.settings.riverEnabled
                volume: root.home.river.volume
                configured: root.home.river.configured
                problem: root.home.riverProblem
                onToggled: root.home.toggleLayer("river")
                onMoved: value => root.home.setLayerVolume("river", value)
            }
            TimeVoiceRow {
                objectName: "birdsRow"
                Layout.fillWidth: true
                symbol: "bird"
                name: "鳥"
                voiceEnabled: root.settings.birdsEnabled
                realtime: root.home.realtime
                configured: root.home.mix.birdsConfigured
                fader: root.home.birdsFader
                manual: root.settings.birdsVolume
                restNote: "お休み中・4:30ごろから"
                onToggled: root.home.toggleLayer("birds")
                onEdit: value => root.home.setLayerVolume("birds", value)
            }
            TimeVoiceRow {
                objectName: "cricketsRow"
                Layout.fillWidth: true
                symbol: "cricket"
                name: "虫"
                voiceEnabled: root.settings.cricketsEnabled
                realtime: root.home.realtime
                configured: root.home.mix.cricketsConfigured
                fader: root.home.cricketsFader
                manual: root.settings.cricketsVolume
                restNote: root.home.cricketsInSeason ? "お休み中・16:30ごろから" : "冬はお休み"
                onToggled: root.home.toggleLayer("crickets")
                onEdit: value => root.home.setLayerVolume("crickets", value)
            }
            ToneRow {
                objectName: "toneRow"
                Layout.fillWidth: true
                home: root.home
            }
        }
    }
}
