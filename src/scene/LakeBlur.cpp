#include "scene/LakeBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Below this sigma three boxes of whole-pixel widths follow the curve poorly (a 1-pixel radius
// would come out as no blur at all); the exact kernel is short there anyway.
constexpr double boxSigma = 4;

// Widths of three odd boxes whose combined variance comes closest to sigma squared (the variance
// of a box of width w is (w*w - 1) / 12, and variances add).
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int narrow = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[i] = i < narrow ? lower : upper;
    return widths;
}

// Coverage in 1/256 steps of a byte level (at most 255 * 256). Whole numbers keep the running
// sums exact, so a symmetric shape stays exactly symmetric; they also keep the loops off the
// vector registers, which the painter's wide instructions can leave slow for scalar float code.
using Level = std::uint32_t;
constexpr int levelBits = 8;

// The blur along one line of levels; rows and columns each go through it once. Nothing lies
// beyond the line's ends.
class LineBlur
{
public:
    LineBlur(double sigma, int longest)
    {
        if (sigma >= boxSigma) {
            for (int width : boxWidths(sigma))
                m_boxes.push_back(width / 2);
            m_pad = m_boxes.back() + 1;
        } else {
            const int half = std::max(1, int(std::ceil(3 * sigma)));
            std::vector<double> curve;
            double total = 0;
            for (int i = -half; i <= half; ++i) {
                curve.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
                total += curve.back();
            }
            // Weights out of 65536; the middle one takes the rounding so that nothing is lost.
            std::int64_t sum = 0;
            for (double v : curve) {
                m_kernel.push_back(std::uint32_t(std::lround(v / total * kernelOne)));
                sum += m_kernel.back();
            }
            m_kernel[std::size_t(half)] += std::uint32_t(kernelOne - sum);
            m_pad = half;
        }
        // Zeros either side of the line spare the inner loops every test for its ends.
        m_padded.assign(std::size_t(longest + 2 * m_pad), 0);
    }

    void operator()(Level *line, int n)
    {
        Level *p = m_padded.data() + m_pad;
        if (m_kernel.empty()) {
            for (int half : m_boxes)
                box(line, p, n, half);
            return;
        }
        std::copy(line, line + n, p);
        std::fill(p + n, p + n + m_pad, 0);
        const int half = m_pad;
        const std::uint32_t *k = m_kernel.data() + half;
        for (int x = 0; x < n; ++x) {
            std::uint64_t sum = 0;
            for (int j = -half; j <= half; ++j)
                sum += std::uint64_t(k[j]) * p[x + j];
            line[x] = Level((sum + kernelOne / 2) / kernelOne);
        }
    }

private:
    static constexpr std::int64_t kernelOne = 1 << 16;

    // Box of width 2 * half + 1 as a running sum; dividing by the width is a multiplication by
    // its reciprocal in 32.32 fixed point, exact after rounding for sums this small.
    static void box(Level *line, Level *p, int n, int half)
    {
        std::copy(line, line + n, p);
        std::fill(p + n, p + n + half, 0);
        const std::uint64_t width = std::uint64_t(2 * half + 1);
        const std::uint64_t reciprocal = ((std::uint64_t(1) << 32) + width / 2) / width;
        std::uint64_t sum = 0;
        for (int j = -half - 1; j < half; ++j)
            sum += p[j];
        for (int x = 0; x < n; ++x) {
            sum = sum + p[x + half] - p[x - half - 1];
            line[x] = Level((sum * reciprocal + (std::uint64_t(1) << 31)) >> 32);
        }
    }

    std::vector<int> m_boxes;
    std::vector<std::uint32_t> m_kernel;
    std::vector<Level> m_padded;
    int m_pad = 0;
};

} // namespace

double LakeBlur::sigma(double radius)
{
    return radius / 2;
}

int LakeBlur::reach(double radius)
{
    if (!(radius > 0) || !std::isfinite(radius))
        return 0;
    return int(std::ceil(3 * sigma(radius)));
}

void LakeBlur::blurAlpha(QImage &mask, double radius)
{
    if (mask.isNull() || !(radius > 0) || !std::isfinite(radius))
        return;
    if (mask.format() != QImage::Format_Alpha8)
        mask = mask.convertToFormat(QImage::Format_Alpha8);

    const int w = mask.width();
    const int h = mask.height();
    LineBlur blur(sigma(radius), std::max(w, h));
    // Rows first into one plane, then each column back into the mask. The plane is kept for the
    // next blur: fresh memory costs more in page faults than the blur itself.
    static thread_local std::vector<std::uint16_t> plane;
    static thread_local std::vector<Level> line;
    plane.resize(std::max(plane.size(), std::size_t(w) * std::size_t(h)));
    line.resize(std::max({line.size(), std::size_t(w), std::size_t(h)}));
    for (int y = 0; y < h; ++y) {
        const uchar *source = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            line[std::size_t(x)] = Level(source[x]) << levelBits;
        blur(line.data(), w);
        std::copy(line.begin(), line.begin() + w, plane.begin() + std::ptrdiff_t(y) * w);
    }
    const qsizetype stride = mask.bytesPerLine();
    uchar *bits = mask.bits();
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[std::size_t(y)] = plane[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        blur(line.data(), h);
        for (int y = 0; y < h; ++y)
            bits[y * stride + x] = uchar(
                std::min<Level>(255, (line[std::size_t(y)] + (1 << (levelBits - 1))) >> levelBits));
    }
}

QImage LakeBlur::tint(const QImage &mask, const QColor &color)
{
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const QRgb rgba = color.rgba();
    std::array<QRgb, 256> shade{};
    for (int c = 0; c < 256; ++c)
        shade[std::size_t(c)] = qPremultiply(
            qRgba(qRed(rgba), qGreen(rgba), qBlue(rgba), (c * qAlpha(rgba) + 127) / 255));
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *coverage = mask.constScanLine(y);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            line[x] = shade[coverage[x]];
    }
    return out;
}
