/*
 * Builds the sound sources and their mix, then turns their signals into the values and signals the
 * window binds to. The displayed minute is settled in updateMinute from real time, a dragged dial
 * or saved settings, and passes to the mix through syncClock, which holds it back until shown has
 * run. Sound edits travel the other way: they go to the radio or the mix, and the views learn the
 * result when those objects signal a change. A dial preview lives only in memory until it is
 * committed, the application becomes inactive or quits, or this object is destroyed.
 */
#include "screens/RadioHome.h"

#include "OrvaneConfig.h"
#include "ambient/AmbientModel.h"
#include "ambient/ClockFader.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/LakeClock.h"
#include "common/SettingsFiles.h"
#include "ambient/PlaybackMix.h"
#include "ambient/TimeVoice.h"
#include "common/Clock.h"
#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"

#include <QSettings>

#include <cmath>

namespace {

constexpr auto legacyLightKey = "lakeLightPosition";

// True only for an exact match of the name, a space and the word for stopped or playing, so "雨音
// 再生中" is ordinary for 雨音. Any other text counts as a problem to show.
bool ordinary(const QString &status, const QString &name)
{
    return status == name + QStringLiteral(" 停止中") || status == name + QStringLiteral(" 再生中");
}

} // namespace

RadioHome::RadioHome(const std::optional<QString> &root, Clock *clock, SystemEvents *events,
                     QObject *parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system()),
      m_events(events ? events : SystemEvents::shared())
{
    // Set before anything else, because month() and updateMinute() both read it.
    m_now = m_clock->now();
    {
        SettingsFiles::guard();
        const QSettings defaults;
        m_rainVisuals = defaults.value("rainVisualsEnabled", true).toBool();
        m_riverVisuals = defaults.value("riverVisualsEnabled", true).toBool();
        m_rippleVisuals = defaults.value("rippleVisualsEnabled", true).toBool();
    }

    // Loops and tones follow a redirect only to where the catalog itself may come from, as the
    // radio's own players do; they play the copy of their file fetched once into the cache.
    // Each sound is its own stream in the desktop's mixer, under its own name.
    const auto players = [](const QString &streamName) {
        return localCopyPlayerFactory(&WebPolicy::isAllowed, streamName);
    };
    // The order matters: the mix reads the radio's saved settings when it is made.
    m_radio = new StreamingModel(root, true, m_clock, m_events, this);
    m_frequency =
        new ExclusiveFrequencyModel(m_clock, m_events, players(QStringLiteral("トーン")), this);
    m_rain = new AmbientModel(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, m_clock,
                              m_events, players(QStringLiteral("雨")), this);
    m_river = new AmbientModel(AmbientModel::riverURL(), true, QStringLiteral("川の音"), 0.25f,
                               m_clock, m_events, players(QStringLiteral("川")), this);
    // Made last of the sound objects, since it takes pointers to the other four.
    m_mix = new PlaybackMix(m_radio, m_rain, m_river, m_frequency, m_clock, {}, this);

    // Single shot and armed again after every tick, so each wait is worked out afresh from the
    // clock and errors do not add up.
    m_minuteTimer.setSingleShot(true);
    // The default coarse type tolerates about 5 percent, which is 3 seconds on a one-minute wait.
    m_minuteTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_minuteTimer, &QTimer::timeout, this, [this] {
        setNow(m_clock->now());
        armMinuteTimer();
    });
    m_dayTimer.setSingleShot(true);
    connect(&m_dayTimer, &QTimer::timeout, this, [this] {
        syncClock();
        armDayTimer();
    });

    connect(m_radio, &StreamingModel::realtimeChanged, this, [this] {
        if (realtime()) {
            setNow(m_clock->now());
            armMinuteTimer();
        } else {
            m_minuteTimer.stop();
        }
        updateMinute();
        Q_EMIT realtimeChanged();
        // updateMinute tells the mix only when the minute differs. If the switch leaves the minute
        // as it was, this call is what passes on the new real-time flag; otherwise it finds the
        // mix already told and does nothing.
        syncClock();
    });
    // This one signal covers the saved clock, the playlists and the volume, so everything derived
    // from the preferences is looked at again.
    connect(m_radio, &StreamingModel::preferencesChanged, this, [this] {
        updateMinute();
        updatePlaylists();
        Q_EMIT selectionChanged();
        Q_EMIT volumeChanged();
    });
    for (auto signal : {&StreamingModel::tracksChanged, &StreamingModel::selectedSceneIDChanged,
                        &StreamingModel::selectedListIDChanged})
        connect(m_radio, signal, this, &RadioHome::selectionChanged);
    connect(m_radio, &StreamingModel::currentChanged, this, [this] {
        Q_EMIT currentChanged();
        // The check marks in the playlist menu depend on which track is current.
        updatePlaylists();
    });
    // currentRating notifies through currentChanged, so a new rating has to raise that signal even
    // though the track is the same.
    connect(m_radio, &StreamingModel::ratingPreferencesChanged, this, &RadioHome::currentChanged);

    connect(m_mix, &PlaybackMix::settingsChanged, this, &RadioHome::environmentChanged);
    connect(m_frequency, &ExclusiveFrequencyModel::selectedIDChanged, this,
            &RadioHome::toneIDChanged);
    connect(m_radio, &StreamingModel::noticeChanged, this, &RadioHome::radioNoticeChanged);
    for (auto signal : {&StreamingModel::runningChanged, &StreamingModel::statusChanged})
        connect(m_radio, signal, this, &RadioHome::updateStatusLine);
    for (AmbientModel *loop : {m_rain, m_river}) {
        connect(loop, &AmbientModel::runningChanged, this, &RadioHome::updateStatusLine);
        connect(loop, &AmbientModel::statusChanged, this, &RadioHome::updateStatusLine);
        connect(loop, &AmbientModel::statusChanged, this, &RadioHome::problemLinesChanged);
    }
    // The selected tone decides whether the tone has a place in the status line at all, so its
    // status signal alone is not enough.
    connect(m_frequency, &ExclusiveFrequencyModel::selectedIDChanged, this,
            &RadioHome::updateStatusLine);
    connect(m_frequency, &ExclusiveFrequencyModel::statusChanged, this,
            &RadioHome::updateStatusLine);
    connect(m_frequency, &ExclusiveFrequencyModel::statusChanged, this,
            &RadioHome::problemLinesChanged);

    connect(m_events, &SystemEvents::applicationActiveChanged, this, &RadioHome::onActiveChanged);
    connect(m_events, &SystemEvents::willTerminate, this, &RadioHome::savePreview);

    // Nothing has signalled yet, so the derived values are filled in by hand. The minute leaves
    // its initial -1 here, while the mix is still told nothing.
    updateMinute();
    updateStatusLine();
    updatePlaylists();
    // Real time may already be on from the saved settings, in which case no realtimeChanged
    // arrives to start the timer.
    if (realtime())
        armMinuteTimer();
    armDayTimer();
}

