/*
 * Keeps the image, its rectangle and its lit region between setImage() and the render pass, where
 * render() paints from them.
 */
#pragma once

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSGRenderNode>

class QQuickWindow;

// The software renderer's screen blend: draws the image into the window's painter.
class LakeScreenPainterNode : public QSGRenderNode
{
public:
    explicit LakeScreenPainterNode(QQuickWindow *window) : m_window(window) {}

    void setImage(const QImage &image, const QRectF &rect);

    void render(const RenderState *state) override;
    StateFlags changedStates() const override { return {}; }
    // Holds because render() draws only into m_rect, the same rectangle that rect() reports.
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }

private:
    QQuickWindow *m_window;
    QImage m_image;
    QRectF m_rect;
    QRegion m_lit;
};
