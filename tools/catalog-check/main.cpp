// catalog-check: applies the application's catalog rules to a file before it is published.
//
//   catalog-check CATALOG [DATE_FEED] [--search QUERY [--tag TAG]]
//
// The newest arrivals are listed as the application would choose them: registration dates are
// taken from DATE_FEED as a refresh takes them; without it every track is an undated filler.
//
// Exit status 0 when the documents are accepted, 1 when one is refused, 2 on a usage error.
#include "common/CatalogError.h"
#include "radio/DecodingError.h"
#include "radio/NewArrivals.h"
#include "radio/SceneChoice.h"
#include "radio/Search.h"
#include "radio/WebPolicy.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

enum Exit
{
    Valid = 0,
    Invalid = 1,
    Usage = 2
};

void say(const QString &line = QString())
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

int usage(const QString &problem)
{
    std::fprintf(stderr, "catalog-check: %s\n", problem.toUtf8().constData());
    std::fputs("usage: catalog-check CATALOG [DATE_FEED] [--search QUERY [--tag TAG]]\n", stderr);
    return Usage;
}

struct Options
{
    QString catalogPath;
    QString feedPath;
    std::optional<QString> query;
    QString tag;
};

std::optional<Options> parse(const QStringList &args, QString &problem)
{
    Options options;
    QStringList files;
    bool tagGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--search") || arg == QLatin1String("--tag")) {
            if (i + 1 >= args.size()) {
                problem = arg + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            if (arg == QLatin1String("--search"))
                options.query = args[++i];
            else {
                options.tag = args[++i];
                tagGiven = true;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            problem = QStringLiteral("unknown option ") + arg;
            return std::nullopt;
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty() || files.size() > 2) {
        problem = files.isEmpty() ? QStringLiteral("no catalog file given")
                                  : QStringLiteral("too many files");
        return std::nullopt;
    }
    if (tagGiven && !options.query) {
        problem = QStringLiteral("--tag only goes with --search");
        return std::nullopt;
    }
    options.catalogPath = files[0];
    options.feedPath = files.value(1);
    return options;
}

// Reads no more than one byte past the limit: the limit is all the rules need to know.
std::optional<QByteArray> readDocument(const QString &path, qint64 &fileSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    fileSize = file.size();
    return file.read(WebPolicy::maxDocumentBytes + 1);
}

QString ruleName(WebPolicy::CatalogRule rule)
{
    switch (rule) {
    case WebPolicy::CatalogRule::None:
        return QStringLiteral("none");
    case WebPolicy::CatalogRule::Size:
        return QStringLiteral("size");
    case WebPolicy::CatalogRule::Decoding:
        return QStringLiteral("decoding");
    case WebPolicy::CatalogRule::Version:
        return QStringLiteral("version");
    case WebPolicy::CatalogRule::Empty:
        return QStringLiteral("empty");
    case WebPolicy::CatalogRule::RepeatedID:
        return QStringLiteral("repeated id");
    case WebPolicy::CatalogRule::BadTrack:
        return QStringLiteral("bad track");
    }
    return {};
}

QString sizeDetail(qint64 fileSize)
{
    return QStringLiteral("%1 bytes, more than %2").arg(fileSize).arg(WebPolicy::maxDocumentBytes);
}

// Merges the feed into the tracks as a refresh does; returns false when the feed is refused.
bool applyFeed(const QString &path, QList<WebTrack> &tracks)
{
    qint64 fileSize = 0;
    const std::optional<QByteArray> bytes = readDocument(path, fileSize);
    if (!bytes) {
        say(QStringLiteral("date feed: cannot be read"));
        return false;
    }
    QString rule, detail;
    QHash<QString, QString> times;
    if (bytes->size() > WebPolicy::maxDocumentBytes) {
        rule = QStringLiteral("size");
        detail = sizeDetail(fileSize);
    } else {
        try {
            times = NewArrivals::decode(*bytes);
        } catch (const DecodingError &error) {
            rule = QStringLiteral("decoding");
            detail = error.message();
        } catch (const CatalogError &) {
            // Within the size limit and decoded, so the one rule left is the unique id.
            rule = QStringLiteral("repeated id");
            detail = QStringLiteral("two entries have the same id");
        }
    }
    if (!rule.isEmpty()) {
        say(QStringLiteral("date feed: invalid"));
        say(QStringLiteral("rule: ") + rule);
        say(QStringLiteral("detail: ") + detail);
        return false;
    }
    say(QStringLiteral("date feed: valid, %1 entries with a valid time").arg(times.size()));
    for (WebTrack &track : tracks) {
        const auto it = times.constFind(track.id);
        track.registeredAt = it == times.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString problem;
    const std::optional<Options> options = parse(app.arguments().mid(1), problem);
    if (!options)
        return usage(problem);

    qint64 fileSize = 0;
    const std::optional<QByteArray> bytes = readDocument(options->catalogPath, fileSize);
    if (!bytes)
        return usage(QStringLiteral("cannot read ") + options->catalogPath);

    WebPolicy::CatalogVerdict verdict = WebPolicy::examine(*bytes);
    if (verdict.failed == WebPolicy::CatalogRule::Size)
        verdict.detail = sizeDetail(fileSize);
    if (verdict.failed != WebPolicy::CatalogRule::None) {
        say(QStringLiteral("catalog: invalid"));
        say(QStringLiteral("rule: ") + ruleName(verdict.failed));
        say(QStringLiteral("detail: ") + verdict.detail);
        return Invalid;
    }
    QList<WebTrack> tracks = verdict.catalog.tracks;
    say(QStringLiteral("catalog: valid"));
    say(QStringLiteral("tracks: %1").arg(tracks.size()));

    if (options->feedPath.isEmpty()) {
        // The application never trusts the catalog's own dates: they come from the date feed, or
        // from its previous list when the feed fails. Without a feed, a listener's first start
        // sees every track undated, and so does this report.
        qsizetype ignored = 0;
        for (WebTrack &track : tracks)
            ignored += std::exchange(track.registeredAt, std::nullopt).has_value();
        say(QStringLiteral("date feed: none given; registration dates come only from the date "
                           "feed, so every track counts as undated (%1 catalog registeredAt "
                           "ignored)")
                .arg(ignored));
    } else if (!applyFeed(options->feedPath, tracks)) {
        return Invalid;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    say();
    say(QStringLiteral("newest arrivals at %1:").arg(now.toString(Qt::ISODate)));
    const QList<WebTrack> newest = NewArrivals::selected(tracks, now);
    for (qsizetype i = 0; i < newest.size(); ++i) {
        const WebTrack &track = newest[i];
        const std::optional<QDateTime> date = NewArrivals::date(track.registeredAt);
        say(QStringLiteral("%1. %2  %3  %4")
                .arg(i + 1, 2)
                .arg(track.id,
                     date ? *track.registeredAt : QStringLiteral("(no valid date: random filler)"),
                     track.title));
    }

    say();
    say(QStringLiteral("scenes:"));
    for (const SceneChoice &scene : SceneChoice::choices(tracks, now)) {
        qsizetype count = 0;
        for (const WebTrack &track : tracks)
            count += scene.matches(track);
        say(QStringLiteral("%1  %2  %3").arg(scene.id, scene.name).arg(count));
    }

    if (options->query) {
        const QList<WebTrack> kept = Search::filter(tracks, *options->query, options->tag);
        say();
        say(QStringLiteral("search: %1 kept").arg(kept.size()));
        for (const WebTrack &track : kept)
            say(track.id);
    }
    return Valid;
}
