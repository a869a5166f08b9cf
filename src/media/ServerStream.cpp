/*
 * Plays float samples through one PulseAudio playback stream, pulling them from the caller's fill
 * function. open() starts the client library's own thread, connects a context and then a stream on
 * it, and hands out an object only once both are ready. After that the server's requests drive the
 * data: the write callback runs fill on the client's thread with the loop's lock held. The same
 * lock guards the count of written frames, from which heardFrames() subtracts what is still on its
 * way to the ear.
 */
#include "media/ServerStream.h"

#include "common/Logging.h"
#include "media/DesktopSink.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

struct ServerStream::Private
{
    Settings settings;
    Fill fill;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    // Bytes of one sample for all channels together: 2 channels of 4-byte floats make 8.
    quint64 frameBytes = 0;
    // Frames written so far; changed on the client's thread with the loop's lock held.
    quint64 written = 0;

    // Also runs when open() gives up halfway, so a null pointer here marks a stage that was not
    // reached.
    ~Private()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            // The callbacks carry a pointer to this object, so they are taken off before the
            // disconnect can change any state.
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        // Stopping waits for the client's thread to end, and that thread may need the lock to get
        // there; stopping with the lock held would deadlock.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    static void onContextState(pa_context *, void *data)
    {
        // Only wakes waitFor(), which reads the new state itself.
        pa_threaded_mainloop_signal(static_cast<Private *>(data)->loop, 0);
    }

    static void onStreamState(pa_stream *stream, void *data)
    {
        auto *self = static_cast<Private *>(data);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            qCWarning(lcMedia) << "mix: the sound server dropped the stream:"
                               << pa_strerror(pa_context_errno(self->context));
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // The server has room for `bytes`: it is filled at once, in the buffers the library lends.
    static void onWrite(pa_stream *stream, size_t bytes, void *data)
    {
        auto *self = static_cast<Private *>(data);
        while (bytes >= self->frameBytes) {
            void *buffer = nullptr;
            // Goes in as the size wanted and comes back as the size lent, which may be smaller;
            // the outer loop then asks again for the rest.
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
                return;
            // Whole frames only: with 8-byte frames a request for 4100 bytes gives 512 frames
            // (4096 bytes), and the 4 bytes left end the loop.
            quint64 frames = std::min<quint64>(size, bytes) / self->frameBytes;
            if (frames == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            auto *out = static_cast<float *>(buffer);
            // The lent memory has no defined content; zeroed, whatever fill leaves untouched is
            // silence.
            std::memset(out, 0, size_t(frames * self->frameBytes));
            const auto channels = quint64(self->settings.channels);
            // fill gets at most maxFillFrames at a time. Were that 1024, 2500 frames would go as
            // 1024, 1024 and 452. The offset counts floats, hence the factor of channels.
            for (quint64 done = 0; done < frames;) {
                const quint64 piece = std::min(frames - done, maxFillFrames);
                self->fill(out + done * channels, piece);
                done += piece;
            }
            if (pa_stream_write(stream, buffer, size_t(frames * self->frameBytes), nullptr, 0,
                                PA_SEEK_RELATIVE) < 0)
                return;
            self->written += frames;
            bytes -= size_t(frames * self->frameBytes);
        }
    }

    // Waits on the loop (its lock held) until `ready` says yes or no.
    template <typename Ready> bool waitFor(Ready ready)
    {
        // The state is checked before the first wait, as it may be reached already, and again
        // after each wake-up, which may announce only an intermediate state. Waiting gives up the
        // lock while asleep, so the callbacks can run.
        for (;;) {
            const int answer = ready();
            if (answer != 0)
                return answer > 0;
            pa_threaded_mainloop_wait(loop);
        }
    }

    // Needs the loop's lock held, as waitFor() does. After a failure the context stays in its
    // field for the destructor to release.
    bool connect()
    {
        pa_proplist *client = pa_proplist_new();
        pa_proplist_sets(client, PA_PROP_APPLICATION_NAME, DesktopSink::applicationName);
        pa_proplist_sets(client, PA_PROP_APPLICATION_ID, DesktopSink::applicationId);
        pa_proplist_sets(client, PA_PROP_APPLICATION_ICON_NAME, DesktopSink::applicationId);
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop),
                                               DesktopSink::applicationName, client);
        pa_proplist_free(client);
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Private::onContextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return false;
        const bool ready = waitFor([this] {
            switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                return 1;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                return -1;
            default:
                return 0;
            }
        });
        if (!ready)
            qCDebug(lcMedia) << "mix: no sound server:" << pa_strerror(pa_context_errno(context));
        return ready;
    }

    bool connectStream()
    {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = uint32_t(settings.rate);
        spec.channels = uint8_t(settings.channels);
        pa_channel_map map;
        pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, DesktopSink::mixedStreamName);
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, DesktopSink::applicationName);
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, DesktopSink::applicationId);
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, DesktopSink::applicationId);
        stream = pa_stream_new_with_proplist(context, DesktopSink::mixedStreamName, &spec, &map,
                                             properties);
        pa_proplist_free(properties);
        if (!stream)
            return false;
        pa_stream_set_state_callback(stream, &Private::onStreamState, this);
        pa_stream_set_write_callback(stream, &Private::onWrite, this);
        // Sizes follow the stream's own format: at 48000 Hz with 2 float channels, 100000 µs
        // become 38400 bytes.
        const auto bytes = [this](qint64 us) {
            return uint32_t(pa_usec_to_bytes(pa_usec_t(us), pa_stream_get_sample_spec(stream)));
        };
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = bytes(settings.heldMicroseconds);
        attributes.minreq = bytes(settings.pieceMicroseconds);
        // After a late piece the stream waits for the next one instead of running on: what is
        // written is never skipped, and the heard position stays true.
        attributes.prebuf = attributes.minreq;
        attributes.fragsize = uint32_t(-1);
        // The two timing flags keep the latency that heardFrames() asks for up to date between the
        // server's reports. The third makes the target length stand for the whole latency, the
        // device's share included.
        auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_ADJUST_LATENCY);
        if (settings.corked)
            flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            return false;
        return waitFor([this] {
            switch (pa_stream_get_state(stream)) {
            case PA_STREAM_READY:
                return 1;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                return -1;
            default:
                return 0;
            }
        });
    }
};

