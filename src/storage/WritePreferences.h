#pragma once

#include "storage/Preferences.h"
#include "storage/RatingPreferences.h"

#include <QString>

// Encodes a stored document compactly and replaces the file at `target` with it through a
// temporary ".preferences-<UUID>.tmp" beside it and rename(2). Missing parent folders are created.
// Throws CatalogError::invalid() when the document cannot be encoded and std::system_error when
// the disk refuses; the old file is then untouched and no temporary file is left.
void writePreferences(const Preferences &value, const QString &target);
void writePreferences(const RatingPreferences &value, const QString &target);
