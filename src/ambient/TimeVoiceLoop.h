#pragma once

#include "media/LoopOutput.h"

#include <QString>

#include <optional>
#include <stdexcept>

// Turns a short recording into a buffer that loops without a seam. The first `overlap` seconds
// are cut off the front and blended into the last `overlap` seconds with an equal-power curve,
// so the end of the buffer flows straight into the frame that followed the cut in the file.
class TimeVoiceLoop
{
public:
    // The file could not be opened or read.
    class ReadError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the file as 32-bit float with the channels kept apart. Throws ReadError when the file
    // cannot be opened or read; none when no loop can be made (fewer than 5 frames, or an overlap
    // of one frame or less after it is capped at a quarter of the file).
    static std::optional<PcmBuffer> read(const QString &path, double overlap);
};