ServerStream::ServerStream(std::unique_ptr<Private> d) : d(std::move(d)) {}

ServerStream::~ServerStream() = default;

// Returns null when any stage fails. fill can be called before this returns, since the stream may
// ask for data as soon as it is ready.
std::unique_ptr<ServerStream> ServerStream::open(const Settings &settings, Fill fill)
{
    auto d = std::make_unique<Private>();
    d->settings = settings;
    d->fill = std::move(fill);
    d->frameBytes = quint64(settings.channels) * sizeof(float);
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return nullptr;
    pa_threaded_mainloop_lock(d->loop);
    bool opened = pa_threaded_mainloop_start(d->loop) == 0 && d->connect() && d->connectStream();
    // Released before the early return, which destroys d: its destructor has to stop the loop
    // without the lock.
    pa_threaded_mainloop_unlock(d->loop);
    if (!opened)
        return nullptr;
    return std::unique_ptr<ServerStream>(new ServerStream(std::move(d)));
}

// Does not wait for the server to carry out the change; dropping the operation's reference does
// not cancel it.
void ServerStream::setCorked(bool corked)
{
    pa_threaded_mainloop_lock(d->loop);
    if (pa_operation *operation = pa_stream_cork(d->stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(d->loop);
}

quint64 ServerStream::heardFrames() const
{
    // Never asked from the client's own thread, which holds the lock while it fills.
    pa_threaded_mainloop_lock(d->loop);
    const quint64 written = d->written;
    pa_usec_t latency = 0;
    int negative = 0;
    quint64 held = 0;
    // Without a usable latency the configured buffer length stands in: 100000 µs at 48000 Hz count
    // as 4800 frames.
    if (pa_stream_get_latency(d->stream, &latency, &negative) == 0 && !negative)
        held = pa_usec_to_bytes(latency, pa_stream_get_sample_spec(d->stream)) / d->frameBytes;
    else
        held = quint64(d->settings.heldMicroseconds) * quint64(d->settings.rate) / 1'000'000;
    pa_threaded_mainloop_unlock(d->loop);
    // Just after the start the latency can exceed what was written, and the unsigned difference
    // would wrap: 2400 written with 4800 held gives 0, while 48000 written gives 43200.
    return written > held ? written - held : 0;
}
