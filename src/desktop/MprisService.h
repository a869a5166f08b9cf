#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class PlaybackMix;
class QWindow;
class StreamingModel;

// The player as the desktop's media controls see it: the MPRIS 2 root and player interfaces at
// /org/mpris/MediaPlayer2. Play, pause and stop act like the big play button (start all, stop
// all), Next skips the track, Volume is the music volume the slider sets. Every change of a
// published property goes out at once as PropertiesChanged. The status is Stopped while the mix
// is off, Playing from the music's first sound until it is stopped (through its track changes),
// and Paused while something was asked to play that does not sound yet or only the ambience runs.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *preferredName = "org.mpris.MediaPlayer2.orvane";
    static constexpr const char *desktopEntry = "org.ebrinworks.Orvane";

    MprisService(StreamingModel *music, PlaybackMix *mix, QObject *parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the bus name, or preferredName + ".instance<pid>" when another
    // player holds it. False (and nothing exported) without a usable bus.
    bool registerOn(QDBusConnection bus);
    QString serviceName() const { return m_serviceName; }

    // The window Raise brings forward; without one the desktop is told raising is not possible.
    void setWindow(QWindow *window);

    // --- root ---
    bool canRaise() const { return !m_window.isNull(); }
    void raise();
    void quit();

    // --- player ---
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canPlay() const;
    bool canPause() const;
    bool canGoNext() const;

    void playPause();
    void play();
    void pause();
    void stop();
    void next();

private:
    // Compares what the desktop was last told with the models and announces the difference.
    void publish();
    // A new track: what the previous one's player knew of its length no longer applies.
    void onCurrentChanged();
    void onLengthChanged();
    void onMusicStateChanged();
    QVariantMap rootProperties() const;
    QVariantMap playerProperties() const;
    void announce(const QString &interface, const QVariantMap &now, QVariantMap &told);

    QPointer<StreamingModel> m_music;
    QPointer<PlaybackMix> m_mix;
    QPointer<QWindow> m_window;
    QDBusConnection m_bus;
    QString m_serviceName;
    QVariantMap m_toldRoot;
    QVariantMap m_toldPlayer;
    // The current track's length as its player reports it, for a track the catalog gives none.
    double m_playerLength = 0;
    // The music has sounded since it was started: a track change after that (Next, the end of a
    // track) is still playing, while the very start, before any sound, is not yet.
    bool m_musicSounded = false;
};
