/*
 * Brings the radio model up from disk and holds its published state. The constructor loads
 * preferences and ratings, installs the cached catalog at once or leaves it for a worker thread,
 * and only then connects the system events and starts the tick. Most setters compare first and
 * signal after the member is assigned, so a slot that reads the model back sees the new value.
 * setTracks() signals on each call, after rebuilding the scenes and tags that depend on the
 * tracks. The getters at the end derive texts, ratings and gain from this state on demand.
 */
#include "radio/StreamingModel.h"

#include "media/MixFade.h"
#include "common/Clock.h"
#include "common/Logging.h"
#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/CatalogFetcher.h"
#include "radio/TagOrder.h"
#include "radio/WebPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

StreamingModel::StreamingModel(const std::optional<QString> &root, bool automaticTimer,
                               Clock *clock, SystemEvents *events, QObject *parent)
    : QObject(parent), m_clock(clock ? *clock : Clock::system()),
      m_events(events ? events : SystemEvents::shared()),
      m_availableScenes(SceneChoice::choices({})), m_playbackPosition(new PlaybackPosition(this)),
      m_root(root ? *root : StoragePaths::defaultRoot()), m_store(m_root), m_ratingsStore(m_root)
{
    m_lastCatalogAttempt = m_clock.now();
    // Baseline for the stall check in tick(); loadActive() and promote() set it again for each new
    // track.
    m_lastMovement = m_clock.monotonic();

    // A load that throws leaves the default preferences in place. The volume is brought into 0 to
    // 1 in memory only: 1.5 becomes 1, -0.2 becomes 0. NaN needs its own test because it compares
    // false with everything and would pass both range checks.
    try {
        m_preferences = m_store.load();
        const float volume = m_preferences.volume;
        if (std::isnan(volume) || volume < 0.0f)
            m_preferences.volume = 0.0f;
        else if (volume > 1.0f)
            m_preferences.volume = 1.0f;
    } catch (const std::exception &error) {
        qCWarning(lcRadio) << "preferences unreadable, protecting the file:" << error.what();
        m_storageBlocked = true;
    }

    // A separate try block, so that an unreadable preferences file does not keep the ratings from
    // loading, nor the other way round.
    try {
        m_ratingPreferences = m_ratingsStore.load();
    } catch (const std::exception &error) {
        qCWarning(lcRadio) << "ratings unreadable, protecting the file:" << error.what();
        m_ratingsStorageBlocked = true;
    }
    // Asked for after both loads, when both blocked flags are settled.
    m_notice = protectionNotice();

    loadCachedCatalog();

    // These two are connected with or without the timer; only the stop on sleep below depends on
    // automaticTimer. Qt calls slots in connection order, so on sleep the refresh is held before
    // playback stops.
    connect(m_events, &SystemEvents::willSleep, this, &StreamingModel::holdRefreshForSleep);
    connect(m_events, &SystemEvents::didWake, this, &StreamingModel::holdRefreshAfterWake);

    // End and failure of the active item reach us as player signals (see makePlayer); they are
    // queued so the engine never re-enters itself from inside a player callback.
    if (automaticTimer) {
        m_timer = new QTimer(this);
        // Five ticks a second give the 1.5 s crossfade seven or eight volume steps.
        m_timer->setInterval(200);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &StreamingModel::tick);
        m_timer->start();
        connect(m_events, &SystemEvents::willSleep, this, [this] {
            stop(QStringLiteral("スリープで停止しました。再生ボタンで再開できます。"));
        });
    }
}

StreamingModel::~StreamingModel()
{
    // Waiting does not run the finished handler, which needs the event loop, so no catalog is
    // installed into a model that is going away.
    if (m_cacheReader)
        m_cacheReader->waitForFinished();
    // Release players while the rest of the model still exists.
    releasePlayer(m_outgoing);
    releasePlayer(m_standby);
    releasePlayer(m_active);
}

