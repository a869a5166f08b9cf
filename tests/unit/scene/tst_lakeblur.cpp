// The blur behind every shadow and glow: spread, symmetry, conserved coverage, odd inputs.
#include "scene/LakeBlur.h"

#include <QTest>

#include <cmath>

namespace {

// Builds a coverage mask that is 255 inside the rectangle and 0 elsewhere. The rectangle must lie
// within the size, since nothing checks the writes. QRect's right() and bottom() are inclusive,
// hence <=, and an empty rectangle writes nothing.
QImage maskWith(QSize size, QRect filled)
{
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = filled.top(); y <= filled.bottom(); ++y)
        for (int x = filled.left(); x <= filled.right(); ++x)
            mask.scanLine(y)[x] = 255;
    return mask;
}

double total(const QImage &mask)
{
    double sum = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            sum += mask.constScanLine(y)[x];
    return sum;
}

// Variance of the coverage's distribution along x (or y), in pixels squared.
double variance(const QImage &mask, bool alongX)
{
    // Mean of the squares minus square of the mean, weighted by coverage: equal weights at 0 and 2
    // give 2 - 1 = 1. The mask needs some coverage, or sum is 0 and the result is NaN.
    double sum = 0, first = 0, second = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const double v = mask.constScanLine(y)[x];
            const double at = alongX ? x : y;
            sum += v;
            first += v * at;
            second += v * at * at;
        }
    const double mean = first / sum;
    return second / sum - mean * mean;
}

int largestDifference(const QImage &a, const QImage &b)
{
    // Loops over the size of a, so b must be at least as large.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
    return worst;
}

} // namespace

