#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// An item that shows one image, drawn on the main thread and kept as a texture. The image may
// reach past the item's own bounds (a shadow, a glow); it is drawn again only after markStale(),
// never per frame, and moving it by an offset or fading the item costs no drawing.
class LakeImageItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS
    // How many times the image was drawn.
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    int paintCount() const { return m_paintCount; }

Q_SIGNALS:
    void painted();

protected:
    explicit LakeImageItem(QQuickItem *parent = nullptr);

    // The image at `dpr` device pixels per point (null for nothing), and in `bounds` where it
    // lies relative to the item, in points.
    virtual QImage makeImage(double dpr, QRectF &bounds) = 0;
    void markStale();
    void setImageOffset(QPointF offset);

    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    int m_paintCount = 0;
    bool m_stale = true;
    bool m_newImage = false;
    QImage m_image;
    QRectF m_bounds;
    QPointF m_offset;
};
