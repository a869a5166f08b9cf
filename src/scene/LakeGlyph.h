#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The two symbols the scene needs that the installed icon font lacks: the sparkle of the brand
// mark and the water waves of the wave logo, with an optional contrast outline.
class LakeGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Shape shape READ shape WRITE setShape NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double contour READ contour WRITE setContour NOTIFY changed)
    Q_PROPERTY(QColor edge READ edge WRITE setEdge NOTIFY changed)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    enum Shape
    {
        Sparkle,
        Waves,
        // Small symbols for buttons and marks: bolder waves, a perched bird, a cricket drawn in
        // lines.
        SmallWaves,
        Bird,
        Cricket
    };
    Q_ENUM(Shape)

    explicit LakeGlyph(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    Shape shape() const { return m_shape; }
    QColor color() const { return m_color; }
    double contour() const { return m_contour; }
    QColor edge() const { return m_edge; }
    int paintCount() const { return m_paintCount; }
    void setShape(Shape shape);
    void setColor(const QColor &color);
    void setContour(double contour);
    void setEdge(const QColor &edge);

    // The glyph's outline centred in `box`, sized by the box's shorter side.
    static QPainterPath path(Shape shape, QRectF box);
    // Draws the glyph centred in `box`; the outline (if any) is the glyph's own coverage shifted
    // by 0.6 points each way, filled with `edge` at opacity `contour`, behind the glyph.
    static void paintGlyph(QPainter &p, Shape shape, QRectF box, const QColor &color,
                           double contour, const QColor &edge);

Q_SIGNALS:
    void changed();
    void painted();

private:
    Shape m_shape = Waves;
    QColor m_color = Qt::white;
    double m_contour = 0;
    QColor m_edge = Qt::black;
    int m_paintCount = 0;
};
