// The voices' GStreamer output, written to a file instead of the sound server: the buffer comes
// out interleaved, round and round without a gap, at the volume asked for, and from its first
// frame again after a release.
#include "media/LoopOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

constexpr int loopFrames = 1000;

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

        // Four passes and a bit: every frame in order, the first one again right after the last.
        const QVector<float> samples = heard(path, 4 * loopFrames + 100);
        output->stop();
        QVERIFY(!output->isRunning());
        QVERIFY(!output->isPlaying());
        QVERIFY(samples.size() >= 2 * (4 * loopFrames + 100));
        for (qsizetype j = 0; j < samples.size() / 2; ++j) {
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
        const QVector<float> again = heard(path, 10);
        output->stop();
        QVERIFY(again.size() >= 20);
        QCOMPARE(again[0], loop->channels[0][0]);
        QCOMPARE(again[19], loop->channels[1][9]);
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
