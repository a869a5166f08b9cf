// The application icon: a tile of the lake at dusk with a pale disc and the three waves of the
// playing logo, in a 256 x 256 box. One drawing, written as SVG or painted into PNGs of the sizes
// desktops ask for; and its symbolic form (the disc's ring and the waves, one colour, 16 x 16)
// for panels and lists that tint their icons.
#include "scene/LakePalette.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Lengths of the tile, disc and waves are in units of this box. The PNG painter scales them to
// pixels and the symbolic form to 16 units, so a change here or below reaches every output.
constexpr double box = 256;
constexpr double tileInset = 16;
constexpr double tileRadius = 52;
constexpr double discRadius = 82;

// The colours and wave geometry shared by the SVG and PNG writers, kept in one place so that the
// two cannot drift apart. The wave lines are already in box coordinates.
struct Drawing
{
    QColor top, bottom, disc, discEdge, waves;
    QList<QPolygonF> waveLines;
    double waveWidth = 0;
};

Drawing drawing()
{
    // Dusk: the warm sky over deep water is what the scene looks like most of an evening.
    const LakePalette palette(18 * 60 + 30);
    Drawing d;
    d.top = palette.top();
    d.bottom = palette.bottom();
    d.disc = palette.logoSurface();
    d.discEdge = palette.logoBorder();
    d.waves = palette.accent();
    // The playing logo's waves (three rows, two periods each), sized to the disc.
    const double s = 112;
    // The waves are 89.6 wide and start at x = 83.2, which centres them on 128. The rows below lie
    // 24.64 apart, at y = 103.36, 128 and 152.64.
    const double w = 0.8 * s;
    const double left = box / 2 - w / 2;
    for (int row = -1; row <= 1; ++row) {
        QPolygonF line;
        const double y = box / 2 + row * 0.22 * s;
        // 49 points make 48 segments, 24 for each period, which is fine enough to look curved when
        // joined by straight lines.
        for (int i = 0; i <= 48; ++i) {
            const double t = i / 48.0;
            // Since y grows downwards, the minus makes each wave rise first. For the middle row at
            // i = 6, t is 0.125 and the sine is 1, which gives the crest (94.4, 121.28).
            line << QPointF(left + w * t, y - 0.06 * s * std::sin(2 * std::numbers::pi * 2 * t));
        }
        d.waveLines << line;
    }
    // Bolder than the logo's hairline, so the waves survive at 32 pixels.
    d.waveWidth = 0.09 * s;
    return d;
}

