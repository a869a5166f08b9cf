/*
 * Turns a requested level into a fading loop. setLevel() derives a target; the first positive one
 * starts a load on a worker thread, whose result comes back to finishLoading(), which makes the
 * output and enters updatePlayback(). From then on, setLevel() goes there directly. The output's
 * volume is the fade's level times the manual gain, whichever of the two moves, and the output is
 * stopped once a fade to zero completes.
 */
#include "ambient/TimeVoice.h"

#include "media/MixFade.h"
#include "ambient/TimeVoiceLoop.h"
#include "common/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr double byHandFade = 5.0;
constexpr double stopFade = 0.25;

} // namespace

TimeVoice::TimeVoice(const QString &name, double overlap, LoopOutputFactory output, QObject *parent)
    : TimeVoice(resourceURL(name), overlap, std::move(output), parent)
{}

TimeVoice::TimeVoice(std::optional<QUrl> url, double overlap, LoopOutputFactory output,
                     QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_overlap(overlap),
      m_outputFactory(output ? std::move(output) : defaultLoopOutputFactory()),
      m_fade(new MixFade(this))
{}

// A load still running finishes on its worker thread; its watcher goes with the voice, so the
// result is simply dropped.
TimeVoice::~TimeVoice() = default;

std::optional<QUrl> TimeVoice::resourceURL(const QString &name)
{
    const QString relative = QStringLiteral("TimeSounds/") + name + QStringLiteral(".wav");
    QStringList roots;
    // The binary's folder is known only once an application object exists; without one, only the
    // standard folders are searched.
    if (QCoreApplication::instance())
        roots << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane");
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << dir + QStringLiteral("/orvane");
    for (const QString &root : roots) {
        const QFileInfo file(QDir(root).filePath(relative));
        if (file.isFile()) {
            qCDebug(lcAmbient) << "recording" << file.canonicalFilePath();
            return QUrl::fromLocalFile(file.canonicalFilePath());
        }
    }
    qCDebug(lcAmbient) << "no recording" << relative;
    return std::nullopt;
}

void TimeVoice::setLevel(double level, float gain, bool playing, bool followsFader)
{
    const bool followsChanged = followsFader != m_followsFader;
    m_followsFader = followsFader;
    if (!m_url) {
        updateIndicator();
        return;
    }

    // A new gain acts at once, without a fade: with the fade at 0.5, going from 0.4 to 0.2 takes
    // the volume from 0.2 to 0.1.
    if (gain != m_manualGain || std::isnan(gain) || std::isnan(m_manualGain)) {
        m_manualGain = gain;
        if (m_buffer)
            m_output->setVolume(m_fade->gain() * gain);
    }

    // Only the sign of the gain matters here, so moving it from 0.2 to 0.3 keeps the target and
    // does not restart the fade. A NaN gain fails the comparison and means silence.
    const float newTarget = playing && gain > 0.0f ? float(level) : 0.0f;
    if (!followsChanged && newTarget == m_target) {
        // Asked to stop while still sounding: fade out again rather than trust an old fade.
        const bool stillSounding = !playing && m_buffer && m_output->isPlaying();
        if (!stillSounding) {
            updateIndicator();
            return;
        }
    }

    // Stored even while a load is running, because finishLoading() acts on the target as it stands
    // when the recording arrives.
    m_target = newTarget;
    if (m_buffer)
        updatePlayback(playing ? (followsFader ? 0.0 : byHandFade) : stopFade);
    else if (newTarget > 0.0f && !m_loading)
        load();
    updateIndicator();
}

void TimeVoice::load()
{
    m_loading = new QFutureWatcher<Loaded>(this);
    connect(m_loading, &QFutureWatcherBase::finished, this, [this] {
        // The member is cleared first so that a later load can start. The watcher is inside its
        // own signal, so it is deleted on a later turn and its result can still be read below.
        QFutureWatcher<Loaded> *watcher = m_loading;
        m_loading = nullptr;
        watcher->deleteLater();
        finishLoading(watcher->result());
    });
    // The worker gets copies and never touches the voice, which may be destroyed before the
    // reading ends.
    const QString path = m_url->toLocalFile();
    const double overlap = m_overlap;
    m_loading->setFuture(QtConcurrent::run([path, overlap]() -> Loaded {
        try {
            if (std::optional<PcmBuffer> loop = TimeVoiceLoop::read(path, overlap))
                return std::make_shared<const PcmBuffer>(std::move(*loop));
            qCDebug(lcAmbient) << "no loop can be made from" << path;
        } catch (const std::exception &error) {
            qCDebug(lcAmbient) << "cannot read" << path << error.what();
        }
        return nullptr;
    }));
}

void TimeVoice::finishLoading(Loaded buffer)
{
    // Without a buffer nothing is reported; the next positive level tries again.
    if (!buffer)
        return;
    m_buffer = std::move(buffer);
    m_output = m_outputFactory();
    m_output->setBuffer(m_buffer);
    connect(m_output.get(), &LoopOutput::interrupted, this, &TimeVoice::updateIndicator);
    // If the voice was told to stop during the load, the target is 0 and this starts nothing; the
    // buffer stays ready for the next request.
    updatePlayback(m_followsFader ? 0.0 : byHandFade);
}

void TimeVoice::updatePlayback(double fadeDuration)
{
    if (!m_buffer)
        return;
    if (m_target > 0.0f) {
        // An output that cannot start leaves the voice silent until the next change.
        if (!m_output->isRunning() && !m_output->start())
            return;
        if (!m_output->isPlaying()) {
            // Silenced before playing, so the loop is not heard at a leftover volume before the
            // fade takes over.
            m_output->setVolume(0.0f);
            m_output->play();
        }
    }
    if (!m_output->isPlaying())
        return;
    m_fade->move(
        m_target, fadeDuration,
        [this](float gain) {
            m_output->setVolume(gain * m_manualGain);
            updateIndicator();
        },
        [this] {
            // Silent now: give the audio device back.
            if (m_target == 0.0f) {
                m_output->stop();
                updateIndicator();
            }
        });
}

void TimeVoice::updateIndicator()
{
    // Playing alone is not enough: at the very start of a fade-in the volume is still 0, and the
    // voice does not yet count as audible.
    const bool audible = m_target > 0.0f && m_buffer && m_output && m_output->isRunning() &&
                         m_output->isPlaying() && m_output->volume() > 0.0f;
    if (audible == m_audible)
        return;
    m_audible = audible;
    Q_EMIT audibleChanged();
}
