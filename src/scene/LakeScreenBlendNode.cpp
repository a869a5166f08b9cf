/*
 * Shows an image with the screen blend through a single child node. The constructor picks the
 * child by graphics API: a painter node for the software renderer, otherwise a textured rectangle
 * with its own material. setImage then feeds whichever child was made.
 */
#include "scene/LakeScreenBlendNode.h"

#include "scene/LakeScreenMaterial.h"
#include "scene/LakeScreenPainterNode.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QSGTexture>

LakeScreenBlendNode::LakeScreenBlendNode(QQuickWindow *window) : m_window(window)
{
    // The software renderer runs no custom materials, so it needs a node that paints.
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        m_painterNode = new LakeScreenPainterNode(window);
        appendChildNode(m_painterNode);
        return;
    }
    m_textureNode = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    m_textureNode->setGeometry(geometry);
    // The node frees its geometry, and by the flag below its material, when it is deleted.
    m_textureNode->setFlag(QSGNode::OwnsGeometry);
    m_textureNode->setMaterial(new LakeScreenMaterial);
    m_textureNode->setFlag(QSGNode::OwnsMaterial);
    appendChildNode(m_textureNode);
}

void LakeScreenBlendNode::setImage(const QImage &image, const QRectF &rect)
{
    if (m_painterNode) {
        m_painterNode->setImage(image, rect);
        return;
    }
    QSGTexture *texture = m_window->createTextureFromImage(image);
    texture->setFiltering(QSGTexture::Linear);
    static_cast<LakeScreenMaterial *>(m_textureNode->material())->setTexture(texture);
    // The texture may be part of a larger atlas, so its coordinates come from the texture instead
    // of being taken as 0 to 1.
    QSGGeometry::updateTexturedRectGeometry(m_textureNode->geometry(), rect,
                                            texture->normalizedTextureSubRect());
    m_textureNode->markDirty(QSGNode::DirtyMaterial | QSGNode::DirtyGeometry);
}
