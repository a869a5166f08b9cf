#pragma once

#include <QColor>
#include <QImage>

// Soft shadows and glows: a Gaussian blur of a coverage mask.
//
// Blur strength is given as a radius, in pixels: the Gaussian's standard deviation is half the
// radius (sigma = radius / 2), so a shadow fades out about 1.5 radii past the shape's edge.
namespace LakeBlur {

double sigma(double radius);

// How many pixels a blur of `radius` visibly reaches past an edge (three sigmas, rounded up): the
// margin a mask needs so that nothing is lost at its border.
int reach(double radius);

// Blurs an 8-bit coverage mask (Format_Alpha8) in place; what lies beyond the image counts as
// empty. A radius of 0 or less, or one that is not a finite number, leaves the mask unchanged;
// another format is converted to Format_Alpha8 first.
void blurAlpha(QImage &mask, double radius);

// `color`, with its own alpha, wherever `mask` (Format_Alpha8) covers: a premultiplied image.
QImage tint(const QImage &mask, const QColor &color);

} // namespace LakeBlur
