#pragma once

#include <QSGMaterial>

class QSGTexture;

// Samples a premultiplied texture and blends it with One / OneMinusSrcColor: the screen blend
// on the GPU renderers. The material owns its texture.
class LakeScreenMaterial : public QSGMaterial
{
public:
    LakeScreenMaterial();
    ~LakeScreenMaterial() override;

    QSGTexture *texture() const { return m_texture; }
    void setTexture(QSGTexture *texture);

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode renderMode) const override;
    int compare(const QSGMaterial *other) const override;

private:
    QSGTexture *m_texture = nullptr;
};