RadioHome::~RadioHome()
{
    // The radio is a child object, deleted only after this body has run, so it can still take the
    // preview. If willTerminate saved it already, this does nothing.
    savePreview();
}

PlaybackPosition *RadioHome::playbackPosition() const
{
    return m_radio->playbackPosition();
}

TimeVoice *RadioHome::birds() const
{
    return m_mix->birds();
}

TimeVoice *RadioHome::crickets() const
{
    return m_mix->crickets();
}

ClockFader *RadioHome::birdsFader() const
{
    return m_mix->birdsFader();
}

ClockFader *RadioHome::cricketsFader() const
{
    return m_mix->cricketsFader();
}

// --- the clock ------------------------------------------------------------------------------

int RadioHome::month() const
{
    return m_now.toLocalTime().date().month();
}

bool RadioHome::cricketsInSeason() const
{
    return LakeClock::cricketsInSeason(month());
}

double RadioHome::lightPosition() const
{
    return LakeClock::light(m_minute);
}

bool RadioHome::realtime() const
{
    return m_radio->realtime();
}

void RadioHome::setNow(const QDateTime &now)
{
    // Read before m_now is replaced, since month() is computed from it.
    const int oldMonth = month();
    m_now = now;
    if (month() != oldMonth)
        Q_EMIT monthChanged();
    updateMinute();
}

