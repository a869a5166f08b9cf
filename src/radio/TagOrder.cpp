#include "radio/TagOrder.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>

QStringList sortedTags(const QList<WebTrack> &tracks)
{
    QSet<QString> seen;
    QStringList tags;
    for (const WebTrack &track : tracks) {
        for (const QString &tag : track.tags) {
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags.append(tag);
            }
        }
    }
    // The C locale collates by code point and ignores numeric mode; the listener reads Japanese.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::Japanese, QLocale::Japan)
                                                       : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Tags the collation holds equal ("a" and "A") still get one fixed order.
    std::sort(tags.begin(), tags.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return tags;
}
