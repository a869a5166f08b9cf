/*
 * Builds the MPRIS metadata map for a track: of() takes its mpris:trackid from trackPath(), or
 * from noTrack() when there is no track, and adds the optional entries just when they have a
 * usable value.
 */
#include "desktop/MprisMetadata.h"

#include <QStringList>

#include <cmath>

namespace MprisMetadata {

QDBusObjectPath trackPath(const QString &trackID)
{
    // The leading t keeps the last path element from being empty, which D-Bus forbids, when the id
    // is.
    QString path = QStringLiteral("/org/ebrinworks/Orvane/track/t");
    // The underscore is escaped too, so a literal "_5f" in an id cannot pass for an escaped byte:
    // "a_b" ends in "ta_5fb".
    for (const char byte : trackID.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            path += QLatin1Char(char(c));
        else
            path += QStringLiteral("_%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    return QDBusObjectPath(path);
}

QDBusObjectPath noTrack()
{
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

QVariantMap of(const std::optional<WebTrack> &track, double playerSeconds)
{
    if (!track)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(noTrack())}};
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath(track->id))},
        {QStringLiteral("xesam:title"), track->title},
    };
    // An empty name would show as an empty line, or as an artist called "".
    if (!track->creator.trimmed().isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{track->creator});
    if (!track->pageUrl.isEmpty())
        map.insert(QStringLiteral("xesam:url"), track->pageUrl);
    const auto known = [](double s) { return std::isfinite(s) && s > 0; };
    const std::optional<double> listed = track->music.durationSeconds;
    // A listed duration of 0 or NaN counts as absent; 183.5 seconds come out below as 183500000.
    const double seconds = listed && known(*listed) ? *listed : playerSeconds;
    if (known(seconds))
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(seconds * 1e6)));
    return map;
}

} // namespace MprisMetadata
