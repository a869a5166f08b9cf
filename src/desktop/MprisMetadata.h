#pragma once

#include "radio/WebTrack.h"

#include <QDBusObjectPath>
#include <QVariantMap>

#include <optional>

// What the desktop's media controls show of the current track, in the shape MPRIS asks for.
namespace MprisMetadata {

// A D-Bus object path that names the track: catalog ids may hold any character, so everything
// outside [A-Za-z0-9] is written as _XX (hex); "the same id, the same path" is all that matters.
QDBusObjectPath trackPath(const QString &trackID);
// The path MPRIS reserves for "no track".
QDBusObjectPath noTrack();

// mpris:trackid, xesam:title, xesam:artist (the creator, when the catalog names one), xesam:url
// (the track page) and mpris:length in microseconds: the catalog's duration, else
// `playerSeconds`, what the track's player has found out (0 or NaN when it knows nothing yet).
// No track: only the trackid.
QVariantMap of(const std::optional<WebTrack> &track, double playerSeconds = 0);

} // namespace MprisMetadata
