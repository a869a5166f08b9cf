// Which track plays next: the pool of the selection, the deck and the rating rotation.
#include "radio/StreamingModel.h"

QList<WebTrack> StreamingModel::selection() const
{
    // A selected list takes precedence over the scene. If its id matches no saved list, the loop
    // ends without returning and the scene decides.
    if (m_selectedListID) {
        for (const SavedList &list : m_preferences.playlists) {
            if (list.id != *m_selectedListID)
                continue;
            // The map holds pointers into m_tracks, which stays unchanged during this call. An id
            // missing from the catalog gives a null pointer and is skipped, so the result keeps
            // the list's order without the absent tracks.
            QHash<QString, const WebTrack *> byID;
            byID.reserve(m_tracks.size());
            for (const WebTrack &track : m_tracks)
                byID.insert(track.id, &track);
            QList<WebTrack> result;
            for (const QString &id : list.trackIDs) {
                if (const WebTrack *track = byID.value(id))
                    result.append(*track);
            }
            return result;
        }
    }
    // An id not among the available scenes leaves this default, the whole catalog.
    SceneChoice scene = SceneChoice::all();
    for (const SceneChoice &candidate : m_availableScenes) {
        if (candidate.id == m_selectedSceneID) {
            scene = candidate;
            break;
        }
    }
    QList<WebTrack> result;
    for (const WebTrack &track : m_tracks) {
        if (scene.matches(track))
            result.append(track);
    }
    return result;
}

namespace {
QStringList idsOf(const QList<WebTrack> &tracks)
{
    QStringList ids;
    ids.reserve(tracks.size());
    for (const WebTrack &track : tracks)
        ids.append(track.id);
    return ids;
}

QHash<QString, WebTrack> byID(const QList<WebTrack> &tracks)
{
    QHash<QString, WebTrack> map;
    map.reserve(tracks.size());
    for (const WebTrack &track : tracks) {
        // When an id occurs twice, the first track wins.
        if (!map.contains(track.id))
            map.insert(track.id, track);
    }
    return map;
}
} // namespace

bool StreamingModel::setUpDeck(const std::optional<WebTrack> &track)
{
    QList<WebTrack> candidates = selection();
    if (track) {
        const bool present = std::any_of(candidates.begin(), candidates.end(),
                                         [&](const WebTrack &t) { return t.id == track->id; });
        // A requested track outside the current selection widens it to the full catalog instead of
        // being refused; the list and the scene are both given up.
        if (!present) {
            setSelectedListID(std::nullopt);
            setSelectedSceneID(QStringLiteral("all"));
            candidates = m_tracks;
        }
    }
    // A selected id whose list no longer exists does not count, in step with selection(), which
    // falls back to the scene in that case.
    const bool listSelected = m_selectedListID && std::any_of(
        m_preferences.playlists.begin(), m_preferences.playlists.end(),
        [&](const SavedList &list) { return list.id == *m_selectedListID; });
    if (candidates.isEmpty()) {
        if (!listSelected && m_selectedSceneID == QLatin1String("latest"))
            setStatus(QStringLiteral("最新曲の一覧がありません。一覧を更新してください。"));
        else
            setStatus(QStringLiteral("曲がありません。シーンを変えるか、リストに曲を追加してください。"));
        return false;
    }
    // nextTrack() looks ids up in this copy, so the tracks of the current pool stay playable even
    // when a refresh replaces m_tracks meanwhile.
    m_sessionTracks = byID(candidates);
    m_preferenceRounds.reset();
    QStringList ids = idsOf(candidates);
    // Ratings shape the pool for scenes only. A list goes to the deck whole, whatever its tracks'
    // ratings.
    if (!m_selectedListID)
        ids = m_preferenceRounds.nextPool(ids, m_ratingPreferences.tracks, ratingsEnabled());
    // Scenes are shuffled regardless of m_sequentialList, which matters for lists alone.
    const bool shuffle = m_selectedListID ? !m_sequentialList : true;
    m_deck.reset(ids, shuffle, track ? std::optional<QString>(track->id) : std::nullopt,
                 m_current ? std::optional<QString>(m_current->id) : std::nullopt);
    return true;
}

std::optional<WebTrack> StreamingModel::nextTrack()
{
    // For scenes, new catalog entries and changed ratings enter here, once the deck has run out.
    // The pool and m_sessionTracks are renewed together before next(), as the id drawn may belong
    // to a track the old map lacks. A list keeps the pool from setUpDeck().
    if (m_deck.remaining.isEmpty() && !m_selectedListID) {
        const QList<WebTrack> tracks = selection();
        const QStringList slot =
            m_preferenceRounds.nextPool(idsOf(tracks), m_ratingPreferences.tracks, ratingsEnabled());
        m_deck.updatePoolAtBoundary(slot);
        m_sessionTracks = byID(tracks);
    }
    const std::optional<QString> id = m_deck.next();
    if (!id)
        return std::nullopt;
    const auto it = m_sessionTracks.constFind(*id);
    if (it == m_sessionTracks.constEnd())
        return std::nullopt;
    return *it;
}

void StreamingModel::selectScene(const SceneChoice &scene)
{
    stop(QStringLiteral("停止中"));
    // The list must be cleared, or selection() would go on preferring it to the scene.
    setSelectedListID(std::nullopt);
    setSelectedSceneID(scene.id);
    setStatus(QStringLiteral("停止中"));
}

void StreamingModel::selectList(const QString &id)
{
    stop(QStringLiteral("停止中"));
    setSelectedListID(id);
    setStatus(QStringLiteral("停止中"));
}

void StreamingModel::setSequential(bool sequential)
{
    // The shuffle choice is handed to the deck in setUpDeck(), so a running session is stopped and
    // the new order applies from the next start.
    if (m_running)
        stop(QStringLiteral("再生順を変更しました。再生を押してください。"));
    setSequentialList(sequential);
}
