// The voices' GStreamer output, written to a file instead of the sound server: the buffer comes
// out interleaved, round and round without a gap, at the volume asked for, and from its first
// frame again after a release. The first 20 ms rise from silence to that volume.
#include "media/LoopOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

namespace {

constexpr int loopFrames = 1000;
// The first sound's rise from silence: 20 ms at the loop's 8 kHz.
constexpr int riseFrames = 160;

std::shared_ptr<const PcmBuffer> numberedLoop()
{
    auto buffer = std::make_shared<PcmBuffer>();
    buffer->sampleRate = 8000;
    buffer->channels.assign(2, std::vector<float>(loopFrames));
    for (int k = 0; k < loopFrames; ++k) {
        buffer->channels[0][size_t(k)] = float(k + 1) / 2000.0f;
        buffer->channels[1][size_t(k)] = -float(k + 1) / 4000.0f;
    }
    return buffer;
}

QVector<float> readFloats(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QVector<float> values(bytes.size() / qsizetype(sizeof(float)));
    std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * sizeof(float));
    return values;
}

} // namespace

class TestLoopOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString sinkTo(const QString &path) const
    {
        return QStringLiteral("audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! "
                              "filesink sync=true location=\"%1\"")
            .arg(path);
    }

    // Frames written so far, interleaved, once at least `frames` have come out.
    QVector<float> heard(const QString &path, int frames)
    {
        const qint64 bytes = qint64(frames) * 2 * qint64(sizeof(float));
        if (!QTest::qWaitFor([&] { return QFileInfo(path).size() >= bytes; }, 15000))
            return {};
        return readFloats(path);
    }

private Q_SLOTS:
    void playsTheBufferRoundAndRound()
    {
        const QString path = m_dir.filePath("out.f32");
        auto output = defaultLoopOutputFactory(sinkTo(path))();
        const auto loop = numberedLoop();
        output->setBuffer(loop);
        QVERIFY(output->start());
        QVERIFY(output->isRunning());
        QVERIFY(!output->isPlaying());
        output->setVolume(0.5f);
        output->play();
        QVERIFY(output->isPlaying());

        // Four passes and a bit: every frame in order, the first one again right after the last;
        // the first frames rise steadily from silence to the volume.
        const QVector<float> samples = heard(path, 4 * loopFrames + 100);
        output->stop();
        QVERIFY(!output->isRunning());
        QVERIFY(!output->isPlaying());
        QVERIFY(samples.size() >= 2 * (4 * loopFrames + 100));
        double risen = 0.0;
        for (qsizetype j = 0; j < riseFrames; ++j) {
            const double gain = samples[2 * j] / loop->channels[0][size_t(j)];
            const double right = samples[2 * j + 1] / loop->channels[1][size_t(j)];
            if (gain < risen - 1e-6 || gain > 0.5 + 1e-6 || std::abs(gain - right) > 1e-4)
                QFAIL(qPrintable(QString("rise at frame %1: gain %2 after %3").arg(j).arg(gain).arg(risen)));
            risen = gain;
        }
        QVERIFY2(risen > 0.45, qPrintable(QString::number(risen)));
        for (qsizetype j = riseFrames; j < samples.size() / 2; ++j) {
            const size_t k = size_t(j % loopFrames);
            if (samples[2 * j] != 0.5f * loop->channels[0][k] ||
                samples[2 * j + 1] != 0.5f * loop->channels[1][k]) {
                QFAIL(qPrintable(QString("frame %1: %2, %3")
                                     .arg(j)
                                     .arg(samples[2 * j])
                                     .arg(samples[2 * j + 1])));
            }
        }

        // Released and started again: from the first frame, at the volume last set.
        output->setVolume(1.0f);
        QVERIFY(output->start());
        output->play();
        const QVector<float> again = heard(path, riseFrames + 10);
        output->stop();
        QVERIFY(again.size() >= 2 * (riseFrames + 10));
        QCOMPARE(again[0], 0.0f);
        QCOMPARE(again[2 * riseFrames], loop->channels[0][riseFrames]);
        QCOMPARE(again[2 * (riseFrames + 9) + 1], loop->channels[1][riseFrames + 9]);
    }

    void outputThatCannotOpenDoesNotStart()
    {
        auto output = defaultLoopOutputFactory(QStringLiteral("no_such_element_here"))();
        output->setBuffer(numberedLoop());
        QVERIFY(!output->start());
        QVERIFY(!output->isRunning());
        output->play();
        QVERIFY(!output->isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestLoopOutput)
#include "tst_loopoutput.moc"
