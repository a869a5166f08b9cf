#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Float samples with the channels kept apart, as a loop buffer is built and played.
struct PcmBuffer
{
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    qint64 frameLength() const { return channels.empty() ? 0 : qint64(channels.front().size()); }
};

// Plays one prepared buffer over and over, with no gap where it starts again, into the desktop's
// sound server. Holding the output open holds the audio device, so the owner releases it with
// stop() once it has gone silent.
//
// Used on the main thread. The buffer is shared read-only with the thread that feeds the sound
// server; nothing else crosses threads.
class LoopOutput : public QObject
{
    Q_OBJECT

public:
    explicit LoopOutput(QObject *parent = nullptr) : QObject(parent) {}
    ~LoopOutput() override = default;

    // Connects the output in this buffer's format; play() then loops it from its first frame.
    virtual void setBuffer(std::shared_ptr<const PcmBuffer> buffer) = 0;
    // Opens the way to the sound server; false when that cannot be done now.
    virtual bool start() = 0;
    virtual bool isRunning() const = 0;
    // Starts looping the buffer from its first frame (start() first).
    virtual void play() = 0;
    virtual bool isPlaying() const = 0;
    // Stops the loop and releases the sound server; start() may follow again.
    virtual void stop() = 0;

    // Linear 0–1, glided to on the samples as they are mixed (heard after the mixed stream's
    // own buffer, some 0.15 s), or as they leave for a sink of their own. stop() glides out to
    // silence before the output goes.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

Q_SIGNALS:
    // The output stopped by itself (the sound server went away, the device failed).
    void interrupted();
};

using LoopOutputFactory = std::function<std::unique_ptr<LoopOutput>()>;

// Outputs through GStreamer. `audioSink` is a pipeline description for the sink ("fakesink
// sync=true" in tests); empty means the desktop's sound server: through the program's mix, or
// (without the mix) through autoaudiosink as a stream named `streamName` there.
LoopOutputFactory defaultLoopOutputFactory(const QString &audioSink = {},
                                           const QString &streamName = QStringLiteral("Orvane"));
