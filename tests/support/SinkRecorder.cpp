/*
 * Captures what a sink plays by running parecord on its monitor and reading the raw file back as
 * samples. start() launches the process and waits until the file grows; stop() ends it and turns
 * the file into an AudioBuffer, also when the process has already ended by itself. The file's size
 * is the shared measure: start() takes it as proof that audio flows, and secondsSoFar() turns it
 * into time. waitForNoStreams() stands apart and asks the sound server through pactl.
 */
#include "SinkRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>

namespace {

bool recorderMayRunInRealTime()
{
    // The probe runs once per process and its answer is kept. A missing chrt makes
    // waitForFinished() fail and so counts as no.
    static const bool may = [] {
        QProcess probe;
        probe.start(QStringLiteral("chrt"), {QStringLiteral("-r"), QStringLiteral("20"),
                                             QStringLiteral("true")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return may;
}

} // namespace

SinkRecorder::SinkRecorder(QString sink)
    : m_sink(sink.isEmpty() ? qEnvironmentVariable("ORVANE_SINK") : std::move(sink))
{}

SinkRecorder::~SinkRecorder()
{
    if (isRecording())
        stop();
}

bool SinkRecorder::start(int timeoutMs)
{
    if (m_sink.isEmpty()) {
        m_error = QStringLiteral("no sink: ORVANE_SINK is not set (run inside scripts/sandbox)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the recording");
        return false;
    }
    m_file = m_dir.filePath(QStringLiteral("sink.raw"));
    // A file left by an earlier start() would already have a size and end the wait below at once.
    QFile::remove(m_file);
    QStringList arguments{QStringLiteral("parecord"),
                          QStringLiteral("-d"),
                          m_sink + QStringLiteral(".monitor"),
                          QStringLiteral("--rate=%1").arg(rate),
                          QStringLiteral("--channels=%1").arg(channels),
                          QStringLiteral("--format=s16le"),
                          QStringLiteral("--raw"),
                          QStringLiteral("--latency-msec=20"),
                          m_file};
    // The recorder reads the monitor every 20 ms; on a busy machine it would miss pieces of it
    // and show holes that no listener heard. Where it may, it runs ahead of ordinary work.
    if (recorderMayRunInRealTime())
        arguments = QStringList{QStringLiteral("chrt"), QStringLiteral("-r"),
                                QStringLiteral("20")} +
                    arguments;
    // The first entry is the program, chrt or parecord; what remains are its arguments.
    m_process.setProgram(arguments.takeFirst());
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("parecord did not start: ") + m_process.errorString();
        return false;
    }
    // The monitor stream takes a moment to connect; until bytes arrive nothing is recorded.
    QDeadlineTimer deadline(timeoutMs);
    while (QFileInfo(m_file).size() == 0) {
        if (m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("parecord ended with status %1").arg(m_process.exitCode());
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("no audio from %1.monitor").arg(m_sink);
            stop();
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

double SinkRecorder::secondsSoFar() const
{
    // Each sample takes 2 bytes, so a second is 48000 * 2 * 2 = 192000 bytes and a file of 96000
    // bytes reads as 0.5 s.
    return double(QFileInfo(m_file).size()) / (channels * 2) / rate;
}

AudioBuffer SinkRecorder::stop()
{
    AudioBuffer buffer;
    buffer.rate = rate;
    buffer.channels = channels;
    if (m_process.state() != QProcess::NotRunning) {
        // terminate() gives parecord the chance to end in order; kill() follows only when it is
        // still there after 5 s.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return buffer;
    const QByteArray bytes = file.readAll();
    // An incomplete last frame is dropped: 10 bytes make 2 frames, and 8 bytes are copied.
    const qsizetype frames = bytes.size() / (channels * 2);
    buffer.samples.resize(frames * channels);
    std::memcpy(buffer.samples.data(), bytes.constData(), size_t(frames * channels * 2));
    return buffer;
}

bool SinkRecorder::waitForNoStreams(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QProcess list;
        list.start(QStringLiteral("pactl"),
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        if (!list.waitForFinished(5000) || list.exitCode() != 0)
            return false;
        if (list.readAllStandardOutput().trimmed().isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        // Events are handled for about 50 ms between two polls, so whatever needs the event loop
        // to finish its sound can go on.
        QDeadlineTimer pause(50);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