void RadioHome::updateMinute()
{
    // The first source that applies wins: real time, then a running preview, then the saved clock
    // if it lies within 0 to 1439, and last the older light setting, with 0.0 when that was never
    // stored.
    int minute;
    if (realtime()) {
        minute = LakeClock::localMinute(m_now);
    } else if (m_previewMinute) {
        minute = *m_previewMinute;
    } else if (const auto &clock = m_radio->preferences().clock;
               clock && clock->minute >= 0 && clock->minute < 1440) {
        minute = int(clock->minute);
    } else {
        minute = LakeClock::legacyMinute(QSettings().value(legacyLightKey, 0.0).toDouble());
    }
    if (minute == m_minute)
        return;
    // Stored before the signal, because listeners read the minute, the palette and the light
    // position back from it.
    m_minute = minute;
    Q_EMIT minuteChanged();
    syncClock();
}

void RadioHome::syncClock()
{
    // Before the screen is shown the mix learns nothing; shown() tells it once.
    if (m_minute < 0 || !m_shown)
        return;
    // A real-time switch also changes the minute; the mix hears of it once.
    const std::tuple<int, int, bool> clock{m_minute, month(), realtime()};
    if (m_toldClock == clock)
        return;
    // Recorded before the call, so a nested syncClock with the same values stops at the check
    // above.
    m_toldClock = clock;
    m_mix->setClock(m_minute, month(), realtime());
}

void RadioHome::armMinuteTimer()
{
    // Waits for the next full minute: at 56,789 ms into a minute the timer gets 3,211 ms, and
    // exactly on the boundary a whole 60,000. Times before 1970 give a negative remainder, so
    // -1,000 is first turned into 59,000.
    const qint64 intoMinute = m_clock->now().toMSecsSinceEpoch() % 60000;
    m_minuteTimer.start(int(60000 - (intoMinute < 0 ? intoMinute + 60000 : intoMinute)));
}

void RadioHome::armDayTimer()
{
    const QDateTime now = m_clock->now().toLocalTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // The extra 50 ms land the tick just past midnight. At 23:59:59.900 the sum is 150 ms, raised
    // to 1,000; on a 25-hour day the wait is cut to 24 hours, and the early tick simply arms the
    // timer for the rest.
    m_dayTimer.start(int(std::clamp<qint64>(now.msecsTo(midnight) + 50, 1000, 86'400'000)));
}

void RadioHome::onActiveChanged()
{
    if (m_events->applicationActive()) {
        setNow(m_clock->now());
        // With a manual clock the minute may stay the same while the month has moved on, and then
        // setNow does not reach the mix.
        syncClock();
    } else {
        savePreview();
    }
}

void RadioHome::savePreview()
{
    if (!m_previewMinute)
        return;
    const int minute = *m_previewMinute;
    // Cleared before setClock, so that an updateMinute set off by the radio's signals no longer
    // picks the preview, and a nested savePreview finds nothing to save.
    m_previewMinute.reset();
    m_radio->setClock(minute);
    updateMinute();
}

void RadioHome::shown()
{
    if (m_shown)
        return;
    // Must be set before syncClock, which returns early while it is false. It also makes later
    // calls do nothing.
    m_shown = true;
    m_radio->refresh();
    syncClock();
}

void RadioHome::preview(int minute)
{
    // Wraps around the day in both directions: -10 becomes 1430 and 1450 becomes 10.
    minute = ((minute % 1440) + 1440) % 1440;
    // Set before real time goes off, because the realtimeChanged handler runs updateMinute, which
    // would otherwise jump to the saved clock for a moment.
    m_previewMinute = minute;
    m_radio->setRealtime(false);
    updateMinute();
}

void RadioHome::commitPreview()
{
    savePreview();
}

void RadioHome::toggleRealtime()
{
    // The shown minute is saved while real time is still on, so that updateMinute finds it as the
    // manual clock once the switch goes off.
    if (realtime())
        m_radio->setClock(m_minute);
    else
        setNow(m_clock->now());
    m_radio->setRealtime(!realtime());
}

