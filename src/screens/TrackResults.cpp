/*
 * Holds the rows and, on replace(), compares the old and new track ids to report the smallest
 * change it recognises: same rows, one inserted, one removed, two neighbours swapped, or else a
 * full reset. The add / remove marks are not part of the rows; data() works them out from
 * m_listed, so they can change while the tracks stay the same. In each branch that changes rows,
 * m_tracks is assigned between the begin and end calls, as QAbstractItemModel requires.
 */
#include "screens/TrackResults.h"

#include "screens/RadioHome.h"

namespace {

QStringList idsOf(const QList<WebTrack> &tracks)
{
    QStringList ids;
    ids.reserve(tracks.size());
    for (const WebTrack &track : tracks)
        ids.append(track.id);
    return ids;
}

// The index where `longer` has one id that `shorter` lacks, when that is the only difference.
qsizetype oneExtra(const QStringList &longer, const QStringList &shorter)
{
    if (longer.size() != shorter.size() + 1)
        return -1;
    // Skips the common start, then checks that the rest matches when shifted by one. With A B C D
    // against A C D, i stops at 1, C and D match one place further on, and the result is 1. An
    // extra id at the end gives shorter.size().
    qsizetype i = 0;
    while (i < shorter.size() && longer[i] == shorter[i])
        ++i;
    for (qsizetype j = i; j < shorter.size(); ++j) {
        if (longer[j + 1] != shorter[j])
            return -1;
    }
    return i;
}

} // namespace

TrackResults::TrackResults(QObject *parent) : QAbstractListModel(parent) {}

int TrackResults::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant TrackResults::data(const QModelIndex &index, int role) const
{
    // Also refuses a row past the end, so the lookup below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const WebTrack &track = m_tracks[index.row()];
    switch (role) {
    case TrackIDRole:
        return track.id;
    case TitleRole:
        return track.title;
    case TagLineRole:
        return tagLine(track);
    case LengthRole:
        return RadioHome::clockText(track.seconds());
    case InListRole:
        return m_listed.contains(track.id);
    }
    return {};
}

QHash<int, QByteArray> TrackResults::roleNames() const
{
    return {{TrackIDRole, "trackID"},
            {TitleRole, "title"},
            {TagLineRole, "tagLine"},
            {LengthRole, "length"},
            {InListRole, "inList"}};
}

QString TrackResults::tagLine(const WebTrack &track)
{
    return track.tags.mid(0, 6).join(QStringLiteral(" · "));
}

void TrackResults::replace(const QList<WebTrack> &tracks, const QStringList &listed)
{
    const QStringList before = idsOf(m_tracks);
    const QStringList after = idsOf(tracks);
    const int oldCount = count();
    const bool marksChanged = listed != m_listed;
    // Set before the row signals go out, so a view that reads InListRole while handling them gets
    // the new marks.
    m_listed = listed;

    if (before == after) {
        // The ids can match while a title or the tags differ, so the tracks are compared whole. If
        // nothing differs, no signal is sent.
        const bool same = tracks == m_tracks;
        m_tracks = tracks;
        if (!m_tracks.isEmpty() && (!same || marksChanged))
            Q_EMIT dataChanged(index(0), index(count() - 1));
    } else if (const qsizetype at = oneExtra(after, before); at >= 0) {
        beginInsertRows({}, int(at), int(at));
        m_tracks = tracks;
        endInsertRows();
    } else if (const qsizetype gone = oneExtra(before, after); gone >= 0) {
        beginRemoveRows({}, int(gone), int(gone));
        m_tracks = tracks;
        endRemoveRows();
    } else {
        // Two neighbours that changed places: one row moves down by one.
        qsizetype first = -1;
        if (before.size() == after.size()) {
            qsizetype i = 0;
            while (i < before.size() && before[i] == after[i])
                ++i;
            // From A B C D to A C B D, i stops at 1, B and C match crosswise and the tails from
            // index 3 are equal, so first is 1.
            if (i + 1 < before.size() && before[i] == after[i + 1] && before[i + 1] == after[i] &&
                before.mid(i + 2) == after.mid(i + 2))
                first = i;
        }
        if (first >= 0) {
            // The destination is counted in rows before the move: row 1 going below row 2 needs 3.
            // Qt refuses first + 1, as that is where the row already lies.
            beginMoveRows({}, int(first), int(first), {}, int(first + 2));
            m_tracks = tracks;
            endMoveRows();
        } else {
            beginResetModel();
            m_tracks = tracks;
            endResetModel();
        }
    }
    // Rows that stayed keep their data, but their marks may differ.
    if (marksChanged && before != after && !m_tracks.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {InListRole});
    // A swap, or a reset to as many rows, leaves the count alone and sends no countChanged.
    if (count() != oldCount)
        Q_EMIT countChanged();
}
