#pragma once

#include "scene/LakeEffectItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// Falling rain streaks and rings on the water; at most 24 frames a second.
class RainAtmosphere : public LakeEffectItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double intensity READ intensity WRITE setIntensity NOTIFY intensityChanged)

public:
    explicit RainAtmosphere(QQuickItem *parent = nullptr);
    double intensity() const { return m_intensity; }
    void setIntensity(double intensity);

Q_SIGNALS:
    void intensityChanged();

protected:
    void paintFrame(QPainter &painter, double time) override;

private:
    double m_intensity = 1.0;
};

// The moving band of river water along the bottom; at most 24 frames a second.
class RiverAtmosphere : public LakeEffectItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RiverAtmosphere(QQuickItem *parent = nullptr);

protected:
    void paintFrame(QPainter &painter, double time) override;
};

// Three rings breathing outward while a tone plays; at most 20 frames a second.
class RippleAtmosphere : public LakeEffectItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double red READ red WRITE setRed NOTIFY colorChanged)
    Q_PROPERTY(double green READ green WRITE setGreen NOTIFY colorChanged)
    Q_PROPERTY(double blue READ blue WRITE setBlue NOTIFY colorChanged)

public:
    explicit RippleAtmosphere(QQuickItem *parent = nullptr);
    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    void setRed(double value) { setComponent(m_red, value); }
    void setGreen(double value) { setComponent(m_green, value); }
    void setBlue(double value) { setComponent(m_blue, value); }

Q_SIGNALS:
    void colorChanged();

protected:
    void paintFrame(QPainter &painter, double time) override;

private:
    void setComponent(double &component, double value);
    double m_red = 0.16;
    double m_green = 0.36;
    double m_blue = 0.43;
};