void StreamingModel::loadCachedCatalog()
{
    if (CatalogCache::readInBackground()) {
        // Read when the first refresh is asked for, which the screen does once it is on show.
        m_cachePending = true;
        return;
    }
    // The direct path: the catalog is in place before the constructor returns.
    const CachedCatalog cached = CatalogCache::read(m_root);
    installCachedCatalog(cached.catalog, cached.date);
}

// Reads the cached catalog on a worker thread and installs it on the model's own thread, where the
// watcher lives and delivers its signal.
void StreamingModel::startCacheRead()
{
    m_cachePending = false;
    m_cacheReader = new QFutureWatcher<CachedCatalog>(this);
    // Connected before setFuture(), so that a read which ends at once is not missed.
    connect(m_cacheReader, &QFutureWatcherBase::finished, this, [this] {
        const CachedCatalog cached = m_cacheReader->result();
        // The watcher is still emitting its signal here, so it must not be deleted directly. The
        // pointer is cleared before refresh() can run, which then finds no read in progress.
        m_cacheReader->deleteLater();
        m_cacheReader = nullptr;
        installCachedCatalog(cached.catalog, cached.date);
        // The flag is cleared before the call, so a request made during refresh() is not wiped out
        // afterwards.
        if (std::exchange(m_refreshAfterCache, false))
            refresh();
    });
    // The worker gets its own copy of the path and touches nothing of the model.
    m_cacheReader->setFuture(
        QtConcurrent::run([root = m_root] { return CatalogCache::read(root); }));
}

void StreamingModel::installCachedCatalog(const std::optional<Catalog> &catalog,
                                          const QDateTime &date)
{
    // Without a cached catalog the tracks, the status text and the date stay as they were.
    if (!catalog)
        return;
    setTracks(catalog->tracks);
    setStatus(QStringLiteral("前回の曲一覧です。再生にはネット接続が必要です。"));
    setCatalogDate(date);
}

// --- observable state -------------------------------------------------------------------------

void StreamingModel::setTracks(const QList<WebTrack> &tracks)
{
    m_tracks = tracks;
    // Takes the time from the model's clock, so that "latest" follows a clock handed in by the
    // caller.
    m_availableScenes = SceneChoice::choices(m_tracks, m_clock.now());
    const bool known = std::any_of(m_availableScenes.begin(), m_availableScenes.end(),
                                   [&](const SceneChoice &s) { return s.id == m_selectedSceneID; });
    if (!known)
        setSelectedSceneID(QStringLiteral("all"));
    // Scenes and tags are both renewed before tracksChanged, which is the only signal for them: a
    // slot may read all three together.
    m_availableTags = sortedTags(m_tracks);
    Q_EMIT tracksChanged();
}

void StreamingModel::setRealtime(bool realtime)
{
    if (realtime == m_realtime)
        return;
    m_realtime = realtime;
    Q_EMIT realtimeChanged();
}

void StreamingModel::setPreferences(const Preferences &preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    Q_EMIT preferencesChanged();
}

void StreamingModel::setRatingPreferences(const RatingPreferences &ratings)
{
    if (ratings == m_ratingPreferences)
        return;
    m_ratingPreferences = ratings;
    Q_EMIT ratingPreferencesChanged();
}

void StreamingModel::setSelectedSceneID(const QString &id)
{
    // An unknown id is turned into "all" before the comparison. With "latest" selected, an unknown
    // id therefore switches to "all" and signals; with "all" selected it does nothing.
    QString value = id;
    if (value != QLatin1String("all") && value != QLatin1String("latest")) {
        const auto focused = SceneChoice::focusedScenes();
        const bool isFocused = std::any_of(focused.begin(), focused.end(),
                                           [&](const SceneChoice &s) { return s.id == value; });
        if (!isFocused)
            value = QStringLiteral("all");
    }
    if (value == m_selectedSceneID)
        return;
    m_selectedSceneID = value;
    Q_EMIT selectedSceneIDChanged();
}

void StreamingModel::setSelectedListID(const std::optional<QString> &id)
{
    // No list and a list with an empty id are different values here.
    if (id == m_selectedListID)
        return;
    m_selectedListID = id;
    Q_EMIT selectedListIDChanged();
}