class TestLakeBlur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spreadsLikeAGaussian_data()
    {
        QTest::addColumn<QSize>("shape");
        QTest::addColumn<double>("radius");
        // Small radii take the exact kernel, larger ones three boxes.
        QTest::newRow("tiny square, radius 2") << QSize(3, 3) << 2.0;
        QTest::newRow("small square, radius 5") << QSize(3, 3) << 5.0;
        QTest::newRow("square, radius 8") << QSize(9, 9) << 8.0;
        QTest::newRow("button-like, radius 20") << QSize(60, 20) << 20.0;
        QTest::newRow("bar, radius 41") << QSize(80, 4) << 41.0;
    }

    // A centred shape spreads by sigma = radius / 2 each way (variances add under a blur; three
    // boxes of whole-pixel widths come within 9 % of it), keeps its mirror symmetry and its total
    // coverage, and falls off from the middle outward.
    void spreadsLikeAGaussian()
    {
        QFETCH(QSize, shape);
        QFETCH(double, radius);
        // Leaves room for the whole blur plus two pixels on each side. Nothing is then lost at the
        // border, which the coverage check and the zero at the row's start rely on.
        const int margin = LakeBlur::reach(radius) + 2;
        const QImage before =
            maskWith(shape + QSize(2 * margin, 2 * margin), QRect(QPoint(margin, margin), shape));
        QImage after = before;
        LakeBlur::blurAlpha(after, radius);

        QCOMPARE(after.size(), before.size());
        // One level of difference is allowed for rounding.
        QVERIFY(largestDifference(after, after.mirrored(true, false)) <= 1);
        QVERIFY(largestDifference(after, after.mirrored(false, true)) <= 1);
        // Rounding to 8 bits drops the faintest tail of a wide blur: under 1 %.
        QVERIFY2(std::abs(total(after) - total(before)) <= 0.015 * total(before),
                 qPrintable(QString::number(total(after) / total(before))));

        const double sigma = radius / 2;
        for (bool alongX : {true, false}) {
            // Subtracting the shape's own variance leaves what the blur added. A 9 pixel side has
            // (81 - 1) / 12 = 6.67; radius 8 has sigma 4 and should add about 16, giving some 22.7
            // afterwards.
            const double gained = variance(after, alongX) - variance(before, alongX);
            QVERIFY2(std::abs(gained / (sigma * sigma) - 1) < 0.1,
                     qPrintable(QStringLiteral("variance gained %1, sigma squared %2")
                                    .arg(gained)
                                    .arg(sigma * sigma)));
        }

        const int row = after.height() / 2;
        const uchar *line = after.constScanLine(row);
        // Only the right half is walked; the mirror checks above carry the result over to the
        // left.
        for (int x = after.width() / 2; x + 1 < after.width(); ++x)
            QVERIFY2(line[x + 1] <= line[x], qPrintable(QString::number(x)));
        QVERIFY(line[after.width() / 2] > 0);
        QCOMPARE(int(line[0]), 0);
    }

    void nothingToBlurLeavesTheMask_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -4.0;
        QTest::newRow("not a number") << std::nan("");
        // An infinite radius is treated like none at all: reach() must be 0 as well, so callers
        // add no margin for it.
        QTest::newRow("infinite") << double(INFINITY);
    }

    void nothingToBlurLeavesTheMask()
    {
        QFETCH(double, radius);
        QImage mask = maskWith(QSize(20, 12), QRect(3, 2, 7, 5));
        // A lone half-covered pixel outside the rectangle shows that intermediate levels survive
        // too, not just 0 and 255.
        mask.scanLine(10)[15] = 90;
        const QImage before = mask;
        LakeBlur::blurAlpha(mask, radius);
        QCOMPARE(mask, before);
        QCOMPARE(LakeBlur::reach(radius), 0);
    }

    void oddSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("radius");
        QTest::newRow("empty") << QSize(0, 0) << 10.0;
        QTest::newRow("one pixel, exact kernel") << QSize(1, 1) << 3.0;
        QTest::newRow("one pixel, boxes") << QSize(1, 1) << 30.0;
        QTest::newRow("one row") << QSize(37, 1) << 12.0;
        QTest::newRow("one column") << QSize(1, 37) << 12.0;
        QTest::newRow("odd and smaller than the blur") << QSize(5, 3) << 25.0;
    }

    // A mask smaller than the blur loses what spills past its border, never gains.
    void oddSizes()
    {
        QFETCH(QSize, size);
        QFETCH(double, radius);
        QImage mask = maskWith(size, QRect(QPoint(0, 0), size));
        // The mask is covered edge to edge, so any spreading must push coverage over the border
        // and lower the total.
        const double before = total(mask);
        LakeBlur::blurAlpha(mask, radius);
        QCOMPARE(mask.size(), size);
        // An empty mask has a total of 0, which cannot shrink, and a null image has no Alpha8
        // format to compare.
        if (size.isEmpty())
            return;
        QCOMPARE(mask.format(), QImage::Format_Alpha8);
        QVERIFY(total(mask) < before);
        QVERIFY(largestDifference(mask, mask.mirrored(true, true)) <= 1);
    }

    void otherFormatsBecomeCoverage()
    {
        QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Opaque black on transparent: only the alpha differs between the pixels, so the blurred
        // result must come from alpha and not from brightness.
        image.setPixel(4, 4, qRgba(0, 0, 0, 255));
        LakeBlur::blurAlpha(image, 2);
        QCOMPARE(image.format(), QImage::Format_Alpha8);
        QVERIFY(image.constScanLine(4)[4] > image.constScanLine(4)[5]);
        QVERIFY(image.constScanLine(4)[5] > 0);
    }

    void tintKeepsTheColourAndScalesItsAlpha()
    {
        QImage mask(2, 1, QImage::Format_Alpha8);
        mask.scanLine(0)[0] = 255;
        mask.scanLine(0)[1] = 102;
        const QImage shadow = LakeBlur::tint(mask, QColor(255, 128, 0, 128));
        QCOMPARE(shadow.format(), QImage::Format_ARGB32_Premultiplied);
        const QColor full = shadow.pixelColor(0, 0);
        const QColor faint = shadow.pixelColor(1, 0);
        QCOMPARE(full.alpha(), 128);
        // Mask level 102 is 0.4 of 255, and 0.4 * 128 = 51.2 is stored as 51.
        QCOMPARE(faint.alpha(), 51);
        QVERIFY(std::abs(full.red() - 255) <= 2 && std::abs(full.green() - 128) <= 2);
        QCOMPARE(full.blue(), 0);
        // Premultiplied channels hold no more levels than the alpha. At alpha 51 one level is
        // worth 255 / 51 = 5 once divided out, at alpha 128 only about 2, hence the wider
        // tolerance here.
        QVERIFY(std::abs(faint.red() - 255) <= 5 && std::abs(faint.green() - 128) <= 5);
    }
};

QTEST_GUILESS_MAIN(TestLakeBlur)
#include "tst_lakeblur.moc"