// --- the radio ------------------------------------------------------------------------------

QString RadioHome::selectionName() const
{
    return m_radio->selectionName();
}

bool RadioHome::listSelected() const
{
    return m_radio->selectedListID().has_value();
}

bool RadioHome::hasTracks() const
{
    return !m_radio->tracks().isEmpty();
}

bool RadioHome::hasCurrent() const
{
    return m_radio->current().has_value();
}

QString RadioHome::currentID() const
{
    return m_radio->current() ? m_radio->current()->id : QString();
}

QString RadioHome::currentTitle() const
{
    return m_radio->current() ? m_radio->current()->title : QString();
}

int RadioHome::currentRating() const
{
    if (!m_radio->current())
        return 0;
    // Zero stands both for an unrated track and for no track.
    return m_radio->rating(m_radio->current()->id).value_or(0);
}

void RadioHome::updatePlaylists()
{
    QVariantList lists;
    const QString current = currentID();
    for (const SavedList &list : m_radio->preferences().playlists) {
        lists.append(QVariantMap{
            {QStringLiteral("id"), list.id},
            {QStringLiteral("name"), list.name},
            {QStringLiteral("checked"), !current.isEmpty() && list.trackIDs.contains(current)},
        });
    }
    // Preference changes that leave the lists alone, such as a new volume, stop here, so an open
    // menu is not rebuilt.
    if (lists == m_playlists)
        return;
    m_playlists = lists;
    Q_EMIT playlistsChanged();
}

double RadioHome::volume() const
{
    return m_radio->preferences().volume;
}

void RadioHome::setVolume(double volume)
{
    m_radio->setVolume(float(volume));
}

void RadioHome::rateCurrent(int value)
{
    if (!m_radio->current())
        return;
    const QString id = m_radio->current()->id;
    // With a rating of 1, pressing 1 stores 0 and pressing -1 stores -1. An unrated track has no
    // value to match, so the press is stored as it is.
    m_radio->setRating(id, m_radio->rating(id) == value ? 0 : value);
}

void RadioHome::toggleCurrentIn(const QString &listID)
{
    if (m_radio->current())
        m_radio->toggleTrack(m_radio->current()->id, listID);
}

// --- the environment ------------------------------------------------------------------------

QVariantMap RadioHome::environment() const
{
    return m_mix->settings().toJson().toVariantMap();
}

QString RadioHome::toneID() const
{
    return m_frequency->selectedID().value_or(QString());
}

QList<int> RadioHome::toneFrequencies() const
{
    return ExclusiveFrequencyModel::frequencies();
}

void RadioHome::toggleLayer(const QString &layer)
{
    // An unknown layer name changes nothing. The tone is not switched here but through toneOff and
    // chooseTone.
    m_mix->update([&](EnvironmentPreferences &s) {
        if (layer == QLatin1String("rain"))
            s.rainEnabled = !s.rainEnabled;
        else if (layer == QLatin1String("river"))
            s.riverEnabled = !s.riverEnabled;
        else if (layer == QLatin1String("birds"))
            s.birdsEnabled = !s.birdsEnabled;
        else if (layer == QLatin1String("crickets"))
            s.cricketsEnabled = !s.cricketsEnabled;
    });
}

void RadioHome::setLayerVolume(const QString &layer, double volume)
{
    const float value = float(volume);
    m_mix->update([&](EnvironmentPreferences &s) {
        if (layer == QLatin1String("rain"))
            s.rainVolume = value;
        else if (layer == QLatin1String("river"))
            s.riverVolume = value;
        else if (layer == QLatin1String("birds"))
            s.birdsVolume = value;
        else if (layer == QLatin1String("crickets"))
            s.cricketsVolume = value;
        else if (layer == QLatin1String("frequency"))
            s.frequencyVolume = value;
    });
}

void RadioHome::toneOff()
{
    // Only the switch is cleared; the chosen frequency and its volume stay in the settings.
    m_mix->update([](EnvironmentPreferences &s) { s.frequencyEnabled = false; });
}

