// Every sound of the window, started all together, as the sound server lists its streams
// (`pactl list sink-inputs`): each carries the application's name, icon and id, the role music,
// and the name of its sound.
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "ambient/TimeVoice.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"
#include "screens/RadioHome.h"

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
    // An empty list stands for any failure: pactl missing, slower than ten seconds or ending with
    // an error. The caller polls, so one failed run only costs it another try.
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return {};
    QList<Properties> inputs;
    // Matches the indented `key = "value"` lines. The value is greedy up to the last quote of the
    // line, so quotes inside it are kept.
    static const QRegularExpression property(QStringLiteral(R"re(^\s+([\w.]+) = "(.*)"$)re"));
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("Sink Input #")))
            inputs.append(Properties());
        const QRegularExpressionMatch match = property.match(line);
        // Matching lines before the first "Sink Input #" header belong to no stream and are
        // dropped; last() also needs a non-empty list.
        if (match.hasMatch() && !inputs.isEmpty())
            inputs.last().insert(match.captured(1), match.captured(2));
    }
    return inputs;
}

// Streams that share a name collapse into one entry, and a stream without media.name adds an empty
// string.
QSet<QString> mediaNames(const QList<Properties> &inputs)
{
    QSet<QString> names;
    for (const Properties &input : inputs)
        names.insert(input.value(QStringLiteral("media.name")));
    return names;
}

} // namespace

class TestStreamNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        // Both redirections come before the test builds its models, so that their files stay out
        // of the user's directories. The variable also reaches child processes.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    }

    void everyStreamIsNamed()
    {
        const std::optional<QPair<QString, double>> note = SiteControl::singleNoteTrack(528.0);
        QVERIFY(note);
        QTemporaryDir root;
        // The catalog has to be in the root before RadioHome is built on it. QFile::copy does not
        // overwrite, which is no obstacle in a fresh directory.
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            root.filePath("catalog.json")));
        // Declared before home, and so destroyed after it: home is given a pointer to events.
        SystemEvents events;
        RadioHome home(root.path(), nullptr, &events);
        StreamingModel &music = *home.radio();
        const std::optional<QString> list = music.createList(QStringLiteral("試験"));
        QVERIFY(list);
        // A list with one track, then selected, gives the radio something to play beside the
        // ambient sounds.
        music.toggleTrack(note->first, *list);
        music.selectList(*list);
        home.mix()->update([](EnvironmentPreferences &s) {
            s.rainEnabled = s.riverEnabled = s.frequencyEnabled = true;
            s.birdsEnabled = s.cricketsEnabled = true;
            s.frequencyID = QStringLiteral("528");
        });

        home.mix()->toggle();
        const QSet<QString> expected{QStringLiteral("音楽"), QStringLiteral("雨"),
                                     QStringLiteral("川"),   QStringLiteral("トーン"),
                                     QStringLiteral("鳥"),   QStringLiteral("虫")};
        QList<Properties> inputs;
        // The comma expression fetches a new list at each poll, and the loop below reads the last
        // one fetched. This contains() asks only that the six names are there; further names pass
        // here.
        QTRY_VERIFY2_WITH_TIMEOUT((inputs = sinkInputs(), mediaNames(inputs).contains(expected)),
                                  qPrintable(QStringList(mediaNames(inputs).values()).join(u',')),
                                  20000);
        for (const Properties &input : inputs) {
            const QString name = input.value(QStringLiteral("media.name"));
            // The other half of the comparison: no stream may carry a name outside the six. Two
            // streams with the same name would pass.
            QVERIFY2(expected.contains(name), qPrintable(name));
            QCOMPARE(input.value(QStringLiteral("application.name")), QStringLiteral("Orvane"));
            QCOMPARE(input.value(QStringLiteral("application.id")),
                     QStringLiteral("org.ebrinworks.Orvane"));
            QCOMPARE(input.value(QStringLiteral("application.icon_name")),
                     QStringLiteral("org.ebrinworks.Orvane"));
            QCOMPARE(input.value(QStringLiteral("media.role")), QStringLiteral("music"));
        }
        qInfo("%lld streams: %s", qint64(inputs.size()),
              qPrintable(QStringList(mediaNames(inputs).values()).join(u' ')));
        // The same call that started the sounds, made a second time to stop them before home is
        // destroyed.
        home.mix()->toggle();
    }

private:
    QTemporaryDir m_cacheHome;
};

QTEST_GUILESS_MAIN(TestStreamNames)
#include "tst_streamnames.moc"
