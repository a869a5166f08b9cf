/*
 * Declares the single object that ties catalog, selection, stored settings and playback together.
 * Playback runs from start() through setUpDeck() and loadActive() to a first player, after which
 * tick() carries it on: it prepares a standby player near the end of a track and promotes it to
 * active, while the old one fades out. stop() releases every player, and the other ways out of
 * playback end there. A catalog comes from the cache first and from refresh() later, and
 * setTracks() renews what is derived from it. Public getters expose the state, while most setters
 * are private so that changes pass through the model's own operations.
 */
#pragma once

#include "radio/CatalogCache.h"
#include "radio/PlaybackPosition.h"
#include "radio/RadioDeck.h"
#include "radio/SceneChoice.h"
#include "radio/WebTrack.h"
#include "storage/Preferences.h"
#include "storage/PreferencesStore.h"
#include "storage/RatingPreferences.h"
#include "storage/RatingsStore.h"
#include "storage/StoragePaths.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class Clock;
class SystemEvents;
class NetworkPlayer;
class MixFade;
class CatalogFetcher;

// The radio: the catalog track list, the scenes, the listener's stored preferences and ratings,
// the current selection, the music players and the two one-line texts the screen shows.
class StreamingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<WebTrack> tracks READ tracks NOTIFY tracksChanged)
    Q_PROPERTY(bool realtime READ realtime WRITE setRealtime NOTIFY realtimeChanged)
    Q_PROPERTY(Preferences preferences READ preferences NOTIFY preferencesChanged)
    Q_PROPERTY(
        RatingPreferences ratingPreferences READ ratingPreferences NOTIFY ratingPreferencesChanged)
    Q_PROPERTY(bool ratingsStorageBlocked READ ratingsStorageBlocked CONSTANT)
    Q_PROPERTY(QString selectedSceneID READ selectedSceneID WRITE setSelectedSceneID NOTIFY
                   selectedSceneIDChanged)
    Q_PROPERTY(
        std::optional<QString> selectedListID READ selectedListID NOTIFY selectedListIDChanged)
    Q_PROPERTY(std::optional<WebTrack> current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString protectionNotice READ protectionNotice CONSTANT)
    Q_PROPERTY(bool loadingCatalog READ loadingCatalog NOTIFY loadingCatalogChanged)
    Q_PROPERTY(QDateTime catalogDate READ catalogDate NOTIFY catalogDateChanged)
    Q_PROPERTY(bool sequentialList READ sequentialList NOTIFY sequentialListChanged)
    Q_PROPERTY(bool musicEnabled READ musicEnabled NOTIFY musicEnabledChanged)

