#pragma once

#include <QString>
#include <QStringView>

// The one comparison form of tags and search text: compatibility decomposition (full-width and
// half-width forms become one), diacritical marks removed, case folded, then trimmed of
// whitespace at both ends. Only ever compared with other normalised text, never shown.
QString normalize(QStringView text);
