#pragma once

#include <QImage>
#include <QRectF>
#include <QSGNode>

class QQuickWindow;
class QSGGeometryNode;
class LakeScreenPainterNode;

// Composites a premultiplied image over what lies beneath with the screen blend,
// S + D(1 - S) per channel, so light adds up and never darkens the sky. The software renderer
// draws it with QPainter; the GPU renderers with a material that blends One / OneMinusSrcColor.
// The inherited opacity, matrix and clip apply as for any other node.
class LakeScreenBlendNode : public QSGNode
{
public:
    explicit LakeScreenBlendNode(QQuickWindow *window);

    // `image` covers `rect` in the item's coordinates.
    void setImage(const QImage &image, const QRectF &rect);

private:
    QQuickWindow *m_window;
    LakeScreenPainterNode *m_painterNode = nullptr;
    QSGGeometryNode *m_textureNode = nullptr;
};
