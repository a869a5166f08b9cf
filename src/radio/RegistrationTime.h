#pragma once

#include <QStringView>

#include <optional>

// Reads an internet date-time text: a full date, "T", a time with or without a fraction of a
// second, and "Z" or a "+hh:mm" / "-hh:mm" offset. Returns milliseconds since 1970-01-01 UTC, or
// none for anything else, including impossible dates (month 13, 30 February) and times.
std::optional<qint64> registrationTimeMSecs(QStringView text);