public:
    // `root` is the storage folder (the per-user default when empty). With `automaticTimer`
    // false there is no playback timer and no sleep observer; tests call tick() by hand.
    explicit StreamingModel(const std::optional<QString> &root = std::nullopt,
                            bool automaticTimer = true, Clock *clock = nullptr,
                            SystemEvents *events = nullptr, QObject *parent = nullptr);
    // Defined in the .cpp file, because the unique_ptr members point to types only
    // forward-declared here and need them complete to delete them.
    ~StreamingModel() override;

    // Observable state.
    const QList<WebTrack> &tracks() const { return m_tracks; }
    bool realtime() const { return m_realtime; }
    void setRealtime(bool realtime);
    const Preferences &preferences() const { return m_preferences; }
    const RatingPreferences &ratingPreferences() const { return m_ratingPreferences; }
    bool ratingsStorageBlocked() const { return m_ratingsStorageBlocked; }
    bool storageBlocked() const { return m_storageBlocked; }
    // The warning of a protected store, which stays on show while the run lasts; "" when
    // nothing is protected.
    QString protectionNotice() const;
    const QString &selectedSceneID() const { return m_selectedSceneID; }
    void setSelectedSceneID(const QString &id);
    const std::optional<QString> &selectedListID() const { return m_selectedListID; }
    // stop() leaves this set, so it still names the last track while nothing plays; ask running()
    // to tell the two apart.
    const std::optional<WebTrack> &current() const { return m_current; }
    // True from a successful start() until stop(), including while a track loads or stalls.
    // isPlaying() is narrower: it needs a ready player that reports playing at a position above 0.
    bool running() const { return m_running; }
    bool isPlaying() const { return m_isPlaying; }
    const QString &status() const { return m_status; }
    const QString &notice() const { return m_notice; }
    bool loadingCatalog() const { return m_loadingCatalog; }
    const QDateTime &catalogDate() const { return m_catalogDate; }
    bool sequentialList() const { return m_sequentialList; }
    bool musicEnabled() const { return m_musicEnabled; }

    // Derived values.
    const QList<SceneChoice> &scenes() const { return m_availableScenes; }
    const QStringList &tags() const { return m_availableTags; }
    bool ratingsEnabled() const;
    std::optional<int> rating(const QString &trackID) const;
    QString modeText() const;
    QString selectionName() const;
    QList<WebTrack> selection() const;
    PlaybackPosition *playbackPosition() const { return m_playbackPosition; }
    double progress() const;
    double elapsed() const;
    double length() const;
    // These are public because the engine's startPosition(), a free function, resets the position
    // through them.
    void setProgress(double value);
    void setElapsed(double value);
    void setLength(double value);
    float startupGain() const;
    const QString &storageRoot() const { return m_root; }

    // Catalog refresh.
    Q_INVOKABLE void refresh();
    // The refresh takes its network access through this; tests give it a fetcher of their own.
    void setCatalogFetcherFactory(std::function<std::unique_ptr<CatalogFetcher>()> factory);
    QDateTime lastCatalogAttempt() const { return m_lastCatalogAttempt; }

    // Selection.
    void selectScene(const SceneChoice &scene);
    void selectList(const QString &id);
    void setSequential(bool sequential);

    // Playback.
    Q_INVOKABLE void toggle();
    // Stops first, even when already running, so a failed deck set-up leaves the radio stopped.
    // The first track is faded in over 0.5 s.
    void start(const std::optional<WebTrack> &track = std::nullopt);
    // Works in any state: it drops all three players and sets elapsed time and progress to 0, but
    // keeps the length and the current track.
    void stop(const QString &text = QStringLiteral("停止中"));
    // Cuts over without a crossfade and does nothing when stopped. It takes the standby player if
    // there is one and otherwise makes one on the spot; if that fails, the radio stops.
    Q_INVOKABLE void next();
    // Only mutes: tracks go on playing and changing unheard, and players made later take over the
    // muted state.
    Q_INVOKABLE void toggleMusic();
    // A factor on top of the listener's volume, not stored. During a crossfade it keeps the split:
    // with volume 0.8, gain 0.5 and 0.75 s of the 1.5 s gone, both players get 0.2.
    void setOutputGain(float gain);
    // Clamps to 0 to 1, with NaN as 0, and hands the result to persist(). During a crossfade the
    // players are left to the next tick, which works out both levels; setting one here would break
    // the fade.
    void setVolume(float volume);
    // Looks after the refresh even when stopped, then moves playback on. For a 200 s track the
    // standby is prepared from 185 s and the crossfade starts from 197.45 s if the standby is
    // ready and likely to keep up; otherwise a hard cut follows from 199.92 s. The position is
    // updated before these checks because they work on the remaining time.
    void tick();
    // Makes the players of the engine; tests hand in a scripted fake.
    using PlayerFactory =
        std::function<std::unique_ptr<NetworkPlayer>(const QUrl &url, double forwardBuffer)>;
    // Affects only players made afterwards; an empty factory brings back the network player. A
    // factory may return null, which counts as a track that cannot be played.
    void setPlayerFactory(PlayerFactory factory);
    float outputGain() const { return m_outputGain; }
    // prepareNext() makes no standby while an outgoing player is left, so looking ahead does not
    // bring this to three.
    int playerCount() const;

    // Lists, ratings, clock, ambient settings.
    std::optional<QString> createList(const QString &name);
    void renameList(const QString &id, const QString &name);
    void deleteList(const QString &id);
    void toggleTrack(const QString &trackID, const QString &listID);
    void moveTrack(const QString &trackID, const QString &listID, int delta);
    void setRating(const QString &trackID, int value);
    void setRatingsEnabled(bool enabled);
    void resetRatings();
    void setClock(int minute);
    bool setEnvironment(const EnvironmentPreferences &settings);

    // Tracks of the engine (exposed for tests and the about sheet's diagnostics).
    NetworkPlayer *activePlayer() const { return m_active.get(); }
    NetworkPlayer *standbyPlayer() const { return m_standby.get(); }
    NetworkPlayer *outgoingPlayer() const { return m_outgoing.get(); }
    // Can be set while standbyPlayer() is null, when no player could be made for the track.
    const std::optional<WebTrack> &standbyTrack() const { return m_standbyTrack; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    const RadioDeck &deck() const { return m_deck; }
    const PreferenceRounds &preferenceRounds() const { return m_preferenceRounds; }

Q_SIGNALS:
    void tracksChanged();
    void realtimeChanged();
    void preferencesChanged();
    void ratingPreferencesChanged();
    void selectedSceneIDChanged();
    void selectedListIDChanged();
    void currentChanged();
    void runningChanged();
    void isPlayingChanged();
    void statusChanged();
    void noticeChanged();
    void loadingCatalogChanged();
    void catalogDateChanged();
    void sequentialListChanged();
    void musicEnabledChanged();

private:
    friend class StreamingModelTestAccess;

    // Setters that publish only a change.
    void setTracks(const QList<WebTrack> &tracks);
    void setPreferences(const Preferences &preferences);
    void setRatingPreferences(const RatingPreferences &ratings);
    void setSelectedListID(const std::optional<QString> &id);
    void setCurrent(const std::optional<WebTrack> &track);
    void setRunning(bool running);
    void setIsPlaying(bool playing);
    void setStatus(const QString &text);
    void setNotice(const QString &text);
    void setLoadingCatalog(bool loading);
    void setCatalogDate(const QDateTime &date);
    void setSequentialList(bool sequential);
    void setMusicEnabled(bool enabled);

    void loadCachedCatalog();
    void startCacheRead();
    void installCachedCatalog(const std::optional<Catalog> &catalog, const QDateTime &date);
    bool persist(const Preferences &document);
    bool persistRatings(const RatingPreferences &document);

    // Selection.
    bool setUpDeck(const std::optional<WebTrack> &track);
    std::optional<WebTrack> nextTrack();

    // Engine.
    void failCurrent();
    // Serves the first track and a failed one with no standby behind it. It tries one track and
    // stops the radio if there is none or no player can be made for it.
    void loadActive();
    // Returns null for a track without an audio address. The new player has the current mute state
    // and full gain. Its end and failure signals arrive queued and are dropped unless it is still
    // the active player, so a late signal from a replaced one cannot skip a track.
    std::unique_ptr<NetworkPlayer> makePlayer(const WebTrack &track);
    void prepareNext();
    // With `fade` the active player becomes the outgoing one and the new one starts at volume 0,
    // raised by tick(). Without it the old player is released and the new one starts at full gain.
    // With no standby player the radio stops.
    void promote(bool fade);
    float fullGain() const;
    // The incoming player's share: 0.6 s into the fade it is 0.4, and with no fade it is 1, so the
    // active player gets everything.
    double crossfadeFactor() const;
    // Takes the pointer by reference and leaves it null; a null pointer is accepted.
    void releasePlayer(std::unique_ptr<NetworkPlayer> &player);
    void onPlayerEnded(NetworkPlayer *player);
    void onPlayerFailed(NetworkPlayer *player);

    // Refresh.
    void finishRefresh();
    void scheduleRetry();
    void refreshIfDue();
    bool waitingForNetwork();
    void holdRefreshForSleep();
    void holdRefreshAfterWake();
    // Neither the clock nor the event source is owned: one passed to the constructor must outlive
    // the model.
    Clock &m_clock;
    SystemEvents *m_events = nullptr;

    QList<WebTrack> m_tracks;
    bool m_realtime = false;
    Preferences m_preferences;
    RatingPreferences m_ratingPreferences;
    bool m_ratingsStorageBlocked = false;
    QString m_selectedSceneID = QStringLiteral("latest");
    std::optional<QString> m_selectedListID;
    std::optional<WebTrack> m_current;
    bool m_running = false;
    bool m_isPlaying = false;
    QString m_status = QStringLiteral("曲の一覧を読み込んでいます…");
    QString m_notice;
    bool m_loadingCatalog = false;
    QDateTime m_catalogDate;
    bool m_sequentialList = false;
    bool m_musicEnabled = true;

    // Both are derived from m_tracks and renewed in setTracks(); assigning m_tracks elsewhere
    // would leave them stale.
    QList<SceneChoice> m_availableScenes;
    QStringList m_availableTags;
    PlaybackPosition *m_playbackPosition = nullptr;
    // Must stay declared before the two stores: members are initialised in this order, and both
    // stores are built from it.
    QString m_root;
    PreferencesStore m_store;
    RatingsStore m_ratingsStore;
    PreferenceRounds m_preferenceRounds;
    bool m_storageBlocked = false;
    QDateTime m_lastCatalogAttempt;
    std::function<std::unique_ptr<CatalogFetcher>()> m_fetcherFactory;
    std::unique_ptr<CatalogFetcher> m_catalogTask;
    // The cached copy, when the application reads it on a worker thread: pending until the first
    // refresh asks for it, which then waits for it.
    bool m_cachePending = false;
    // Not null only while a read is under way.
    QFutureWatcher<CachedCatalog> *m_cacheReader = nullptr;
    bool m_refreshAfterCache = false;
    // The automatic refresh: the retries after a failure, and the wait for the network after a
    // wake (from the sleep until the network is back).
    enum class WakeHold
    {
        None,
        Asleep,
        Waking
    };
    int m_failedRefreshes = 0;
    std::optional<QDateTime> m_retryAt;
    WakeHold m_wakeHold = WakeHold::None;
    double m_wokeAt = 0; // monotonic seconds

    PlayerFactory m_playerFactory;
    // Ownership moves from m_standby to m_active to m_outgoing. The signal handlers compare
    // against m_active, so a player must sit there before its end or failure counts.
    std::unique_ptr<NetworkPlayer> m_active;
    std::unique_ptr<NetworkPlayer> m_standby;
    // Keeps tick() from calling preroll() again on the same standby; prepareNext() clears it for
    // the next one.
    bool m_standbyPrerolled = false;
    std::optional<WebTrack> m_standbyTrack;
    std::unique_ptr<NetworkPlayer> m_outgoing;
    // Set and cleared together with m_outgoing. Both outlast the 1.5 s fade by 0.25 s, so they go
    // at the first tick from 1.75 s on.
    std::optional<double> m_fadeStarted; // monotonic seconds
    RadioDeck m_deck;
    QHash<QString, WebTrack> m_sessionTracks;
    // Back to 0 once a track gets past 2 s. The radio stops at the third failure in a row, or
    // sooner with fewer session tracks: with two, at the second.
    int m_consecutiveFailures = 0;
    // Only an advance of more than 0.05 s counts as movement: from 12.00, 12.04 does not and 12.20
    // does. After more than 20 s without one, tick() stops the radio.
    double m_lastPosition = 0;
    double m_lastMovement = 0; // monotonic seconds
    // Null without the automatic timer.
    QTimer *m_timer = nullptr;
    std::unique_ptr<MixFade> m_initialFade;
    // The fade starts at the first tick that finds the player playing, so a slow load does not use
    // it up in silence.
    bool m_initialFadeStarted = false;
    // Neither stop() nor start() resets this, so a lowered gain carries over to the next start.
    float m_outputGain = 1.0f;
};
