/*
 * Draws a textured node on the GPU renderers so that its colour adds to what lies beneath. The
 * material holds the texture and creates the shader; the shader loads matrix and opacity into the
 * uniform buffer, binds the texture and sets the blend factors. The shader keeps no state of its
 * own, so the texture reaches it through the material passed in.
 */
#include "scene/LakeScreenMaterial.h"

#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>

namespace {

class ScreenShader : public QSGMaterialShader
{
public:
    ScreenShader()
    {
        setShaderFileName(VertexStage,
                          QStringLiteral(":/orvane/scene/shaders/screenblend.vert.qsb"));
        setShaderFileName(FragmentStage,
                          QStringLiteral(":/orvane/scene/shaders/screenblend.frag.qsb"));
        // Without this flag the scene graph does not call updateGraphicsPipelineState(), and the
        // default blend would stay in force.
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            // The uniform block begins with the matrix, 16 floats of 4 bytes = 64, so the opacity
            // follows at byte 64. The shaders' block has to keep this layout.
            std::memcpy(buffer->data(), matrix.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, 4);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture,
                            QSGMaterial *newMaterial, QSGMaterial *) override
    {
        if (binding != 1)
            return;
        QSGTexture *source = static_cast<LakeScreenMaterial *>(newMaterial)->texture();
        // Queues any pending upload in this frame's batch, ahead of the draw that samples the
        // texture.
        if (source)
            source->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = source;
    }

    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *ps, QSGMaterial *,
                                     QSGMaterial *) override
    {
        // With premultiplied colour S: S × 1 + D × (1 − S), per channel.
        ps->blendEnable = true;
        ps->srcColor = GraphicsPipelineState::One;
        ps->dstColor = GraphicsPipelineState::OneMinusSrcColor;
        return true;
    }
};

} // namespace

LakeScreenMaterial::LakeScreenMaterial()
{
    setFlag(Blending);
}

LakeScreenMaterial::~LakeScreenMaterial()
{
    delete m_texture;
}

void LakeScreenMaterial::setTexture(QSGTexture *texture)
{
    // Setting the current texture again must not delete it.
    if (texture == m_texture)
        return;
    delete m_texture;
    m_texture = texture;
}

QSGMaterialType *LakeScreenMaterial::type() const
{
    // The renderer tells materials apart by this address, so all instances must return the same
    // one.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *LakeScreenMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new ScreenShader;
}

int LakeScreenMaterial::compare(const QSGMaterial *other) const
{
    const auto *that = static_cast<const LakeScreenMaterial *>(other);
    // Equal keys let nodes be batched; no texture counts as 0. The keys are compared, not
    // subtracted, because a qint64 difference may not fit an int.
    const qint64 a = m_texture ? m_texture->comparisonKey() : 0;
    const qint64 b = that->m_texture ? that->m_texture->comparisonKey() : 0;
    return a == b ? 0 : (a < b ? -1 : 1);
}
