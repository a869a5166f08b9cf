/*
 * Deals track ids in cycles and chooses the pool for a cycle by rating. next() takes from
 * remaining and refills it from pool once it runs out, while last carries over so that a shuffle
 * can avoid it. A new pool is accepted only while remaining is empty, that is, before the next()
 * that starts a cycle.
 */
#include "radio/RadioDeck.h"

#include "storage/RatingPreferences.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

QStringList uniqueIDs(const QStringList &ids)
{
    QStringList result;
    QSet<QString> seen;
    result.reserve(ids.size());
    for (const QString &id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        result.append(id);
    }
    return result;
}

void RadioDeck::reset(const QStringList &ids, bool random, const std::optional<QString> &first,
                      const std::optional<QString> &avoiding)
{
    pool = uniqueIDs(ids);
    remaining.clear();
    last = avoiding;
    cycle = 0;
    this->random = random;
    refill();
    // Done after the shuffle, so first opens the cycle even if it equals avoiding; an id outside
    // the pool is ignored.
    if (first) {
        const qsizetype at = remaining.indexOf(*first);
        if (at >= 0)
            remaining.move(at, 0);
    }
}

std::optional<QString> RadioDeck::next()
{
    if (pool.isEmpty())
        return std::nullopt;
    if (remaining.isEmpty())
        refill();
    QString id = remaining.takeFirst();
    last = id;
    return id;
}

void RadioDeck::updatePoolAtBoundary(const QStringList &ids)
{
    if (!remaining.isEmpty())
        return;
    pool = uniqueIDs(ids);
}

void RadioDeck::refill()
{
    remaining = pool;
    if (random) {
        std::shuffle(remaining.begin(), remaining.end(), *QRandomGenerator::global());
        // The ids are unique, so the second one must differ: after B, a shuffle B, A, C becomes A,
        // B, C.
        if (remaining.size() > 1 && last && remaining.first() == *last)
            remaining.swapItemsAt(0, 1);
    }
    cycle += 1;
}

QStringList PreferenceRounds::nextPool(const QStringList &ids,
                                       const QMap<QString, LocalRating> &ratings, bool enabled)
{
    const QStringList unique = uniqueIDs(ids);
    if (!enabled)
        return unique;
    const bool anyRated = std::any_of(unique.begin(), unique.end(),
                                      [&](const QString &id) { return ratings.contains(id); });
    if (!anyRated)
        return unique;

    // Three tries cover each phase once. If every id is rated below zero and phase is 1, slots 1
    // and 2 come out empty and phase 0 returns all ids.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QStringList slot;
        for (const QString &id : unique) {
            const auto it = ratings.constFind(id);
            bool in = true;
            if (phase == 1)
                in = it == ratings.constEnd() || it->value >= 0;
            else if (phase == 2)
                in = it != ratings.constEnd() && it->value > 0;
            if (in)
                slot.append(id);
        }
        phase = (phase + 1) % 3;
        if (!slot.isEmpty())
            return slot;
    }
    return unique;
}