// Leaves out the alpha channel, which SVG takes as a separate opacity; callers with translucent
// colours must write that as well.
QString hex(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// QString::number ignores the user's locale, so the decimal sign is a point. A comma would be read
// as a separator between coordinates.
QString number(double v)
{
    return QString::number(v, 'f', 2);
}

bool writeSvg(const QString &path)
{
    const Drawing d = drawing();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    // The inset counts on both sides: 256 - 2 * 16 = 224.
    const double side = box - 2 * tileInset;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"lake\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << hex(d.top) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << hex(d.bottom) << "\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"" << tileInset << "\" y=\"" << tileInset << "\" width=\"" << side
        << "\" height=\"" << side << "\" rx=\"" << tileRadius << "\" fill=\"url(#lake)\"/>\n"
        << "  <circle cx=\"128\" cy=\"128\" r=\"" << discRadius << "\" fill=\"" << hex(d.disc)
        << "\" fill-opacity=\"" << number(d.disc.alphaF()) << "\" stroke=\"" << hex(d.discEdge)
        << "\" stroke-opacity=\"" << number(d.discEdge.alphaF()) << "\" stroke-width=\"2\"/>\n";
    for (const QPolygonF &line : d.waveLines) {
        out << "  <path fill=\"none\" stroke=\"" << hex(d.waves) << "\" stroke-width=\""
            << number(d.waveWidth) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M";
        // The pairs after the first follow "M" without a command letter, which SVG reads as
        // straight lines to each point.
        for (qsizetype i = 0; i < line.size(); ++i)
            out << (i ? " " : "") << number(line[i].x()) << "," << number(line[i].y());
        out << "\"/>\n";
    }
    out << "</svg>\n";
    return out.status() == QTextStream::Ok;
}

// Paints the same shapes in the same order as writeSvg, from back to front: tile, disc, waves. A
// size of 0, which toInt gives for text that is not a number, makes a null image, and saving that
// returns false.
bool writePng(int size, const QString &path)
{
    const Drawing d = drawing();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the margin outside the rounded tile is never
    // painted, so it has to be cleared here.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing continues in box units and the painter converts them: at size 32 the factor is
    // 0.125. The division is not an integer one because `box` is a double.
    p.scale(size / box, size / box);
    // Runs from 16 to 240, the tile's own edges, as the SVG gradient does by relating 0 and 1 to
    // the rectangle it fills.
    QLinearGradient lake(0, tileInset, 0, box - tileInset);
    lake.setColorAt(0, d.top);
    lake.setColorAt(1, d.bottom);
    // Without this the painter's default pen would outline the tile.
    p.setPen(Qt::NoPen);
    p.setBrush(lake);
    p.drawRoundedRect(QRectF(tileInset, tileInset, box - 2 * tileInset, box - 2 * tileInset),
                      tileRadius, tileRadius);
    p.setBrush(d.disc);
    p.setPen(QPen(d.discEdge, 2));
    p.drawEllipse(QPointF(box / 2, box / 2), discRadius, discRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(d.waves, d.waveWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF &line : d.waveLines)
        p.drawPolyline(line);
    p.end();
    return image.save(path);
}

// The ring and the waves as filled outlines in a 16 x 16 box: tinting desktops recolour fills.
QPainterPath symbolicShape()
{
    // One sixteenth, which takes the 256-unit wave points into the 16-unit box. The ring and the
    // stroke width below are given in the small box directly.
    const double scale = 16 / box;
    QPainterPath ring;
    ring.addEllipse(QPointF(8, 8), 7.25, 7.25);
    QPainterPath hole;
    hole.addEllipse(QPointF(8, 8), 6, 6);
    // Cutting the inner circle out leaves a band 1.25 units wide that can be filled, where a
    // stroked circle would not be recoloured.
    QPainterPath shape = ring.subtracted(hole);
    QPainterPathStroker stroker;
    stroker.setWidth(1.3);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    for (const QPolygonF &line : drawing().waveLines) {
        QPainterPath wave;
        // The symbol's waves span a little more of the ring than the tile's do.
        const QPointF centre(box / 2, box / 2);
        for (qsizetype i = 0; i < line.size(); ++i) {
            // Enlarges the wave about the middle of the box, so it stays centred: x = 83.2 becomes
            // 76.48, and 4.78 after scaling.
            const QPointF p = centre + (line[i] - centre) * 1.15;
            if (i == 0)
                wave.moveTo(p * scale);
            else
                wave.lineTo(p * scale);
        }
        // The stroker turns the line into the outline of its thick form. It works on points that
        // are already scaled, so the width of 1.3 is in final units.
        shape = shape.united(stroker.createStroke(wave));
    }
    // Removes crossings inside the outline. The SVG is filled by the even-odd rule, under which
    // doubly covered areas would turn into holes.
    return shape.simplified();
}

bool writeSymbolicSvg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
           "viewBox=\"0 0 16 16\">\n"
        << "  <path fill=\"#2e3436\" fill-rule=\"evenodd\" d=\"";
    const QPainterPath shape = symbolicShape();
    // Translates Qt's path elements into SVG commands. Qt stores a cubic curve as one
    // CurveToElement and two data elements, so "C" is written once and the other two points follow
    // after a space. Each new subpath first closes the one before it with "Z"; the last is closed
    // after the loop.
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        if (e.isMoveTo())
            out << (i ? "Z M" : "M");
        else if (e.isLineTo())
            out << " L";
        else if (e.type == QPainterPath::CurveToElement)
            out << " C";
        else
            out << " ";
        out << number(e.x) << "," << number(e.y);
    }
    out << " Z\"/>\n</svg>\n";
    return out.status() == QTextStream::Ok;
}

// The whole hicolor set below `root`: scalable, symbolic and every fixed size.
bool writeTheme(const QString &root)
{
    const QString name = QStringLiteral("org.ebrinworks.Orvane");
    const QDir dir(root);
    // Creates the folder for one size and returns the file's path in it. If the folder cannot be
    // made the result is empty, and the writer given that path fails to open it, so the error
    // travels through the writer's return value.
    auto place = [&](const QString &size, const QString &file) {
        const QString folder = dir.filePath(size + QStringLiteral("/apps"));
        return QDir().mkpath(folder) ? QDir(folder).filePath(file) : QString();
    };
    // `ok` is tested before each further step, so after the first failure no more folders or files
    // are made. Those already written stay.
    bool ok = writeSvg(place(QStringLiteral("scalable"), name + QStringLiteral(".svg")));
    ok = ok && writeSymbolicSvg(
                   place(QStringLiteral("symbolic"), name + QStringLiteral("-symbolic.svg")));
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // arg replaces both markers with the same number, giving for example 48x48.
        const QString folder = QStringLiteral("%1x%1").arg(size);
        ok = ok && writePng(size, place(folder, name + QStringLiteral(".png")));
    }
    return ok;
}

} // namespace

// Chooses the output by option and exact argument count; the program's own name counts as one, so
// --svg with its file makes three.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    if (args.size() == 3 && args[1] == QStringLiteral("--svg"))
        ok = writeSvg(args[2]);
    else if (args.size() == 4 && args[1] == QStringLiteral("--png"))
        ok = writePng(args[2].toInt(), args[3]);
    else if (args.size() == 3 && args[1] == QStringLiteral("--symbolic"))
        ok = writeSymbolicSvg(args[2]);
    else if (args.size() == 3 && args[1] == QStringLiteral("--theme"))
        ok = writeTheme(args[2]);
    else
        std::fprintf(stderr, "usage: orvane_desktop_icon --svg <file> | --png <size> <file> | "
                             "--symbolic <file> | --theme <hicolor folder>\n");
    // Wrong usage and a failed write both end with status 1; only the former prints the usage
    // text.
    return ok ? 0 : 1;
}
