#pragma once

#include <QString>

#include <sndfile.h>

#include <functional>
#include <vector>

// Writes a small WAV file for the loop builder to read. `sample(frame, channel)` gives each
// value; float files keep them exactly, 16-bit files as the nearest step.
inline bool writeWav(const QString &path, int rate, int channels, long frames,
                     const std::function<double(long, int)> &sample, bool float32 = true)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> interleaved(size_t(frames) * size_t(channels));
    for (long f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            interleaved[size_t(f) * size_t(channels) + size_t(c)] = float(sample(f, c));
    }
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}
