#include "radio/Search.h"

#include "radio/TextFolding.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace Search {

namespace {

// The normalised forms of one track list. Searching again in the same list (every keystroke in
// the library) reuses them. The list is held, not only its address: shared list data cannot
// change while a copy of it lives, so the same address means the same tracks.
//
// The texts of all tracks sit in one buffer, each followed by a newline, so a term is found
// with one scan of the buffer instead of a search per track. A term holds no whitespace, so
// it never matches across the newline into the next track.
struct Index
{
    QList<WebTrack> tracks;
    QString buffer;
    // Where each track's text starts in the buffer, plus the end of the buffer.
    std::vector<qsizetype> starts;
    QList<QStringList> tags;
};

QString searchText(const WebTrack &track)
{
    QString text;
    qsizetype length = track.title.size() + track.creator.size() + track.description.size() + 2;
    for (const QString &tag : track.tags)
        length += tag.size() + 1;
    text.reserve(length);
    text += track.title;
    text += QLatin1Char(' ');
    text += track.creator;
    text += QLatin1Char(' ');
    text += track.description;
    for (const QString &tag : track.tags) {
        text += QLatin1Char(' ');
        text += tag;
    }
    return normalize(text);
}

const Index &indexFor(const QList<WebTrack> &tracks)
{
    thread_local Index index;
    if (index.tracks.size() == tracks.size() &&
        (tracks.isEmpty() || index.tracks.constData() == tracks.constData()))
        return index;
    index.tracks = tracks;
    index.buffer.clear();
    index.starts.clear();
    index.tags.clear();
    index.starts.reserve(tracks.size() + 1);
    index.tags.reserve(tracks.size());
    for (const WebTrack &track : tracks) {
        index.starts.push_back(index.buffer.size());
        index.buffer += searchText(track);
        index.buffer += QLatin1Char('\n');
        QStringList tags;
        tags.reserve(track.tags.size());
        for (const QString &tag : track.tags)
            tags.append(normalize(tag));
        index.tags.append(std::move(tags));
    }
    index.starts.push_back(index.buffer.size());
    return index;
}

QStringList terms(const QString &query)
{
    QStringList result;
    const QString folded = normalize(query);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool space = i == folded.size() || folded[i].isSpace();
        if (space && start >= 0) {
            result.append(folded.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

} // namespace

QList<WebTrack> filter(const QList<WebTrack> &tracks, const QString &query, const QString &tag)
{
    const QStringList words = terms(query);
    const QString wantedTag = tag.isEmpty() ? QString() : normalize(tag);
    if (words.isEmpty() && tag.isEmpty())
        return tracks;

    const Index &index = indexFor(tracks);
    const qsizetype count = tracks.size();
    std::vector<char> passing(count, 1);
    if (!tag.isEmpty()) {
        for (qsizetype i = 0; i < count; ++i)
            passing[i] = index.tags[i].contains(wantedTag);
    }
    const QStringView buffer(index.buffer);
    std::vector<char> found(count);
    for (const QString &word : words) {
        std::fill(found.begin(), found.end(), 0);
        qsizetype track = 0;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = buffer.indexOf(word, from);
            if (at < 0)
                break;
            while (index.starts[track + 1] <= at)
                ++track;
            found[track] = 1;
            // One occurrence per track is enough; go on with the next track.
            from = index.starts[++track];
            if (track == count)
                break;
        }
        for (qsizetype i = 0; i < count; ++i)
            passing[i] = passing[i] && found[i];
    }
    QList<WebTrack> kept;
    for (qsizetype i = 0; i < count; ++i) {
        if (passing[i])
            kept.append(tracks[i]);
    }
    return kept;
}

} // namespace Search