void RadioHome::chooseTone(int hz)
{
    // Switch and frequency change in one update, so the mix never gets the tone turned on with the
    // previous choice. The number is stored as decimal text and is not checked against
    // toneFrequencies.
    m_mix->update([hz](EnvironmentPreferences &s) {
        s.frequencyEnabled = true;
        s.frequencyID = QString::number(hz);
    });
}

// --- status and problems --------------------------------------------------------------------

void RadioHome::updateStatusLine()
{
    // Only one source is named, the radio before the loops and the loops before the tone. Two
    // running loops share one text, and with nothing playing the radio's own status is shown.
    QString line;
    if (m_radio->running())
        line = m_radio->status();
    else if (m_rain->running() && m_river->running())
        line = QStringLiteral("雨と川の音");
    else if (m_rain->running())
        line = m_rain->status();
    else if (m_river->running())
        line = m_river->status();
    else if (m_frequency->selectedID())
        line = m_frequency->status();
    else
        line = m_radio->status();
    if (line == m_statusLine)
        return;
    m_statusLine = line;
    Q_EMIT statusLineChanged();
}

QString RadioHome::rainProblem() const
{
    const QString &status = m_rain->status();
    return ordinary(status, m_rain->soundName()) ? QString() : status;
}

QString RadioHome::riverProblem() const
{
    const QString &status = m_river->status();
    return ordinary(status, m_river->soundName()) ? QString() : status;
}

QString RadioHome::toneProblem() const
{
    const QString &status = m_frequency->status();
    // The tone's ordinary states carry no sound name in front, so they are compared as bare words
    // instead of through ordinary().
    return status == QStringLiteral("停止中") || status == QStringLiteral("再生中") ? QString()
                                                                                 : status;
}

QString RadioHome::protectionNotice() const
{
    return m_radio->protectionNotice();
}

QString RadioHome::radioNotice() const
{
    // The warning already has its own line.
    const QString notice = m_radio->notice();
    return notice == m_radio->protectionNotice() ? QString() : notice;
}

QStringList RadioHome::problemLines() const
{
    QStringList lines;
    // Keeps the order rain, river, tone; the list is empty when all is well.
    for (const QString &line : {rainProblem(), riverProblem(), toneProblem()})
        if (!line.isEmpty())
            lines.append(line);
    return lines;
}

// --- effect switches ------------------------------------------------------------------------

bool RadioHome::rainVisualsEnabled() const
{
    return m_rainVisuals;
}

bool RadioHome::riverVisualsEnabled() const
{
    return m_riverVisuals;
}

bool RadioHome::rippleVisualsEnabled() const
{
    return m_rippleVisuals;
}

// `value` refers to the member behind one switch, and `key` must be the name the constructor reads
// it from, or the choice is lost at the next start. An unchanged value is neither written nor
// signalled.
void RadioHome::setVisuals(bool &value, const char *key, bool enabled)
{
    if (value == enabled)
        return;
    value = enabled;
    QSettings().setValue(key, enabled);
    Q_EMIT visualsChanged();
}

void RadioHome::setRainVisualsEnabled(bool enabled)
{
    setVisuals(m_rainVisuals, "rainVisualsEnabled", enabled);
}

void RadioHome::setRiverVisualsEnabled(bool enabled)
{
    setVisuals(m_riverVisuals, "riverVisualsEnabled", enabled);
}

void RadioHome::setRippleVisualsEnabled(bool enabled)
{
    setVisuals(m_rippleVisuals, "rippleVisualsEnabled", enabled);
}

QString RadioHome::version() const
{
    return QStringLiteral(ORVANE_VERSION);
}

QString RadioHome::clockText(double seconds)
{
    // Checked first, because NaN would pass through the clamp and has no defined conversion to an
    // integer.
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Negative times become 0, and the upper bound keeps the conversion within 64 bits. Minutes do
    // not roll over into hours: 3725.9 is cut to 3725 and reads 62:05.
    const qint64 whole = qint64(std::floor(std::clamp(seconds, 0.0, 1e15)));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}
