#pragma once

#include "radio/WebTrack.h"

#include <QList>
#include <QStringList>

// Every tag of the tracks once, in the order a file browser would list them: by the locale's
// collation (Japanese when the system has none), ignoring case, with runs of digits compared by
// their value ("曲2" before "曲10").
QStringList sortedTags(const QList<WebTrack> &tracks);
