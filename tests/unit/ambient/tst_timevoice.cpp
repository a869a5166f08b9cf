// A time voice on a scripted output: loading on the first positive level, the fades by hand, by
// clock fader and when stopping, the release of the output, and the failures that leave it silent.
#include "FakeLoopOutput.h"
#include "WavFixture.h"

#include "media/MixFade.h"
#include "ambient/TimeVoice.h"
#include "ambient/TimeVoiceLoop.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <numbers>

// Drives a TimeVoice through setLevel() and observes it from both sides: its own state (target,
// fade, audible) and the calls and volumes recorded by the fake outputs its factory hands out.
// Loading runs on the global thread pool and its result arrives through the event loop, so tests
// wait with QTRY or qWaitFor before looking at the buffer or the output. The tests share one
// generated recording, and each builds its own voice and set of outputs, declaring the outputs
// first so that they outlive the voice.
class TestTimeVoice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase() and only read afterwards; the file lives in m_dir and goes with
    // it.
    QUrl m_recording;

    // A voice that has loaded and sounds at once, following a clock fader at `gain`.
    static FakeLoopOutput *sounding(TimeVoice &voice, FakeLoopOutputs &outputs, float gain)
    {
        // The arguments are the level, the gain, whether the voice is on, and whether it follows a
        // clock fader. Following a fader skips the slow fade in, so callers need not wait for it.
        voice.setLevel(1.0, gain, true, true);
        // qWaitFor runs the event loop while it waits, which the load needs in order to be
        // delivered.
        if (!QTest::qWaitFor([&] { return voice.hasBuffer(); }, 5000))
            return nullptr;
        // value(0) gives null when no output was made, so callers verify the pointer before using
        // it.
        return outputs.made().value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString path = m_dir.filePath("voice.wav");
        // One second of stereo at 48000 Hz, with 440 Hz in channel 0 and 550 Hz in channel 1. If
        // writing fails here, Qt Test runs none of the test slots.
        QVERIFY(writeWav(path, 48000, 2, 48000, [](long f, int c) {
            return 0.3 * std::sin(2 * std::numbers::pi * (440.0 + 110 * c) * f / 48000.0);
        }));
        m_recording = QUrl::fromLocalFile(path);
    }
    // Loads still running read from m_dir, so they have to end before the test object removes it.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void shippedRecordingsMakeLoops_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("overlap");
        QTest::newRow("birds") << "birds" << 2.5;
        QTest::newRow("crickets") << "crickets" << 1.5;
    }
    void shippedRecordingsMakeLoops()
    {
        QFETCH(QString, name);
        QFETCH(double, overlap);
        const std::optional<QUrl> url = TimeVoice::resourceURL(name);
        // Stops the row here when the name has no recording, before url is dereferenced below.
        QVERIFY2(url, qPrintable(name));
        QVERIFY(TimeVoice(name, overlap).configured());

        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(url->toLocalFile(), overlap);
        QVERIFY(loop);
        const double seconds = double(loop->frameLength()) / loop->sampleRate;
        // Each recording is 10–30 s long; the loop is that less its seam.
        QVERIFY2(seconds >= 10.0 - overlap && seconds <= 30.0 - overlap,
                 qPrintable(QString::number(seconds)));
        QVERIFY(loop->channelCount() >= 1 && loop->channelCount() <= 2);
        // An unknown name gives no URL rather than one that points nowhere.
        QVERIFY(!TimeVoice::resourceURL("owls"));
    }

    void voiceWithoutRecordingStaysSilent()
    {
        FakeLoopOutputs outputs;
        // The empty optional stands for a missing recording. A positive level must then neither
        // start a load nor ask the factory for an output.
        TimeVoice voice(std::optional<QUrl>(), 2.5, outputs.factory());
        QVERIFY(!voice.configured());
        voice.setLevel(1.0, 0.5, true);
        QVERIFY(!voice.isLoading());
        QVERIFY(!voice.audible());
        QVERIFY(outputs.made().isEmpty());
    }

    void firstLevelLoadsThenFadesInOverFiveSeconds()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        // Watches from before the first level, so the count below covers the voice's whole life.
        QSignalSpy audible(&voice, &TimeVoice::audibleChanged);
        // Without the fourth argument the voice is set by hand and gets the slow fade, not the
        // immediate start of a fader.
        voice.setLevel(1.0, 0.5, true);
        QVERIFY(voice.isLoading());
        // The target is the level alone. The gain of 0.5 is multiplied in only at the output's
        // volume.
        QCOMPARE(voice.target(), 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(voice.hasBuffer(), 5000);

        FakeLoopOutput *output = outputs.made().value(0);
        QVERIFY(output);
        // 1 s with a 0.5 s seam asked for: a quarter second is folded.
        QCOMPARE(output->buffer()->frameLength(), 36000);
        QCOMPARE(output->calls(), QStringList({"start", "play"}));
        // Silent when it starts to play, then rising.
        QCOMPARE(output->volumes().value(0), 0.0f);

        QTRY_VERIFY(voice.audible());
        QCOMPARE(audible.count(), 1);
        // A fifth of the level per second at most, and always the fade times the gain.
        QTest::qWait(200);
        // After 200 ms a five-second fade is near 0.04. The wide upper bound leaves room for a
        // slow machine, yet still rules out a jump to full level.
        QVERIFY2(voice.fade().gain() > 0.0f && voice.fade().gain() < 0.5f,
                 qPrintable(QString::number(voice.fade().gain())));
        QCOMPARE(output->volume(), voice.fade().gain() * 0.5f);
    }

    void followingAFaderSoundsAtOnce()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        FakeLoopOutput *output = sounding(voice, outputs, 0.4f);
        QVERIFY(output);
        // The fade is already complete, so the output's volume is 1.0 times the gain, 0.4.
        QCOMPARE(voice.fade().gain(), 1.0f);
        QCOMPARE(output->volume(), 0.4f);
        QVERIFY(voice.audible());

        // A new gain is heard at once, without a new fade.
        const quint64 generation = voice.fade().generation();
        voice.setLevel(1.0, 0.1f, true, true);
        QCOMPARE(output->volume(), 0.1f);
        QCOMPARE(voice.fade().generation(), generation);
    }

    void stoppingFadesOutThenReleasesTheOutput()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        FakeLoopOutput *output = sounding(voice, outputs, 0.4f);
        QVERIFY(output);

        // Only the on flag changes; level and gain stay as they were, and the target still drops
        // to 0.
        voice.setLevel(1.0, 0.4f, false, true);
        QCOMPARE(voice.target(), 0.0f);
        // Fading, not cut.
        QVERIFY(output->isRunning());
        // audible() turns false as soon as the voice is told to stop, although the output runs on
        // until the fade ends.
        QVERIFY(!voice.audible());
        // Two seconds are enough because a voice on a fader stops with a short fade, not the five
        // seconds of the fade in by hand.
        QTRY_VERIFY_WITH_TIMEOUT(!output->isRunning(), 2000);
        QCOMPARE(output->calls().last(), "stop");
        QCOMPARE(voice.fade().gain(), 0.0f);

        // It comes back on the same output, from silence.
        voice.setLevel(1.0, 0.4f, true, true);
        // Still one output, and playing without any wait: the loaded loop was kept, so coming back
        // needs no second load.
        QCOMPARE(outputs.made().size(), 1);
        QVERIFY(output->isPlaying());
        QVERIFY(voice.audible());
    }

    void repeatedLevelDoesNothingUnlessStillSounding()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        FakeLoopOutput *output = sounding(voice, outputs, 0.4f);
        QVERIFY(output);

        // The generation goes up by one with each new fade, so comparing it shows whether a call
        // started one, even when the gain looks the same.
        const quint64 generation = voice.fade().generation();
        const qsizetype calls = output->calls().size();
        voice.setLevel(1.0, 0.4f, true, true);
        QCOMPARE(voice.fade().generation(), generation);
        QCOMPARE(output->calls().size(), calls);

        // Stop twice: the second, while it still plays, fades out again.
        voice.setLevel(1.0, 0.4f, false, true);
        QCOMPARE(voice.fade().generation(), generation + 1);
        voice.setLevel(1.0, 0.4f, false, true);
        QCOMPARE(voice.fade().generation(), generation + 2);
        QTRY_VERIFY_WITH_TIMEOUT(!output->isRunning(), 2000);
        // Released: a third stop has nothing left to fade.
        voice.setLevel(1.0, 0.4f, false, true);
        QCOMPARE(voice.fade().generation(), generation + 2);
    }

    void switchingBetweenHandAndFaderRefades()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        QVERIFY(sounding(voice, outputs, 0.4f));
        const quint64 generation = voice.fade().generation();
        // Level, gain and on flag are repeated; the switch from fader to hand alone is enough to
        // start a new fade.
        voice.setLevel(1.0, 0.4f, true, false);
        QVERIFY(!voice.followsFader());
        QCOMPARE(voice.fade().generation(), generation + 1);
    }

    void zeroGainMeansOff()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        // On and at full level, but a gain of 0 makes the target 0, so the recording is not even
        // read.
        voice.setLevel(1.0, 0.0f, true);
        QCOMPARE(voice.target(), 0.0f);
        QVERIFY(!voice.isLoading());
    }

    void unreadableRecordingIsRetriedOnTheNextChange()
    {
        const QString path = m_dir.filePath("later.wav");
        {
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("not yet a recording");
        }
        FakeLoopOutputs outputs;
        TimeVoice voice(QUrl::fromLocalFile(path), 0.5, outputs.factory());
        voice.setLevel(1.0, 0.5, true, true);
        QVERIFY(voice.isLoading());
        // A failed load ends the loading state without leaving a buffer, which is what lets a
        // later change start again.
        QTRY_VERIFY(!voice.isLoading());
        QVERIFY(!voice.hasBuffer());
        QVERIFY(outputs.made().isEmpty());
        QVERIFY(!voice.audible());

        // QFile::copy() does not overwrite, so the garbage has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(m_recording.toLocalFile(), path));
        // Going off and on again makes the second call a real change; repeating the earlier level
        // unaltered would not be one.
        voice.setLevel(1.0, 0.5, false, true);
        voice.setLevel(1.0, 0.5, true, true);
        QVERIFY(voice.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(voice.audible(), 5000);
    }

    void outputThatCannotStartLeavesTheVoiceSilent()
    {
        FakeLoopOutputs outputs;
        // Set on the collection before the voice loads, so that the output made later already
        // refuses.
        outputs.refuseStart = true;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        voice.setLevel(1.0, 0.5, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(voice.hasBuffer(), 5000);
        FakeLoopOutput *output = outputs.made().value(0);
        // A refused start is not followed by play. The buffer stays loaded all the same.
        QCOMPARE(output->calls(), QStringList({"start"}));
        QVERIFY(!voice.audible());

        // The next change tries again.
        output->refuseStart = false;
        // Changing from fader to hand is the change that triggers the retry. The buffer is still
        // there, so the output plays before the call returns; audible() is waited for, as a fade
        // by hand rises from silence.
        voice.setLevel(1.0, 0.5, true, false);
        QVERIFY(output->isPlaying());
        QTRY_VERIFY(voice.audible());
    }

    void outputBreakingDownIsNoLongerAudible()
    {
        FakeLoopOutputs outputs;
        TimeVoice voice(m_recording, 0.5, outputs.factory());
        FakeLoopOutput *output = sounding(voice, outputs, 0.4f);
        QVERIFY(output);
        QVERIFY(voice.audible());
        output->breakDown();
        // Checked without running the event loop: the voice reports the loss at once.
        QVERIFY(!voice.audible());
    }

    void voiceGoneWhileLoading()
    {
        FakeLoopOutputs outputs;
        // Held by pointer so that the voice can be destroyed while its load is still under way.
        auto voice = std::make_unique<TimeVoice>(m_recording, 0.5, outputs.factory());
        voice->setLevel(1.0, 0.5, true);
        voice.reset();
        // First the job has to finish, then the events it may have queued are delivered. Only
        // after both does an empty list show that the late result reached no voice and made no
        // output.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(outputs.made().isEmpty());
    }
};

// Runs on a QCoreApplication: the tests need an event loop for loads and fades, but no display.
QTEST_GUILESS_MAIN(TestTimeVoice)
#include "tst_timevoice.moc"
