#pragma once

#include "scene/LakeImageItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqmlregistration.h>

// The brand mark: the two-coloured word over piano keys, the faded ending, golden dots and a
// butterfly, drawn in design units of a 426 x 176 box (baseline 122 units from the top). With a
// glow the mark carries three blurred halos that reach well past its box.
class OrvaneMark : public LakeImageItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double markHeight READ markHeight WRITE setMarkHeight NOTIFY markHeightChanged)
    Q_PROPERTY(bool showsEnt READ showsEnt WRITE setShowsEnt NOTIFY showsEntChanged)
    Q_PROPERTY(double glow READ glow WRITE setGlow NOTIFY glowChanged)

public:
    static constexpr double designWidth = 426;
    static constexpr double designHeight = 176;

    explicit OrvaneMark(QQuickItem *parent = nullptr);

    double markHeight() const { return m_height; }
    bool showsEnt() const { return m_showsEnt; }
    double glow() const { return m_glow; }
    void setMarkHeight(double height);
    void setShowsEnt(bool shows);
    void setGlow(double glow);

    static double widthFor(double height) { return designWidth * height / designHeight; }
    // Outline letterforms, baseline y = 0, built once.
    static const QPainterPath &word();
    static const QPainterPath &ent();
    // The mark in design units, origin at the top-left of the design box.
    static void paintMark(QPainter &p, bool showsEnt);
    // The mark fitted into `size` points at `dpr`, with its glow beneath; `bounds` says where the
    // image lies relative to the box, in points.
    static QImage render(QSizeF size, double dpr, bool showsEnt, double glow, QRectF &bounds);

Q_SIGNALS:
    void markHeightChanged();
    void showsEntChanged();
    void glowChanged();

protected:
    QImage makeImage(double dpr, QRectF &bounds) override;

private:
    double m_height = 52;
    bool m_showsEnt = true;
    double m_glow = 0;
};
