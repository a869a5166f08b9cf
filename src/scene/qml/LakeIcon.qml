import QtQuick
import Orvane.Lake

// One of the named symbols: a glyph of the icon font, or drawn by the scene where the font has
// no such symbol (waves, bird, cricket, sparkle).
Item {
    id: root

    property string symbol
    property real size: 16
    property color color: root.Lake.palette.accent

    readonly property var codes: ({
        "music.note.list": "\uF333",
        "book.closed": "\uF0BA",
        "minus": "\uF374",
        "play.fill": "\uF40A",
        "stop.fill": "\uF4DB",
        "pause.fill": "\uF3E4",
        "forward.end.fill": "\uF4AD",
        "chevron.down": "\uF140",
        "chevron.up": "\uF143",
        "music.note": "\uF387",
        "speaker.wave.3.fill": "\uF57E",
        "text.badge.plus": "\uF412",
        "slider.horizontal.3": "\uF62E",
        "cloud.rain": "\uF597",
        "waveform.path": "\uF430",
        "xmark": "\uF156",
        "drop": "\uF58C",
        "checkmark": "\uF12C",
        "magnifyingglass": "\uF349",
        "plus": "\uF415",
        "trash": "\uF1C0",
        "pencil": "\uF3EB",
        "arrow.up": "\uF05D",
        "arrow.down": "\uF045",
        "tag": "\uF4F9",
        "arrow.up.right.square": "\uF3CC",
        "checkmark.circle.fill": "\uF5E0",
        "plus.circle": "\uF419"
    })
    readonly property var drawn: ({
        "water.waves": LakeGlyph.SmallWaves,
        "bird": LakeGlyph.Bird,
        "cricket": LakeGlyph.Cricket,
        "sparkle": LakeGlyph.Sparkle
    })
    readonly property bool isDrawn: root.drawn[root.symbol] !== undefined

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        visible: !root.isDrawn
        anchors.centerIn: parent
        text: root.codes[root.symbol] ?? ""
        font.family: LakeStyle.iconFamily()
        font.pixelSize: root.size
        color: root.color
    }

    Component {
        id: glyph
        LakeGlyph {
            shape: root.drawn[root.symbol] ?? LakeGlyph.Sparkle
            color: root.color
        }
    }

    Loader {
        active: root.isDrawn
        anchors.fill: parent
        sourceComponent: glyph
    }
}
