#pragma once

#include <functional>
#include <memory>

// GStreamer types stay out of the other areas, so elements and pads travel as their opaque
// structs.
struct _GstElement;
struct _GstPad;

// The gain of one sound, applied to its samples on their way to the sink. A change never lands
// as a step: the gain glides to its new value along a raised-cosine curve, sample by sample, so
// neither a fade made of many small changes nor a cut to silence is heard as a click. The first
// sound rises from silence the same way, so a sound that begins mid-waveform does not click either.
//
// The sink holds what has passed here for a moment before it is heard, so a change is heard that
// much later; quietHeard() tells when a glide down to silence has been heard out, after which the
// pipeline can stop without cutting off any sound.
//
// Changed and asked on the main thread; the samples are worked on the streaming thread. Copies
// share one gain.
class GainStage
{
public:
    struct State;

    explicit GainStage(float gain = 1.0f);
    ~GainStage();

    // A filter bin that turns any raw audio into interleaved 32-bit float and applies the gain,
    // for playbin's audio-filter (floating). The bin holds its own share of the gain.
    _GstElement *makeFilter();
    // Applies the gain to what passes `pad`, whose caps must be interleaved 32-bit float.
    void attach(_GstPad *pad);

    // Leaves the sound untouched where the gain is attached: whoever mixes it applies the gain
    // with applyMixed() instead, on one thread, as the sound leaves for the ear.
    void applyAtMix();
    void applyMixed(float *samples, long frames, int channels, int rate);

    // Glides from where the gain now stands to `gain` (0–1) over `seconds`.
    void glideTo(float gain, double seconds);
    // Follows a volume that may be one step of a fade made of many: each step glides over the
    // time since the step before it (at most a quarter of a second), so that a fade stepped every
    // 200 ms is heard as one smooth slope and not as a stair; a lone change glides over a step.
    void follow(float gain);
    float target() const;

    // Whether the gain has come down to silence and the last sound before it has been heard,
    // with at most `heldSeconds` of what passed here held on its way to the ear.
    bool quietHeard(double heldSeconds) const;

    // How long a cut to silence glides, and a fade's step between two changes.
    static constexpr double cutSeconds = 0.02;
    static constexpr double stepSeconds = 0.03;
    static constexpr double longestFollowSeconds = 0.25;

private:
    std::shared_ptr<State> m_state;
};

// Whether a timer can run here: on the application's own thread while it is not shutting down.
bool mainLoopAtHand();

// Stops a sound without a click: glides its gain down to silence, waits until that has been
// heard (at most a second and a half), and then calls `release`, which stops the pipeline. On
// the main thread, also after the owner of the pipeline has gone.
void stopQuietly(GainStage gain, double heldSeconds, std::function<void()> release);
