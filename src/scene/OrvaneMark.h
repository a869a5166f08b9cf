#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The brand mark: the two-coloured word over piano keys, the faded ending, golden dots and a
// butterfly, drawn in design units of a 426 x 176 box (baseline 122 units from the top).
class OrvaneMark : public QQuickPaintedItem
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
    void paint(QPainter *painter) override;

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
    static void paintMark(QPainter &p, bool showsEnt, double glow);

Q_SIGNALS:
    void markHeightChanged();
    void showsEntChanged();
    void glowChanged();

private:
    double m_height = 52;
    bool m_showsEnt = true;
    double m_glow = 0;
};
