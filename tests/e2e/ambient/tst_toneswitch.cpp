// A tone switch played for real from the stand-in site through GStreamer into the sandbox's null
// sink: the two frequencies are never heard together, and the old one is gone quickly.
#include "AudioAnalysis.h"
#include "SinkRecorder.h"

#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"

#include <QtTest>

namespace {

constexpr double oldHz = 396.0;
constexpr double newHz = 528.0;
constexpr double presentDb = -40.0;
// Where the recording's clock may differ from what was heard: the sound server's buffer and the
// recorder's file lagging behind.
constexpr double allowance = 0.4;
// A change of gain is made on the samples before the sound server's buffer and the output's
// queue, and heard that much later.
constexpr double heardLater = 0.3;

} // namespace

class TestToneSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
    }

    void switchNeverMixesTwoTones()
    {
        SystemEvents events;
        ExclusiveFrequencyModel tone(nullptr, &events);
        // Full volume, so that both tones stand well above the presence threshold.
        tone.setVolume(1.0f);

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QVERIFY(tone.select(QStringLiteral("396"), ExclusiveFrequencyModel::toneURL(396)));
        QTRY_VERIFY_WITH_TIMEOUT(tone.isPlaying(), 15000);
        // Past the file's own two-second rise.
        QTest::qWait(3000);
        const double requested = recorder.secondsSoFar();
        QVERIFY(tone.select(QStringLiteral("528"), ExclusiveFrequencyModel::toneURL(528)));
        QTRY_VERIFY_WITH_TIMEOUT(tone.running() && tone.isPlaying(), 15000);
        QCOMPARE(tone.selectedID(), std::optional<QString>(QStringLiteral("528")));
        QTest::qWait(3000);
        tone.stop();
        const AudioAnalysis heard(recorder.stop());

        const double oldLevel = heard.toneLevelDb(oldHz, requested - 1.0, requested - 0.1);
        const double newLevel = heard.toneLevelDb(newHz, heard.seconds() - 2.0, heard.seconds());
        qInfo("396 Hz before the switch %.1f dB, 528 Hz at the end %.1f dB", oldLevel, newLevel);
        QVERIFY(oldLevel > presentDb + 10.0);

        // At no moment both at once.
        const int windowMs = 50;
        const QVector<QVector<bool>> present = heard.presence({oldHz, newHz}, presentDb, windowMs);
        double firstNew = -1.0;
        for (qsizetype w = 0; w < present.size(); ++w) {
            QVERIFY2(!(present[w][0] && present[w][1]),
                     qPrintable(QStringLiteral("both tones at %1 s").arg(w * windowMs / 1000.0)));
            if (firstNew < 0.0 && present[w][1])
                firstNew = w * windowMs / 1000.0;
        }
        QVERIFY2(firstNew > requested, "528 Hz never heard after the switch");

        // The old tone fades out within about 0.3 s of the request, heard a moment later (fine
        // windows, before the new tone could leak into them), and is gone for good (the coarse
        // windows above).
        const int fineMs = 10;
        const QVector<double> old = heard.toneLevelDb(oldHz, fineMs);
        double gone = -1.0;
        for (qsizetype w = qsizetype(requested * 1000.0 / fineMs); w < old.size(); ++w) {
            if (old[w] < presentDb) {
                gone = w * fineMs / 1000.0;
                break;
            }
        }
        QVERIFY(gone > requested);
        for (qsizetype w = qsizetype((gone + 0.1) * 1000.0 / windowMs); w < present.size(); ++w)
            QVERIFY2(!present[w][0],
                     qPrintable(QStringLiteral("396 Hz back at %1 s").arg(w * 0.05)));
        qInfo("396 Hz gone %.3f s after the request; 528 Hz heard %.3f s after it",
              gone - requested, firstNew - requested);
        QVERIFY2(gone - requested <= 0.3 + heardLater + allowance,
                 qPrintable(QString::number(gone - requested)));
    }
};

QTEST_GUILESS_MAIN(TestToneSwitch)
#include "tst_toneswitch.moc"
