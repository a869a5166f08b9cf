#pragma once

#include "scene/LakePalette.h"

#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The drawing of the 24-hour clock dial: ring, hour labels, hand and hub, in a 58 x 58 area with
// 00:00 at the bottom and 12:00 at the top, running clockwise. Input lives in LakeLightDial.qml.
class LakeDialFace : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY minuteChanged)
    Q_PROPERTY(LakePalette palette READ palette WRITE setPalette NOTIFY paletteChanged)

public:
    static constexpr QPointF center{29, 29};

    explicit LakeDialFace(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    int minute() const { return m_minute; }
    LakePalette palette() const { return m_palette; }
    void setMinute(int minute);
    void setPalette(const LakePalette &palette);

    // The minute a point points at; within 3 points of the centre the fallback.
    static int minute(QPointF at, QPointF centre, int fallback);
    Q_INVOKABLE int minuteAt(double x, double y, int fallback) const;
    // Only the inscribed circle takes the pointer.
    bool contains(const QPointF &point) const override;

    // Draws the dial into a 58 x 58 area at the painter's origin.
    static void paintDial(QPainter &p, int minute, const LakePalette &palette);

Q_SIGNALS:
    void minuteChanged();
    void paletteChanged();

private:
    int m_minute = 720;
    LakePalette m_palette;
};
