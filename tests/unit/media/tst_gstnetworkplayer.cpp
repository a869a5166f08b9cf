// The GStreamer player on real pipelines with small generated files and a clocked fake output:
// the state machine (ready, playing, end, seek, failure, release) without a sound server.
#include "media/GstNetworkPlayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Status = NetworkPlayer::Status;
using Control = NetworkPlayer::TimeControlStatus;

// A 16-bit mono WAV of a sine tone.
QByteArray sineWav(double seconds, double frequency = 440.0, int rate = 22050)
{
    // The product is cut to whole frames: 1.5 s at 22050 Hz gives 33075 frames, so 66150 bytes of
    // samples.
    const int frames = int(seconds * rate);
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        // A peak of 12000 stays well inside the 16-bit range, so the rounded value always fits in
        // qint16.
        const auto sample =
            qint16(std::lround(12000.0 * std::sin(2 * M_PI * frequency * i / rate)));
        qToLittleEndian(sample, pcm.data() + 2 * i);
    }
    QByteArray wav;
    // The length is passed to append because these fields contain zero bytes, and an append of a
    // plain C string would stop at the first one.
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size counts what follows this field: 36 bytes of remaining header plus the samples,
    // 66186 for the 1.5 s tone.
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: one channel of two-byte samples, so 44100 at the default rate. It must
    // agree with the frame size of 2 written next.
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    return wav;
}

// With sync=true the fake sink holds each buffer until its time on the clock, so positions advance
// in real time. Without it the tone would rush through and no test could catch it halfway.
std::unique_ptr<GstNetworkPlayer> makePlayer(const QUrl &url)
{
    GstNetworkPlayer::Options options;
    options.forwardBufferSeconds = 4.0;
    options.audioSink = QStringLiteral("fakesink sync=true");
    return std::make_unique<GstNetworkPlayer>(url, options);
}

} // namespace

