// Every sound of the window, started all together, as the sound server lists its streams
// (`pactl list sink-inputs`): one stream carries them all, named after the application with its
// icon and id and the role music, and it stays the same stream, playing, with the volume the
// desktop's mixer gave it, across loop seams, a track change and a tone switch.
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "ambient/TimeVoice.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"
#include "screens/RadioHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Properties = QMap<QString, QString>;

// The properties of each stream the sound server plays.
QList<Properties> sinkInputs()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // A failed or hung pactl yields an empty list, the same as no streams: the first poll of the
    // test then tries again, while a look in the later loop fails on the count.
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return {};
    QList<Properties> inputs;
    // Takes the indented lines of the form name = "value": an indented media.name = "Orvane" is
    // stored as media.name with the value Orvane, without the quotes.
    static const QRegularExpression property(QStringLiteral(R"re(^\s+([\w.]+) = "(.*)"$)re"));
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("Sink Input #"))) {
            inputs.append(Properties());
            // The header is 12 characters long up to and including the "#", so what is left is the
            // stream's number, kept under the key "#".
            inputs.last().insert(QStringLiteral("#"), line.mid(12).trimmed());
            continue;
        }
        // These two are printed as "Corked: no", without the equals sign and quotes, so the
        // pattern below misses them. The extra 1 drops the colon.
        for (const QString &field : {QStringLiteral("Corked"), QStringLiteral("Volume")}) {
            if (!inputs.isEmpty() && line.trimmed().startsWith(field + u':'))
                inputs.last().insert(field, line.trimmed().mid(field.size() + 1).trimmed());
        }
        const QRegularExpressionMatch match = property.match(line);
        // Lines before the first header belong to no stream and have no map to go into.
        if (match.hasMatch() && !inputs.isEmpty())
            inputs.last().insert(match.captured(1), match.captured(2));
    }
    return inputs;
}

bool pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// The stream's own volume as pactl prints it, "front-left: 32768 /  50% / ..." in percent.
int volumePercent(const QString &volume)
{
    // Only the first percentage is read, so "front-left: 32768 /  50% / ..." gives 50 whatever the
    // other channels say. Text without one gives -1, which can't pass for a real volume.
    static const QRegularExpression percent(QStringLiteral(R"re(/\s*(\d+)%)re"));
    const QRegularExpressionMatch match = percent.match(volume);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class TestStreamNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here also skips the test function below.
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    }

    void oneStreamCarriesEverySound()
    {
        // The track's note lies at least 100 Hz from the 528 Hz tone switched on below; only its
        // id is used here.
        const std::optional<QPair<QString, double>> note = SiteControl::singleNoteTrack(528.0);
        QVERIFY(note);
        QTemporaryDir root;
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            root.filePath("catalog.json")));
        // Declared before the home, as the folder is, so that both outlive the object that was
        // given them.
        SystemEvents events;
        RadioHome home(root.path(), nullptr, &events);
        StreamingModel &music = *home.radio();
        const std::optional<QString> list = music.createList(QStringLiteral("試験"));
        QVERIFY(list);
        music.toggleTrack(note->first, *list);
        music.selectList(*list);
        // Everything is switched on before the toggle, so all the sounds start together.
        home.mix()->update([](EnvironmentPreferences &s) {
            s.rainEnabled = s.riverEnabled = s.frequencyEnabled = true;
            s.birdsEnabled = s.cricketsEnabled = true;
            s.frequencyID = QStringLiteral("528");
        });

        home.mix()->toggle();
        QList<Properties> inputs;
        // The comma expression takes a fresh listing on each try, and the listing that passes
        // stays in inputs for the checks below. The size is tested first because first() needs a
        // non-empty list.
        QTRY_VERIFY_WITH_TIMEOUT((inputs = sinkInputs(), inputs.size() == 1 &&
                                  inputs.first().value(QStringLiteral("Corked")) == "no"),
                                 20000);
        const Properties stream = inputs.first();
        QCOMPARE(stream.value(QStringLiteral("media.name")), QStringLiteral("Orvane"));
        QCOMPARE(stream.value(QStringLiteral("application.name")), QStringLiteral("Orvane"));
        QCOMPARE(stream.value(QStringLiteral("application.id")),
                 QStringLiteral("org.ebrinworks.Orvane"));
        QCOMPARE(stream.value(QStringLiteral("application.icon_name")),
                 QStringLiteral("org.ebrinworks.Orvane"));
        QCOMPARE(stream.value(QStringLiteral("media.role")), QStringLiteral("music"));
        // The number identifies the stream: a replacement with the same name would still carry
        // another one.
        const QString id = stream.value(QStringLiteral("#"));
        // Set once, before the loop, so a later look that reads anything but 50 shows that the
        // volume was lost.
        QVERIFY(pactl({QStringLiteral("set-sink-input-volume"), id, QStringLiteral("50%")}));

        // Rain and river start a new pass every 20-24 s, with a seam where two overlap.
        QElapsedTimer since;
        since.start();
        bool skipped = false;
        bool switched = false;
        int looks = 0;
        // 30 s outlasts the longest pass of 24 s, so at least one seam falls within the looks.
        while (since.elapsed() < 30000) {
            QTest::qWait(500);
            // The time is only checked about twice a second, so the flag makes the change happen
            // once, on the first pass after 5 s. The tone switch follows the same way after 10 s,
            // leaving several looks between the two.
            if (!skipped && since.elapsed() > 5000) {
                skipped = true;
                music.next();
            }
            if (!switched && since.elapsed() > 10000) {
                switched = true;
                home.mix()->update([](EnvironmentPreferences &s) {
                    s.frequencyID = QStringLiteral("639");
                });
            }
            inputs = sinkInputs();
            ++looks;
            // Comes before the calls to first(), since a failed comparison leaves the function and
            // so keeps them off an empty list.
            QCOMPARE(inputs.size(), 1);
            QCOMPARE(inputs.first().value(QStringLiteral("#")), id);
            QCOMPARE(inputs.first().value(QStringLiteral("Corked")), QStringLiteral("no"));
            QCOMPARE(volumePercent(inputs.first().value(QStringLiteral("Volume"))), 50);
        }
        qInfo("one stream #%s over %d looks in 30 s", qPrintable(id), looks);
        home.mix()->toggle();
    }

private:
    QTemporaryDir m_cacheHome;
};

QTEST_GUILESS_MAIN(TestStreamNames)
#include "tst_streamnames.moc"
