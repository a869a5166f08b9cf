#pragma once

#include "scene/LakeGlyph.h"
#include "scene/LakeImageItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The soft halo of a glyph the size of this item, to lie beneath a LakeGlyph of the same shape and
// box: an inner blur of the glyph and an outer one of the glyph together with the inner halo, as
// two stacked shadows fall. Drawn once per size; turning, scaling or fading the item costs none.
class LakeGlyphShadow : public LakeImageItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LakeGlyph::Shape shape READ shape WRITE setShape NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Blur radii in points (the Gaussian's sigma is half of each).
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)
    // Transparent (the default) for no outer halo.
    Q_PROPERTY(QColor outerColor READ outerColor WRITE setOuterColor NOTIFY changed)
    Q_PROPERTY(double outerBlurRadius READ outerBlurRadius WRITE setOuterBlurRadius NOTIFY changed)

public:
    explicit LakeGlyphShadow(QQuickItem *parent = nullptr);

    LakeGlyph::Shape shape() const { return m_shape; }
    QColor color() const { return m_color; }
    double blurRadius() const { return m_blurRadius; }
    QColor outerColor() const { return m_outerColor; }
    double outerBlurRadius() const { return m_outerBlurRadius; }
    void setShape(LakeGlyph::Shape shape);
    void setColor(const QColor &color);
    void setBlurRadius(double radius);
    void setOuterColor(const QColor &color);
    void setOuterBlurRadius(double radius);

    // The halos of `shape` fitted into `size` points at `dpr`, without the glyph itself; `bounds`
    // says where the image lies relative to the box, in points.
    static QImage render(LakeGlyph::Shape shape, QSizeF size, double dpr, const QColor &color,
                         double blurRadius, const QColor &outerColor, double outerBlurRadius,
                         QRectF &bounds);

Q_SIGNALS:
    void changed();

protected:
    QImage makeImage(double dpr, QRectF &bounds) override;

private:
    LakeGlyph::Shape m_shape = LakeGlyph::Sparkle;
    QColor m_color = Qt::black;
    double m_blurRadius = 0;
    QColor m_outerColor = Qt::transparent;
    double m_outerBlurRadius = 0;
};
