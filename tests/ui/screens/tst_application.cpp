// The application's window end to end: the play button pressed through the interface starts the
// music, the rain and the tone for real (proven from the null sink's recording, each by where its
// sound lies), and "すべて停止" brings silence.
#include "AudioAnalysis.h"
#include "ScreenHarness.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"

#include <QFile>
#include <QtTest>

namespace {

constexpr int windowMs = 100;

double peakDb(const QVector<double> &levels, double from, double to)
{
    double peak = AudioAnalysis::silenceDb;
    for (qsizetype w = qsizetype(from * 1000 / windowMs); w < std::min<qsizetype>(levels.size(), qsizetype(to * 1000 / windowMs)); ++w)
        peak = std::max(peak, levels[w]);
    return peak;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    void playAndStopThroughTheWindow()
    {
        // The radio plays a list holding one single-note test track, so its note can be found.
        const auto note = SiteControl::singleNoteTrack(528.0);
        QVERIFY2(note, "no single-note test track in the site's manifest");
        ScreenHarness screen;
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            screen.data.filePath("catalog.json")));
        QVERIFY(screen.open());
        StreamingModel *radio = screen.home->radio();
        const std::optional<QString> list = radio->createList(QStringLiteral("試験"));
        QVERIFY(list);
        radio->toggleTrack(note->first, *list);
        radio->selectList(*list);

        // Rain and the 528 Hz tone on, the river off, all through the panel.
        QVERIFY(screen.click(QStringLiteral("environmentButton")));
        QTRY_VERIFY(screen.item(QStringLiteral("environmentPanel"))->isVisible());
        QVERIFY(screen.click(QStringLiteral("riverRowToggle")));
        const QVariantMap settings = screen.home->environment();
        QVERIFY(settings["rainEnabled"].toBool() && !settings["riverEnabled"].toBool());
        QVERIFY(settings["frequencyEnabled"].toBool());
        QCOMPARE(settings["frequencyID"].toString(), QStringLiteral("528"));
        screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!screen.item(QStringLiteral("environmentPanel"))->isVisible());

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(screen.item(QStringLiteral("playButton"))->isEnabled(), 20000);
        const double pressed = recorder.secondsSoFar();
        QVERIFY(screen.click(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(radio->isPlaying() && screen.home->rain()->running()
                                     && screen.home->statusLine() == QStringLiteral("再生中"),
                                 30000);
        QCOMPARE(screen.home->currentID(), note->first);
        QTest::qWait(3000);
        const double stopping = recorder.secondsSoFar();
        QCOMPARE(screen.item(QStringLiteral("playButton"))->property("text").toString(),
                 QStringLiteral("すべて停止"));
        QVERIFY(screen.click(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!radio->running() && !screen.home->rain()->running(), 5000);
        QTest::qWait(2000);
        const double end = recorder.secondsSoFar();
        const AudioAnalysis heard(recorder.stop());

        struct Source
        {
            const char *name;
            QVector<double> levels;
        };
        const Source sources[] = {
            {"music", heard.toneLevelDb(note->second, windowMs)},
            {"tone", heard.toneLevelDb(528.0, windowMs)},
            {"rain", heard.bandLevelDb(6000, 9000, windowMs)},
        };
        // After the half-second fade and the sound server's lag, every source is gone.
        const double quietFrom = stopping + 1.2;
        for (const Source &source : sources) {
            const double playing = peakDb(source.levels, pressed, stopping);
            const double after = peakDb(source.levels, quietFrom, end);
            qInfo("%s: %.1f dB while playing, %.1f dB after stop all", source.name, playing, after);
            QVERIFY2(playing > -70.0, source.name);
            QVERIFY2(playing - after > 30.0, source.name);
        }
        const double river = peakDb(heard.bandLevelDb(30, 90, windowMs), pressed, stopping);
        qInfo("river band while playing: %.1f dB", river);
        // The river was switched off in the panel: its rumble is absent.
        QVERIFY2(river < -65.0, "the river played although switched off");
        QVERIFY2(heard.loudnessDb(quietFrom, end) < -60.0, "not silent after stop all");
    }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
