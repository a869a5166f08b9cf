#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// One playback stream at the desktop's sound server, spoken to through the server's own client
// library and filled from its thread as the server asks for sound: one thread wakes once per
// piece, where a GStreamer sink needs its own streaming thread beside the client's, both woken
// for every piece. Float samples, interleaved.
class ServerStream
{
public:
    // Fills `frames` frames at `out` (zeroed already); called on the client library's thread,
    // at most `maxFillFrames` at a time.
    using Fill = std::function<void(float *out, quint64 frames)>;
    static constexpr quint64 maxFillFrames = 960;

    struct Settings
    {
        int rate = 48000;
        int channels = 2;
        // What the server holds of the stream, and the pieces it asks for.
        qint64 heldMicroseconds = 100'000;
        qint64 pieceMicroseconds = 20'000;
        bool corked = false;
    };

    // Null when the server cannot be reached or refuses the stream. The stream is named after
    // the application, with the role "music".
    static std::unique_ptr<ServerStream> open(const Settings &settings, Fill fill);
    ~ServerStream();

    ServerStream(const ServerStream &) = delete;
    ServerStream &operator=(const ServerStream &) = delete;

    // A corked stream keeps what it holds and asks for nothing.
    void setCorked(bool corked);
    // Frames handed to the server that have been heard, as far as the server tells.
    quint64 heardFrames() const;

    struct Private;

private:
    explicit ServerStream(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
