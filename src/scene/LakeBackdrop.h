#pragma once

#include "scene/LakePalette.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The static part of the lake background: the sky-to-shore gradient and the two veils. Painted
// only when the palette changes, never per effect frame.
class LakeBackdrop : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LakePalette palette READ palette WRITE setPalette NOTIFY paletteChanged)

public:
    explicit LakeBackdrop(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    LakePalette palette() const { return m_palette; }
    void setPalette(const LakePalette &palette);
    int paintCount() const { return m_paintCount; }

Q_SIGNALS:
    void paletteChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void fitTexture();

    LakePalette m_palette;
    int m_paintCount = 0;
};
