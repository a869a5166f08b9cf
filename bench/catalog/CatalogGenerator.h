/*
 * Composes a JSON catalog as UTF-8 text from a fixed random seed, so repeated calls with the same
 * arguments yield the same bytes. It works in two passes: the first writes all tracks with empty
 * descriptions to learn the fixed cost, the second writes them again with descriptions long enough
 * to use up the rest. trackCount must be at least 1, because the leftover is divided by it.
 */
#pragma once

#include "OrvaneConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// A catalog document of the size the site may publish: `trackCount` tracks with Japanese
// titles, descriptions and tags, filled up to just under `targetBytes`.
inline QByteArray generatedCatalog(int trackCount = 20000, qsizetype targetBytes = 9'990'000)
{
    // Nothing escapes these strings on their way into the JSON, so an entry must not contain a
    // quote or a backslash.
    static const QStringList words = {"雨",     "夜",           "森",     "湖",       "風",
                                      "星",     "朝",           "静かな", "やさしい", "ピアノ",
                                      "ギター", "アンビエント", "眠り",   "波",       "光",
                                      "Rain",   "Night",        "Lo-fi",  "カフェ",   "読書"};
    static const QStringList tags = {
        "春", "夏", "秋",  "冬",     "ホラー", "明るい", "暗い",   "クリスマス", "和風", "ピアノ",
        "雨", "夜", "ﾎﾗｰ", "癒やし", "作業用", "BGM",    "ループ", "自然音",     "曲10", "曲2"};
    const QString site = QStringLiteral("https://www." ORVANE_SITE_HOST);
    QRandomGenerator random(2026);

    auto track = [&](int i, int descriptionChars) {
        const QString id = QStringLiteral("trk-%1").arg(i, 6, 10, QLatin1Char('0'));
        QString title;
        for (int w = 0; w < 3; ++w)
            title += words[random.bounded(words.size())];
        QString description;
        while (description.size() < descriptionChars)
            description += words[random.bounded(words.size())] + QStringLiteral("の");
        description.truncate(descriptionChars);
        QStringList trackTags;
        for (int t = 0, n = 2 + random.bounded(3); t < n; ++t)
            trackTags << QStringLiteral("\"%1\"").arg(tags[random.bounded(tags.size())]);
        // Drawn even for tracks that omit the date below, which keeps the number of draws
        // independent of that choice.
        const QDateTime registered = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)
                                         .addSecs(qint64(random.bounded(6 * 365 * 86400)));
        QString json =
            QStringLiteral("{\"id\":\"%1\",\"title\":\"%2\",\"creator\":\"作曲者%3\","
                           "\"pageUrl\":\"%4/library/%1\",\"description\":\"%5\",\"tags\":[%6],"
                           "\"music\":{\"durationSeconds\":%7},\"previewUrl\":\"%4/audio/%1.mp3\","
                           "\"termsUrl\":\"%4/terms\",\"audiostockPublished\":%8")
                .arg(id, title, QString::number(i % 97), site, description,
                     trackTags.join(QLatin1Char(',')),
                     QString::number(60 + random.bounded(300) + 0.5),
                     random.bounded(2) ? QStringLiteral("true") : QStringLiteral("false"));
        // Every tenth track (0, 10, 20...) has no registeredAt, so the catalog also holds undated
        // entries.
        if (i % 10 != 0)
            json +=
                QStringLiteral(",\"registeredAt\":\"%1\"").arg(registered.toString(Qt::ISODate));
        json += QLatin1Char('}');
        return json.toUtf8();
    };

    auto build = [&](int descriptionChars) {
        // Restarting the sequence makes the final text independent of the sizing pass that ran
        // before it.
        random.seed(2026);
        QByteArray out = "{\"version\":1,\"termsUrl\":\"" + site.toUtf8() + "/terms\",\"tracks\":[";
        for (int i = 0; i < trackCount; ++i) {
            if (i)
                out += ',';
            out += track(i, descriptionChars);
        }
        out += "]}";
        return out;
    };
    // Descriptions take up the room left by everything else (three bytes a character).
    const qsizetype base = build(0).size();
    // Both divisions round down: with a base of 4,000,000 bytes, 5,990,000 / 20,000 / 3 gives 99
    // characters. A target below the base gives 0, and the result then exceeds the target.
    const int chars = int(qMax<qsizetype>(0, (targetBytes - base) / trackCount / 3));
    return build(chars);
}