class TestGstNetworkPlayer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Written once in initTestCase and only read afterwards, so the tests do not depend on each
    // other's order.
    QUrl m_tone; // 1.5 s

    // A short write counts as a failure too, and qFatal ends the whole run. The file is closed
    // when the function returns, so the caller gets the address of a complete file.
    QUrl writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return QUrl::fromLocalFile(file.fileName());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(GstNetworkPlayer::ensureInitialized());
        m_tone = writeFile(QStringLiteral("tone.wav"), sineWav(1.5));
    }

    void playsToItsEndOnce()
    {
        auto player = makePlayer(m_tone);
        QSignalSpy ended(player.get(), &NetworkPlayer::playedToEnd);
        QSignalSpy failed(player.get(), &NetworkPlayer::failedToEnd);
        // These checks describe a player whose event loop has not turned yet, so they must stand
        // before the first waiting macro.
        QCOMPARE(player->status(), Status::Undecided);
        QVERIFY(player->hasItem());
        // NaN means the duration is not known yet. It equals nothing, itself included, hence isnan
        // instead of a comparison.
        QVERIFY(std::isnan(player->duration()));
        QCOMPARE(player->currentTime(), 0.0); // a new item stands at its start

        QTRY_COMPARE_WITH_TIMEOUT(player->status(), Status::Ready, 5000);
        QVERIFY(qAbs(player->duration() - 1.5) < 0.01);
        QVERIFY(player->isPlaybackLikelyToKeepUp());
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        QCOMPARE(player->currentTime(), 0.0);

        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.3, 5000);
        const double early = player->currentTime();
        // Together with the wait for 0.3 s this shows the position was caught inside the tone, not
        // after a jump to its end.
        QVERIFY(early < 1.5);

        // wait() counts only signals that arrive after the call. That holds here because more than
        // a second of the tone is normally still to come.
        QVERIFY(ended.wait(5000));
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        QVERIFY(player->currentTime() > 1.4);
        // Resting at the end: asking to play does not end the item a second time.
        player->play();
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        // Gives a wrong second end signal time to arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(player->status(), Status::Ready);
    }

    void pauseHoldsThePosition()
    {
        auto player = makePlayer(m_tone);
        // Playing is asked for before the item is ready. The request has to be remembered, since
        // nothing repeats it later.
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.2, 5000);
        player->pause();
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        const double held = player->currentTime();
        // Had the sound gone on, these 300 ms would move the position by about 0.3 s, six times
        // the tolerance below.
        QTest::qWait(300);
        QVERIFY(qAbs(player->currentTime() - held) < 0.05);
    }

    void unusableSourcesFail_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("missing file") << QUrl::fromLocalFile(m_dir.filePath("none.wav"));
        // The name ends in .wav but the content is a web page, so a player that trusted the name
        // alone would miss this failure.
        QTest::newRow("not audio")
            << writeFile(QStringLiteral("page.wav"), QByteArray("<!doctype html><html><body>") +
                                                         QByteArray(4000, 'x') + "</body></html>");
        QTest::newRow("cleartext http") << QUrl(QStringLiteral("http://127.0.0.1:9/a.wav"));
        QTest::newRow("other scheme") << QUrl(QStringLiteral("ftp://127.0.0.1/a.wav"));
        QTest::newRow("no address") << QUrl();
    }

    void unusableSourcesFail()
    {
        QFETCH(QUrl, url);
        auto player = makePlayer(url);
        QSignalSpy status(player.get(), &NetworkPlayer::statusChanged);
        QSignalSpy failedToEnd(player.get(), &NetworkPlayer::failedToEnd);
        player->play();
        // The failure shows later, never from inside the constructor.
        QCOMPARE(player->status(), Status::Undecided);
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), Status::Failed, 5000);
        // Exactly one change: the status goes straight from Undecided to Failed and never passes
        // through Ready.
        QCOMPARE(status.count(), 1);
        // It never played, so it did not stop during play.
        QCOMPARE(failedToEnd.count(), 0);
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        QVERIFY(!player->isPlaybackLikelyToKeepUp());

        // Both flags start at the opposite of what is expected, so only a real callback with false
        // can satisfy the checks.
        bool answered = false, finished = true;
        player->seekToZero([&](bool f) {
            answered = true;
            finished = f;
        });
        QVERIFY(!answered); // answered later, not from inside the call
        QTRY_VERIFY(answered);
        QVERIFY(!finished);
    }

    void seekToZeroRestartsAfterTheEnd()
    {
        auto player = makePlayer(m_tone);
        QSignalSpy ended(player.get(), &NetworkPlayer::playedToEnd);
        player->play();
        QVERIFY(ended.wait(5000));

        // The callback writes to this local by reference, so the test has to wait for the answer
        // before it leaves the function.
        QList<bool> results;
        player->seekToZero([&](bool finished) { results.append(finished); });
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.first(), true);
        QVERIFY(player->currentTime() < 0.05);

        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.3, 5000);
        // The first end was already consumed by the earlier wait, so this one needs a new signal
        // from the second run.
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 2);
    }

    void seekWhilePlayingKeepsPlaying()
    {
        auto player = makePlayer(m_tone);
        player->play();
        // At 0.6 s the old position is far from the start. A callback that ran before the jump
        // would report about 0.6 and fail the 0.05 limit.
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.6, 5000);
        bool finished = false;
        // A start value below zero fails the later range check if the callback never stores a
        // position.
        double positionAtCompletion = -1;
        player->seekToZero([&](bool f) {
            finished = f;
            // Read inside the callback, because playback may already have moved on by the time the
            // polling below notices the completion.
            positionAtCompletion = player->currentTime();
        });
        // Waiting, not Paused: the wish to play survives the seek, and no second play() is made
        // below.
        QCOMPARE(player->timeControlStatus(), Control::Waiting);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
        // Completed when the jump was made, not by a message left from before.
        QVERIFY2(positionAtCompletion >= 0 && positionAtCompletion < 0.05,
                 qPrintable(QString::number(positionAtCompletion)));
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.3, 5000);
    }

    void seekBeforeReadyAndOvertakenSeeks()
    {
        auto player = makePlayer(m_tone);
        QList<int> order;
        QList<bool> results;
        double positionAtCompletion = -1;
        // Both seeks are made while the item is still undecided. The second overtakes the first,
        // which is still answered, with false and before the second one's true.
        player->seekToZero([&](bool f) {
            order.append(1);
            results.append(f);
        });
        player->seekToZero([&](bool f) {
            order.append(2);
            results.append(f);
            positionAtCompletion = player->currentTime();
        });
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 5000);
        QCOMPARE(order, (QList<int>{1, 2}));
        QCOMPARE(results, (QList<bool>{false, true}));
        QCOMPARE(player->status(), Status::Ready);
        // play() was never called, so the position stands at the start and needs no allowance for
        // time passed.
        QCOMPARE(positionAtCompletion, 0.0);
    }

    void clearReleasesTheItemAndSilencesIt()
    {
        auto player = makePlayer(m_tone);
        QSignalSpy ended(player.get(), &NetworkPlayer::playedToEnd);
        QSignalSpy status(player.get(), &NetworkPlayer::statusChanged);
        QSignalSpy control(player.get(), &NetworkPlayer::timeControlStatusChanged);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.2, 5000);

        bool answered = false, finished = true;
        // This seek is left pending on purpose: clear() must still get it answered, with false.
        player->seekToZero([&](bool f) {
            answered = true;
            finished = f;
        });
        player->clear();
        QVERIFY(!player->hasItem());
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        // A released player has no position at all, unlike a new item, which stands at 0.0. Its
        // address stays readable.
        QVERIFY(std::isnan(player->currentTime()));
        QCOMPARE(player->url(), m_tone);
        // Changes up to and including clear() are allowed. From here on any signal counts as a
        // failure.
        status.clear();
        control.clear();

        QTRY_VERIFY(answered);
        QVERIFY(!finished);
        player->play();
        // An empty callback must be accepted, and neither this call nor play() may bring the
        // released item back.
        player->seekToZero({});
        // Well past the file's end: nothing more comes from the released item.
        QTest::qWait(2000);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(status.count(), 0);
        QCOMPARE(control.count(), 0);
    }

    // Engines drop a player from inside its own signals.
    void destroyedFromItsOwnSignals()
    {
        // The slot deletes the player itself, so ownership is taken out of the unique_ptr, which
        // would otherwise delete it a second time.
        auto ending = makePlayer(m_tone).release();
        bool destroyedAtEnd = false;
        connect(ending, &NetworkPlayer::playedToEnd, ending, [&] {
            // After this the slot touches only locals of the test, never the player. The flag is
            // set last, so it also shows that control came back from the destructor.
            delete ending;
            destroyedAtEnd = true;
        });
        ending->play();

        auto failing = makePlayer(QUrl::fromLocalFile(m_dir.filePath("none.wav"))).release();
        bool destroyedOnFailure = false;
        // This player and the next are never asked to play: loading alone has to bring the status
        // change.
        connect(failing, &NetworkPlayer::statusChanged, failing, [&] {
            delete failing;
            destroyedOnFailure = true;
        });

        auto ready = makePlayer(m_tone).release();
        bool destroyedWhenReady = false;
        connect(ready, &NetworkPlayer::statusChanged, ready, [&] {
            delete ready;
            destroyedWhenReady = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(destroyedAtEnd && destroyedOnFailure && destroyedWhenReady, 5000);
        QTest::qWait(200); // the bus keeps turning without them
    }

    void volumeAndMute()
    {
        auto player = makePlayer(m_tone);
        QCOMPARE(player->volume(), 1.0f);
        player->setVolume(0.25f);
        QCOMPARE(player->volume(), 0.25f);
        // NaN is ignored and the last volume stays. Numbers outside the range are clamped instead:
        // 1.7 becomes 1.0 and -0.2 becomes 0.0.
        player->setVolume(std::nanf(""));
        QCOMPARE(player->volume(), 0.25f);
        player->setVolume(1.7f);
        QCOMPARE(player->volume(), 1.0f);
        player->setVolume(-0.2f);
        QCOMPARE(player->volume(), 0.0f);
        player->setMuted(true);
        QVERIFY(player->isMuted());
    }

    void defaultFactoryMakesGStreamerPlayers()
    {
        auto player = defaultNetworkPlayerFactory()(m_tone, 6.0);
        // The factory hands out the base type, so the cast checks which player is really behind
        // it.
        QVERIFY(qobject_cast<GstNetworkPlayer *>(player.get()));
        QCOMPARE(player->forwardBufferDuration(), 6.0);
        QCOMPARE(player->url(), m_tone);
    }
};

QTEST_GUILESS_MAIN(TestGstNetworkPlayer)
#include "tst_gstnetworkplayer.moc"
