/*
 * Reads the opening of a sound file into one buffer and the rest into another, then mixes the
 * opening over the end of the rest, which becomes the loop. Both reads share one handle and
 * continue from its position, so the opening has to be read first. A failed open or read throws,
 * while unusable sizes, exhausted memory or too early an end give an empty result.
 */
#include "ambient/TimeVoiceLoop.h"

#include <sndfile.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

namespace {

struct FileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, FileCloser>;

// Fills `frames` frames of every channel of `into` from the file, from its current position.
// Returns the frames read, fewer when the file ends early; a read error throws.
qint64 readFrames(SNDFILE *file, int channels, qint64 frames, PcmBuffer &into)
{
    constexpr qint64 block = 8192;
    std::vector<float> interleaved(size_t(block * channels));
    qint64 done = 0;
    while (done < frames) {
        const qint64 want = std::min(block, frames - done);
        const sf_count_t got = sf_readf_float(file, interleaved.data(), want);
        if (sf_error(file) != SF_ERR_NO_ERROR)
            throw TimeVoiceLoop::ReadError(sf_strerror(file));
        for (sf_count_t i = 0; i < got; ++i) {
            for (int c = 0; c < channels; ++c)
                into.channels[size_t(c)][size_t(done + i)] = interleaved[size_t(i * channels + c)];
        }
        done += got;
        if (got < want)
            break;
    }
    // After an early end the channels shrink to what was read, so no run of zeros is left at the
    // end.
    for (auto &channel : into.channels)
        channel.resize(size_t(done));
    return done;
}

std::optional<PcmBuffer> allocate(int rate, int channels, qint64 frames)
{
    // Running out of memory counts as "no loop": both exceptions become an empty result, which
    // read() passes on.
    try {
        PcmBuffer buffer;
        buffer.sampleRate = rate;
        buffer.channels.assign(size_t(channels), std::vector<float>(size_t(frames)));
        return buffer;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    } catch (const std::length_error &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PcmBuffer> TimeVoiceLoop::read(const QString &path, double overlap)
{
    SF_INFO info = {};
    SoundFile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        throw ReadError(sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0)
        throw ReadError("the file has no audio");

    const qint64 length = info.frames;
    if (length < 5 || length > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    const double wanted = overlap * info.samplerate;
    // A NaN, infinite or non-positive overlap becomes 0 and is refused below. With the quarter
    // cap, 8 frames are the fewest that can loop: 7 / 4 gives 1, and the fade divides by n - 1.
    const qint64 overlapFrames =
        std::isfinite(wanted) && wanted > 0.0 ? std::min(length / 4, qint64(wanted)) : 0;
    if (overlapFrames <= 1)
        return std::nullopt;

    std::optional<PcmBuffer> head = allocate(info.samplerate, info.channels, overlapFrames);
    std::optional<PcmBuffer> body =
        allocate(info.samplerate, info.channels, length - overlapFrames);
    if (!head || !body)
        return std::nullopt;

    const qint64 headFrames = readFrames(file.get(), info.channels, overlapFrames, *head);
    const qint64 bodyFrames =
        headFrames == overlapFrames
            ? readFrames(file.get(), info.channels, length - overlapFrames, *body)
            : 0;
    if (headFrames != overlapFrames || bodyFrames < overlapFrames)
        return std::nullopt;

    // The head fades in over the tail: at the last frame the buffer holds exactly the frame that
    // precedes the body's first one in the file.
    const qint64 n = overlapFrames;
    // For 100 frames and an overlap capped at 25, the body holds 75, so d is 50 and frames 50 to
    // 74 are blended. Counting from bodyFrames keeps the fade at the real end of a shortened body.
    const qint64 d = bodyFrames - n;
    for (qint64 i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        const float s = float(std::sin(t * std::numbers::pi / 2.0));
        const float c = float(std::cos(t * std::numbers::pi / 2.0));
        for (int ch = 0; ch < info.channels; ++ch) {
            float &tail = body->channels[size_t(ch)][size_t(d + i)];
            tail = head->channels[size_t(ch)][size_t(i)] * s + tail * c;
        }
    }
    return body;
}
