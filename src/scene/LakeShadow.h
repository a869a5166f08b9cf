#pragma once

#include "scene/LakeImageItem.h"

#include <QColor>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a rounded rectangle the size of this item (a circle when the corner radius
// is half its side), to be placed beneath whatever casts it. The blur is made again only when the
// size, the corners, the blur or the colour change; the offset and the item's opacity cost none.
class LakeShadow : public LakeImageItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(
        double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    // Blur radius in points (the Gaussian's sigma is half of it).
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(QPointF offset READ offset WRITE setOffset NOTIFY offsetChanged)

public:
    explicit LakeShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    double cornerRadius() const { return m_cornerRadius; }
    double blurRadius() const { return m_blurRadius; }
    QPointF offset() const { return m_offset; }
    void setColor(const QColor &color);
    void setCornerRadius(double radius);
    void setBlurRadius(double radius);
    void setOffset(QPointF offset);

Q_SIGNALS:
    void colorChanged();
    void cornerRadiusChanged();
    void blurRadiusChanged();
    void offsetChanged();

protected:
    QImage makeImage(double dpr, QRectF &bounds) override;

private:
    QColor m_color = Qt::black;
    double m_cornerRadius = 0;
    double m_blurRadius = 0;
    QPointF m_offset;
};
