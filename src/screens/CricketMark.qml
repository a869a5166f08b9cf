import QtQuick
import Orvane

// A cricket drawn in lines, scaled to its frame.
LakeGlyph {
    implicitWidth: 20
    implicitHeight: 20
    shape: LakeGlyph.Cricket
    color: Lake.palette.accent
    Accessible.ignored: true
}
