#pragma once

#include "media/LoopOutput.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

// A voice output the test watches: it records every call ("start", "play", "stop") and every
// volume, plays only after start(), and can be told to refuse starting or to break down.
class FakeLoopOutput final : public LoopOutput
{
    Q_OBJECT

public:
    void setBuffer(std::shared_ptr<const PcmBuffer> buffer) override
    {
        m_buffer = std::move(buffer);
    }
    bool start() override
    {
        m_calls << QStringLiteral("start");
        if (refuseStart)
            return false;
        m_running = true;
        return true;
    }
    bool isRunning() const override { return m_running; }
    void play() override
    {
        m_calls << QStringLiteral("play");
        if (m_running && m_buffer)
            m_playing = true;
    }
    bool isPlaying() const override { return m_playing; }
    void stop() override
    {
        m_calls << QStringLiteral("stop");
        m_running = m_playing = false;
    }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override
    {
        m_volume = volume;
        m_volumes << volume;
    }

    // The sound server went away.
    void breakDown()
    {
        m_running = m_playing = false;
        Q_EMIT interrupted();
    }

    bool refuseStart = false;
    const QStringList &calls() const { return m_calls; }
    const QList<float> &volumes() const { return m_volumes; }
    const PcmBuffer *buffer() const { return m_buffer.get(); }

private:
    std::shared_ptr<const PcmBuffer> m_buffer;
    bool m_running = false;
    bool m_playing = false;
    float m_volume = 1.0f;
    QStringList m_calls;
    QList<float> m_volumes;
};

// Makes fake outputs and keeps track of them.
class FakeLoopOutputs
{
public:
    LoopOutputFactory factory()
    {
        return [this]() -> std::unique_ptr<LoopOutput> {
            auto output = std::make_unique<FakeLoopOutput>();
            output->refuseStart = refuseStart;
            m_made << output.get();
            return output;
        };
    }
    const QList<QPointer<FakeLoopOutput>> &made() const { return m_made; }

    bool refuseStart = false;

private:
    QList<QPointer<FakeLoopOutput>> m_made;
};
