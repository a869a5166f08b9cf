// Building a time voice's loop from a recording: how much is folded, the equal-power blend of
// the head into the tail, and the files that give no loop or cannot be read.
#include "WavFixture.h"

#include "ambient/TimeVoiceLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {
// A ramp per channel, so every frame says where in the file it came from.
double ramp(long frame, int channel)
{
    return channel == 0 ? double(frame + 1) : -0.5 * double(frame + 1);
}
} // namespace

class TestTimeVoiceLoop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString file(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void overlapIsCappedAtAQuarterOfTheFile()
    {
        // 2 s at 1000 Hz asked for a 2.5 s seam: the seam is 0.5 s (500 frames).
        const QString path = file("two-seconds.wav");
        QVERIFY(writeWav(path, 1000, 2, 2000, ramp));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, 2.5);
        QVERIFY(loop);
        QCOMPARE(loop->sampleRate, 1000);
        QCOMPARE(loop->channelCount(), 2);
        QCOMPARE(loop->frameLength(), 1500);

        // Untouched before the seam: the file from frame 500 on.
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(loop->channels[c][0], float(ramp(500, c)));
            QCOMPARE(loop->channels[c][999], float(ramp(1499, c)));
        }
    }

    void headIsBlendedIntoTheTail_data()
    {
        QTest::addColumn<int>("i");
        // n = 500 seam frames; at i the head's frame i meets the file's frame 1500 + i.
        QTest::newRow("first seam frame: all tail") << 0;
        QTest::newRow("inside") << 100;
        QTest::newRow("middle") << 250;
        QTest::newRow("last seam frame: all head") << 499;
    }
    void headIsBlendedIntoTheTail()
    {
        QFETCH(int, i);
        const QString path = file("blend.wav");
        QVERIFY(writeWav(path, 1000, 2, 2000, ramp));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, 2.5);
        QVERIFY(loop);

        const double t = double(i) / 499.0;
        const double fadeIn = std::sin(t * std::numbers::pi / 2);
        const double fadeOut = std::cos(t * std::numbers::pi / 2);
        // Equal power: the two gains always share the level between them.
        QVERIFY(std::abs(fadeIn * fadeIn + fadeOut * fadeOut - 1.0) < 1e-12);
        for (int c = 0; c < 2; ++c) {
            const double expected = ramp(i, c) * fadeIn + ramp(1500 + i, c) * fadeOut;
            QVERIFY2(std::abs(loop->channels[c][1000 + i] - expected) < 1e-5 * std::abs(expected),
                     qPrintable(QString("channel %1: %2 vs %3")
                                    .arg(c)
                                    .arg(loop->channels[c][1000 + i])
                                    .arg(expected)));
        }
    }

    void loopEndFlowsIntoItsStart()
    {
        // The last frame of the loop is the file frame just before the loop's first frame, so
        // playing it round and round continues the recording without a jump.
        const QString path = file("seam.wav");
        QVERIFY(writeWav(path, 1000, 1, 2000, ramp));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, 2.5);
        QVERIFY(loop);
        const std::vector<float> &samples = loop->channels[0];
        QCOMPARE(samples.front(), 501.0f);
        QVERIFY(std::abs(samples.back() - 500.0f) < 1e-3);
    }

    void shortOverlapFoldsOnlyThat()
    {
        const QString path = file("short-overlap.wav");
        QVERIFY(writeWav(path, 1000, 1, 2000, ramp));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, 0.1);
        QVERIFY(loop);
        QCOMPARE(loop->frameLength(), 1900);
        QCOMPARE(loop->channels[0][0], 101.0f);
    }

    void noLoopFromTooLittle_data()
    {
        QTest::addColumn<long>("frames");
        QTest::addColumn<double>("overlap");
        QTest::addColumn<bool>("loops");
        QTest::newRow("4 frames") << 4L << 2.5 << false;
        QTest::newRow("7 frames: a one-frame seam") << 7L << 2.5 << false;
        QTest::newRow("8 frames: a two-frame seam") << 8L << 2.5 << true;
        QTest::newRow("overlap of one frame") << 2000L << 0.001 << false;
        QTest::newRow("overlap of two frames") << 2000L << 0.002 << true;
        QTest::newRow("no overlap") << 2000L << 0.0 << false;
        QTest::newRow("overlap not a number") << 2000L << std::nan("") << false;
    }
    void noLoopFromTooLittle()
    {
        QFETCH(long, frames);
        QFETCH(double, overlap);
        QFETCH(bool, loops);
        const QString path = file(QStringLiteral("small-%1.wav").arg(frames));
        QVERIFY(writeWav(path, 1000, 1, frames, ramp));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, overlap);
        QCOMPARE(loop.has_value(), loops);
        if (loops)
            QCOMPARE(loop->frameLength(), frames - 2);
    }

    void integerSamplesReadAsFloat()
    {
        const QString path = file("pcm16.wav");
        QVERIFY(writeWav(
            path, 8000, 2, 800, [](long, int c) { return c == 0 ? 0.5 : -0.25; }, false));
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, 0.01);
        QVERIFY(loop);
        QCOMPARE(loop->frameLength(), 720);
        QCOMPARE(loop->channels[0][0], 0.5f);
        QCOMPARE(loop->channels[1][0], -0.25f);
    }

    void unreadableFilesThrow_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not audio") << QByteArray("birdsong, honestly");
    }
    void unreadableFilesThrow()
    {
        QFETCH(QByteArray, content);
        const QString path = file(QStringLiteral("bad-%1.wav").arg(content.size()));
        if (!content.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        QVERIFY_THROWS_EXCEPTION(TimeVoiceLoop::ReadError, TimeVoiceLoop::read(path, 2.5));
    }
};

QTEST_GUILESS_MAIN(TestTimeVoiceLoop)
#include "tst_timevoiceloop.moc"
