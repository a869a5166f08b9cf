#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct LocalRating;

// Deals track ids without repeats: every id of the pool once per cycle, in a fresh shuffle each
// cycle (or in pool order), never opening a cycle with the id that closed the previous one.
struct RadioDeck
{
    QStringList pool;
    QStringList remaining;
    std::optional<QString> last;
    int cycle = 0;
    bool random = true;

    void reset(const QStringList &ids, bool random = true,
               const std::optional<QString> &first = std::nullopt,
               const std::optional<QString> &avoiding = std::nullopt);
    std::optional<QString> next();
    // Takes the new pool only between cycles; a cycle in progress finishes on the old one.
    void updatePoolAtBoundary(const QStringList &ids);

private:
    void refill();
};

// Rotation over the rating slots, one slot per cycle: all tracks, all but "play less", only
// "play more".
struct PreferenceRounds
{
    int phase = 0;

    void reset() { phase = 0; }
    QStringList nextPool(const QStringList &ids, const QMap<QString, LocalRating> &ratings,
                         bool enabled);
};

// The ids in order with repeats removed, first occurrence kept.
QStringList uniqueIDs(const QStringList &ids);