void StreamingModel::setCurrent(const std::optional<WebTrack> &track)
{
    if (track == m_current)
        return;
    m_current = track;
    Q_EMIT currentChanged();
}

void StreamingModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void StreamingModel::setIsPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void StreamingModel::setStatus(const QString &text)
{
    // tick() sets the status five times a second; this check keeps a steady text from signalling
    // each time.
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged();
}

void StreamingModel::setNotice(const QString &text)
{
    // While a standby player stands failed, tick() repeats its notice, which is published once.
    if (text == m_notice)
        return;
    m_notice = text;
    Q_EMIT noticeChanged();
}

void StreamingModel::setLoadingCatalog(bool loading)
{
    if (loading == m_loadingCatalog)
        return;
    m_loadingCatalog = loading;
    Q_EMIT loadingCatalogChanged();
}

void StreamingModel::setCatalogDate(const QDateTime &date)
{
    // Validity is compared too, so that going between no date and a date counts as a change.
    if (date == m_catalogDate && date.isValid() == m_catalogDate.isValid())
        return;
    m_catalogDate = date;
    Q_EMIT catalogDateChanged();
}

void StreamingModel::setSequentialList(bool sequential)
{
    if (sequential == m_sequentialList)
        return;
    m_sequentialList = sequential;
    Q_EMIT sequentialListChanged();
}

void StreamingModel::setMusicEnabled(bool enabled)
{
    if (enabled == m_musicEnabled)
        return;
    m_musicEnabled = enabled;
    Q_EMIT musicEnabledChanged();
}

// --- derived values ---------------------------------------------------------------------------

bool StreamingModel::ratingsEnabled() const
{
    // A blocked ratings file turns ratings off, whatever the switch in memory says.
    return m_ratingPreferences.enabled && !m_ratingsStorageBlocked;
}

std::optional<int> StreamingModel::rating(const QString &trackID) const
{
    const auto it = m_ratingPreferences.tracks.constFind(trackID);
    // No entry means not rated, which callers must keep apart from a value. The answer does not
    // depend on ratingsEnabled().
    if (it == m_ratingPreferences.tracks.constEnd())
        return std::nullopt;
    return int(it->value);
}

QString StreamingModel::modeText() const
{
    // The sequential flag counts only with a list selected; a scene is described as shuffled even
    // when the flag is set.
    if (m_selectedListID && m_sequentialList)
        return QStringLiteral("リストの順番でくり返し");
    return QStringLiteral("全曲を一巡するまで重複なしでランダム再生");
}

QString StreamingModel::selectionName() const
{
    // A selected list wins over the scene, whose id is kept meanwhile. An id that matches no
    // stored list gets the general word for a playlist.
    if (m_selectedListID) {
        for (const SavedList &list : m_preferences.playlists) {
            if (list.id == *m_selectedListID)
                return list.name;
        }
        return QStringLiteral("プレイリスト");
    }
    for (const SceneChoice &scene : m_availableScenes) {
        if (scene.id == m_selectedSceneID)
            return scene.heading();
    }
    return SceneChoice::all().heading();
}

double StreamingModel::progress() const
{
    // The position lives in an object of its own, so moving it on at each tick sends none of the
    // model's signals.
    return m_playbackPosition->progress();
}
double StreamingModel::elapsed() const
{
    return m_playbackPosition->elapsed();
}
double StreamingModel::length() const
{
    return m_playbackPosition->length();
}
void StreamingModel::setProgress(double value)
{
    m_playbackPosition->setProgress(value);
}
void StreamingModel::setElapsed(double value)
{
    m_playbackPosition->setElapsed(value);
}
void StreamingModel::setLength(double value)
{
    m_playbackPosition->setLength(value);
}

float StreamingModel::startupGain() const
{
    // Without a start fade the factor is 1 and leaves the volume alone. With the fade at 0.5, a
    // volume of 0.8 and an output gain of 1, fullGain() gives 0.4.
    return m_initialFade ? m_initialFade->gain() : 1.0f;
}
