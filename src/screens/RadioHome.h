#pragma once

#include "scene/LakePalette.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <tuple>

class AmbientModel;
class Clock;
class ClockFader;
class ExclusiveFrequencyModel;
class PlaybackMix;
class PlaybackPosition;
class StreamingModel;
class SystemEvents;
class TimeVoice;

// The root of the window: it owns the radio, the rain and river loops, the tone and the sound
// mix for as long as the window lives, keeps the clock minute the scene shows (saved, previewed
// while the dial is dragged, or real time) and hands the views plain values and actions.
class RadioHome : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application makes the one home")
    Q_MOC_INCLUDE("radio/StreamingModel.h")
    Q_MOC_INCLUDE("radio/PlaybackPosition.h")
    Q_MOC_INCLUDE("ambient/AmbientModel.h")
    Q_MOC_INCLUDE("ambient/ExclusiveFrequencyModel.h")
    Q_MOC_INCLUDE("ambient/PlaybackMix.h")
    Q_MOC_INCLUDE("ambient/ClockFader.h")
    Q_MOC_INCLUDE("ambient/TimeVoice.h")

    Q_PROPERTY(StreamingModel *radio READ radio CONSTANT)
    Q_PROPERTY(AmbientModel *rain READ rain CONSTANT)
    Q_PROPERTY(AmbientModel *river READ river CONSTANT)
    Q_PROPERTY(ExclusiveFrequencyModel *frequency READ frequency CONSTANT)
    Q_PROPERTY(PlaybackMix *mix READ mix CONSTANT)
    Q_PROPERTY(PlaybackPosition *playbackPosition READ playbackPosition CONSTANT)
    Q_PROPERTY(TimeVoice *birds READ birds CONSTANT)
    Q_PROPERTY(TimeVoice *crickets READ crickets CONSTANT)
    Q_PROPERTY(ClockFader *birdsFader READ birdsFader CONSTANT)
    Q_PROPERTY(ClockFader *cricketsFader READ cricketsFader CONSTANT)

    Q_PROPERTY(int minute READ minute NOTIFY minuteChanged)
    Q_PROPERTY(int month READ month NOTIFY monthChanged)
    Q_PROPERTY(bool cricketsInSeason READ cricketsInSeason NOTIFY monthChanged)
    Q_PROPERTY(LakePalette palette READ palette NOTIFY minuteChanged)
    Q_PROPERTY(double lightPosition READ lightPosition NOTIFY minuteChanged)
    Q_PROPERTY(bool realtime READ realtime NOTIFY realtimeChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY minuteChanged)

    Q_PROPERTY(QString selectionName READ selectionName NOTIFY selectionChanged)
    Q_PROPERTY(bool listSelected READ listSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY selectionChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString currentID READ currentID NOTIFY currentChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentChanged)
    Q_PROPERTY(int currentRating READ currentRating NOTIFY currentChanged)
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY playlistsChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

    Q_PROPERTY(QVariantMap environment READ environment NOTIFY environmentChanged)
    Q_PROPERTY(QString toneID READ toneID NOTIFY toneIDChanged)
    Q_PROPERTY(QList<int> toneFrequencies READ toneFrequencies CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QStringList problemLines READ problemLines NOTIFY problemLinesChanged)
    // The protected store's warning, first, and beneath it the radio's other notices.
    Q_PROPERTY(QString protectionNotice READ protectionNotice CONSTANT)
    Q_PROPERTY(QString radioNotice READ radioNotice NOTIFY radioNoticeChanged)
    Q_PROPERTY(QString rainProblem READ rainProblem NOTIFY problemLinesChanged)
    Q_PROPERTY(QString riverProblem READ riverProblem NOTIFY problemLinesChanged)
    Q_PROPERTY(QString toneProblem READ toneProblem NOTIFY problemLinesChanged)

    Q_PROPERTY(bool rainVisualsEnabled READ rainVisualsEnabled WRITE setRainVisualsEnabled NOTIFY
                   visualsChanged)
    Q_PROPERTY(bool riverVisualsEnabled READ riverVisualsEnabled WRITE setRiverVisualsEnabled
                   NOTIFY visualsChanged)
    Q_PROPERTY(bool rippleVisualsEnabled READ rippleVisualsEnabled WRITE setRippleVisualsEnabled
                   NOTIFY visualsChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    // `root` is the storage folder (the per-user default when empty); the clock and the system
    // events default to the real ones.
    explicit RadioHome(const std::optional<QString> &root = std::nullopt, Clock *clock = nullptr,
                       SystemEvents *events = nullptr, QObject *parent = nullptr);
    ~RadioHome() override;

    StreamingModel *radio() const { return m_radio; }
    AmbientModel *rain() const { return m_rain; }
    AmbientModel *river() const { return m_river; }
    ExclusiveFrequencyModel *frequency() const { return m_frequency; }
    PlaybackMix *mix() const { return m_mix; }
    PlaybackPosition *playbackPosition() const;
    TimeVoice *birds() const;
    TimeVoice *crickets() const;
    ClockFader *birdsFader() const;
    ClockFader *cricketsFader() const;

    int minute() const { return m_minute; }
    int month() const;
    bool cricketsInSeason() const;
    LakePalette palette() const { return LakePalette(m_minute); }
    double lightPosition() const;
    bool realtime() const;
    bool previewing() const { return m_previewMinute.has_value(); }

    QString selectionName() const;
    bool listSelected() const;
    bool hasTracks() const;
    bool hasCurrent() const;
    QString currentID() const;
    QString currentTitle() const;
    int currentRating() const;
    QVariantList playlists() const { return m_playlists; }
    double volume() const;

    QVariantMap environment() const;
    QString toneID() const;
    QList<int> toneFrequencies() const;
    QString statusLine() const { return m_statusLine; }
    QStringList problemLines() const;
    QString protectionNotice() const;
    QString radioNotice() const;
    QString rainProblem() const;
    QString riverProblem() const;
    QString toneProblem() const;

    bool rainVisualsEnabled() const;
    bool riverVisualsEnabled() const;
    bool rippleVisualsEnabled() const;
    void setRainVisualsEnabled(bool enabled);
    void setRiverVisualsEnabled(bool enabled);
    void setRippleVisualsEnabled(bool enabled);
    QString version() const;

    // The screen appeared: the first catalog refresh and the mix learns the clock.
    Q_INVOKABLE void shown();
    // The dial is being dragged to `minute`: real time goes off and the scene previews it.
    Q_INVOKABLE void preview(int minute);
    // The dial's change is finished: a preview becomes the saved clock.
    Q_INVOKABLE void commitPreview();
    // The real-time switch. Turning it off keeps the minute shown as the manual clock.
    Q_INVOKABLE void toggleRealtime();

    Q_INVOKABLE void setVolume(double volume);
    // The "more" (1) and "less" (-1) buttons: a second press clears the rating.
    Q_INVOKABLE void rateCurrent(int value);
    Q_INVOKABLE void toggleCurrentIn(const QString &listID);

    // Environment edits, applied at once through the mix and saved. `layer` is one of "rain",
    // "river", "birds", "crickets" (and "frequency" for volumes).
    Q_INVOKABLE void toggleLayer(const QString &layer);
    Q_INVOKABLE void setLayerVolume(const QString &layer, double volume);
    Q_INVOKABLE void toneOff();
    Q_INVOKABLE void chooseTone(int hz);

    // "m:ss" of a number of seconds; anything not finite reads 0:00.
    Q_INVOKABLE static QString clockText(double seconds);

Q_SIGNALS:
    void minuteChanged();
    void monthChanged();
    void realtimeChanged();
    void selectionChanged();
    void currentChanged();
    void playlistsChanged();
    void volumeChanged();
    void environmentChanged();
    void toneIDChanged();
    void statusLineChanged();
    void problemLinesChanged();
    void radioNoticeChanged();
    void visualsChanged();

private:
    void setNow(const QDateTime &now);
    void updateMinute();
    void updateStatusLine();
    void syncClock();
    void armMinuteTimer();
    void armDayTimer();
    void onActiveChanged();
    void savePreview();
    void setVisuals(bool &value, const char *key, bool enabled);
    // Rebuilds the lists shown in the track's list menu; tells only when they differ.
    void updatePlaylists();

    Clock *m_clock;
    SystemEvents *m_events;
    QDateTime m_now;
    std::optional<int> m_previewMinute;
    int m_minute = -1;
    bool m_shown = false;
    // What the mix was last told: (minute, month, realtime).
    std::optional<std::tuple<int, int, bool>> m_toldClock;
    // The effect switches, read once from the user defaults and written through.
    bool m_rainVisuals = true;
    bool m_riverVisuals = true;
    bool m_rippleVisuals = true;
    QString m_statusLine;
    QVariantList m_playlists;
    StreamingModel *m_radio;
    ExclusiveFrequencyModel *m_frequency;
    AmbientModel *m_rain;
    AmbientModel *m_river;
    PlaybackMix *m_mix;
    QTimer m_minuteTimer;
    QTimer m_dayTimer;
};
