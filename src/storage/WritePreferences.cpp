/*
 * Encodes either document before StoredFile::replace is called, so a value that cannot be encoded
 * leaves the disk untouched.
 */
#include "storage/WritePreferences.h"

#include "storage/StoredFile.h"

namespace {
const QString tempPrefix = QStringLiteral(".preferences-");
}

void writePreferences(const Preferences &value, const QString &target)
{
    StoredFile::replace(value.encode(), target, tempPrefix);
}

void writePreferences(const RatingPreferences &value, const QString &target)
{
    StoredFile::replace(value.encode(), target, tempPrefix);
}
