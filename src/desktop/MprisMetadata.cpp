#include "desktop/MprisMetadata.h"

#include <QStringList>

#include <cmath>

namespace MprisMetadata {

QDBusObjectPath trackPath(const QString &trackID)
{
    QString path = QStringLiteral("/org/ebrinworks/Orvane/track/t");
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

QVariantMap of(const std::optional<WebTrack> &track)
{
    if (!track)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(noTrack())}};
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath(track->id))},
        {QStringLiteral("xesam:title"), track->title},
        {QStringLiteral("xesam:artist"), QStringList{track->creator}},
    };
    if (!track->pageUrl.isEmpty())
        map.insert(QStringLiteral("xesam:url"), track->pageUrl);
    const std::optional<double> seconds = track->music.durationSeconds;
    if (seconds && std::isfinite(*seconds) && *seconds > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(*seconds * 1e6)));
    return map;
}

} // namespace MprisMetadata
