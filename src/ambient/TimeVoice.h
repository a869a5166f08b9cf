#pragma once

#include "media/LoopOutput.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class MixFade;
template <typename T> class QFutureWatcher;

// One of the two time voices (birds, crickets): a short recording shipped with the application,
// made into a seamless loop in memory and played through its own output. The owner drives it
// only through setLevel(); the voice loads its recording the first time it is asked to sound,
// fades between silence and its target, and releases the audio device once it has faded out.
class TimeVoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool audible READ audible NOTIFY audibleChanged)
    Q_PROPERTY(bool configured READ configured CONSTANT)

public:
    // The shipped recording `name`.wav in the TimeSounds folder; none there leaves the voice
    // silent for good. `output` makes the voice's output (the desktop's sound server when empty).
    TimeVoice(const QString &name, double overlap, LoopOutputFactory output = {},
              QObject *parent = nullptr);
    // A recording at `url` (a local file), or none.
    TimeVoice(std::optional<QUrl> url, double overlap, LoopOutputFactory output = {},
              QObject *parent = nullptr);
    ~TimeVoice() override;

    // Where the shipped recording `name`.wav is: in the installed application's data folder
    // (share/orvane beside the binary's bin/), else in orvane/ of the XDG data folders. Nothing
    // else is searched: a build that is not installed stages its recordings in
    // <build>/share/orvane, and its runs name <build>/share in XDG_DATA_DIRS.
    static std::optional<QUrl> resourceURL(const QString &name);

    bool audible() const { return m_audible; }
    bool configured() const { return m_url.has_value(); }
    const std::optional<QUrl> &url() const { return m_url; }
    double overlap() const { return m_overlap; }

    // The sounding volume is the fade's level times `gain`. The fade heads for `level` while
    // `playing` and `gain` > 0, else for silence: over 0 s when following a clock fader, 5 s when
    // set by hand, 0.25 s when stopping.
    void setLevel(double level, float gain, bool playing, bool followsFader = false);

    // State, for the mix's tests and diagnostics.
    float target() const { return m_target; }
    float manualGain() const { return m_manualGain; }
    bool followsFader() const { return m_followsFader; }
    bool hasBuffer() const { return m_buffer != nullptr; }
    bool isLoading() const { return m_loading != nullptr; }
    const MixFade &fade() const { return *m_fade; }
    LoopOutput *output() const { return m_output.get(); }

Q_SIGNALS:
    void audibleChanged();

private:
    using Loaded = std::shared_ptr<const PcmBuffer>;

    void load();
    void finishLoading(Loaded buffer);
    void updatePlayback(double fadeDuration);
    void updateIndicator();

    bool m_audible = false;
    std::optional<QUrl> m_url;
    double m_overlap;
    LoopOutputFactory m_outputFactory;
    std::unique_ptr<LoopOutput> m_output;
    MixFade *m_fade;
    Loaded m_buffer;
    QFutureWatcher<Loaded> *m_loading = nullptr;
    float m_target = 0.0f;
    bool m_followsFader = false;
    float m_manualGain = 0.0f;
};
