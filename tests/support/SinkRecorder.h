#pragma once

#include "AudioAnalysis.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Records the sandbox's null sink (its monitor source) while a test runs:
//
//   SinkRecorder recorder;
//   QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
//   ... play ...
//   AudioAnalysis heard(recorder.stop());
//
// start() returns once audio really flows, so time 0 of the recording is close to that moment.
// The recording goes to a file, so it keeps going while the test blocks its event loop.
class SinkRecorder
{
public:
    static constexpr int rate = 48000;
    static constexpr int channels = 2;

    // The sink named by ORVANE_SINK (set by scripts/sandbox) unless one is given.
    explicit SinkRecorder(QString sink = {});
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    static bool available() { return !qEnvironmentVariableIsEmpty("ORVANE_SINK"); }
    // Runs the event loop until the sound server plays no stream any more (a stopped sound glides
    // out first), at most `timeoutMs`; false if one still plays then.
    static bool waitForNoStreams(int timeoutMs = 10000);

    bool start(int timeoutMs = 15000);
    bool isRecording() const { return m_process.state() != QProcess::NotRunning; }
    // Seconds of audio captured so far: mark a moment now, find it in the recording later.
    double secondsSoFar() const;
    AudioBuffer stop();
    QString errorString() const { return m_error; }

private:
    QString m_sink;
    QString m_error;
    QTemporaryDir m_dir;
    QString m_file;
    QProcess m_process;
};
