/*
 * Ranks tracks by registration time and reads the feed of registration texts. decode() collects
 * the feed's entries through JsonReader, then keeps those with a parsable time; selected() works
 * on tracks that already carry their texts in registeredAt. Both, like date(), leave it to
 * registrationTimeMSecs() to say what a valid time is, so they agree on which texts count.
 */
#include "radio/NewArrivals.h"

#include "OrvaneConfig.h"
#include "common/CatalogError.h"
#include "radio/DecodingError.h"
#include "radio/JsonReader.h"
#include "radio/RegistrationTime.h"
#include "radio/WebPolicy.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace NewArrivals {

QUrl url()
{
    return QUrl(QStringLiteral("https://www." ORVANE_SITE_HOST
                               "/wp-content/plugins/ebrin-library/assets/catalog.json"));
}

// An offset in the text is already applied, so 2024-01-01T09:00:00+09:00 comes back as 2024-01-01
// 00:00 UTC.
std::optional<QDateTime> date(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<qint64> msecs = registrationTimeMSecs(*text);
    if (!msecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
}

QList<WebTrack> selected(const QList<WebTrack> &tracks, const QDateTime &now, int limit,
                         QRandomGenerator &random)
{
    QList<WebTrack> result;
    if (limit <= 0)
        return result;
    const qint64 nowMSecs = now.toMSecsSinceEpoch();

    struct Dated
    {
        qint64 time;
        qsizetype index;
    };
    std::vector<Dated> dated;
    std::vector<qsizetype> undated;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const std::optional<QString> &text = tracks[i].registeredAt;
        const std::optional<qint64> time = text ? registrationTimeMSecs(*text) : std::nullopt;
        if (!time)
            undated.push_back(i);
        else if (*time <= nowMSecs)
            dated.push_back({*time, i});
    }

    const auto newerFirst = [&tracks](const Dated &a, const Dated &b) {
        if (a.time != b.time)
            return a.time > b.time;
        // partial_sort is not stable, so without the id equal times could come out in any order.
        return tracks[a.index].id < tracks[b.index].id;
    };
    // With limit 30, 12 dated and 50 undated tracks, taken is 12 and the draw below adds 18; with
    // 30 or more dated tracks it adds none.
    const qsizetype taken = std::min<qsizetype>(limit, qsizetype(dated.size()));
    std::partial_sort(dated.begin(), dated.begin() + taken, dated.end(), newerFirst);
    result.reserve(limit < tracks.size() ? limit : tracks.size());
    for (qsizetype i = 0; i < taken; ++i)
        result.append(tracks[dated[i].index]);

    // A partial Fisher-Yates shuffle: the first `needed` places are a uniform random draw.
    const qsizetype needed = std::min<qsizetype>(limit - taken, qsizetype(undated.size()));
    for (qsizetype i = 0; i < needed; ++i) {
        // j falls between i and the last index, so a place already drawn is not picked again. As
        // needed is at most the size, the bound stays above zero.
        const qsizetype j = i + qsizetype(random.bounded(quint64(undated.size() - i)));
        std::swap(undated[i], undated[j]);
        result.append(tracks[undated[i]]);
    }
    return result;
}

QHash<QString, QString> decode(const QByteArray &bytes)
{
    using namespace std::string_view_literals;
    if (bytes.size() > WebPolicy::maxDocumentBytes)
        throw CatalogError::invalid();

    QList<Entry> entries;
    JsonReader reader(bytes);
    bool inEntry = false;
    try {
        reader.readArray([&] {
            inEntry = true;
            Entry entry;
            bool hasID = false;
            reader.readObject([&](std::string_view key) {
                if (key == "id"sv) {
                    entry.id = reader.readString();
                    hasID = true;
                } else if (key == "createdAt"sv) {
                    if (reader.takeNull())
                        entry.createdAt.reset();
                    else
                        entry.createdAt = reader.readString();
                } else {
                    // Unknown keys must still be consumed, or readObject would meet the value
                    // where it wants ',' or '}'.
                    reader.skipValue();
                }
            });
            if (!hasID)
                reader.fail(QStringLiteral("missing key \"id\""));
            entries.append(std::move(entry));
            inEntry = false;
        });
        reader.finish();
    } catch (const JsonReader::Fault &fault) {
        // entries holds just the finished ones, so its size is the zero-based index of the entry
        // that failed. The throw skips the reset of inEntry, which is how a fault between entries
        // is told apart.
        const QString where = inEntry ? QStringLiteral("[%1]: ").arg(entries.size()) : QString();
        throw DecodingError(
            QStringLiteral("%1%2 (at byte %3)").arg(where, fault.reason).arg(fault.offset));
    }

    QHash<QString, QString> times;
    QSet<QString> ids;
    ids.reserve(entries.size());
    times.reserve(entries.size());
    for (const Entry &entry : entries) {
        // Checked before the time, so a repeated id fails the whole feed even when neither entry
        // has a valid time.
        if (ids.contains(entry.id))
            throw CatalogError::invalid();
        ids.insert(entry.id);
        if (entry.createdAt && registrationTimeMSecs(*entry.createdAt))
            times.insert(entry.id, *entry.createdAt);
    }
    return times;
}

} // namespace NewArrivals
