/*
 * Turns the search text, the tag and the chosen list into the rows of one results model. The
 * setters of this view state store a changed value, announce it and call update(), which rebuilds
 * the rows from the radio's catalog. Edits to the lists go to the radio, whose preferencesChanged
 * signal leads back to update(). The chosen list is held by id and looked up again at each use, so
 * it may disappear from the radio in between.
 */
#include "screens/LibrarySheetModel.h"

#include "radio/Search.h"
#include "radio/StreamingModel.h"
#include "screens/TrackResults.h"

#include <QHash>
#include <QSet>

LibrarySheetModel::LibrarySheetModel(QObject *parent)
    : QObject(parent), m_results(new TrackResults(this))
{}

void LibrarySheetModel::setRadio(StreamingModel *radio)
{
    if (radio == m_radio)
        return;
    // Drops the old radio's connections, which would otherwise still rebuild the rows whenever
    // that radio changes.
    if (m_radio)
        disconnect(m_radio, nullptr, this, nullptr);
    m_radio = radio;
    if (m_radio) {
        connect(m_radio, &StreamingModel::tracksChanged, this, [this] {
            Q_EMIT catalogChanged();
            update();
        });
        connect(m_radio, &StreamingModel::preferencesChanged, this, [this] {
            Q_EMIT listsChanged();
            // The id is unchanged, but the list behind it may have been renamed, filled or
            // deleted.
            Q_EMIT chosenChanged();
            update();
        });
    }
    Q_EMIT radioChanged();
    Q_EMIT listsChanged();
    Q_EMIT catalogChanged();
    Q_EMIT chosenChanged();
    update();
}

void LibrarySheetModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    update();
}

void LibrarySheetModel::setTag(const QString &tag)
{
    if (tag == m_tag)
        return;
    m_tag = tag;
    Q_EMIT tagChanged();
    update();
}

void LibrarySheetModel::setListID(const QString &id)
{
    if (id == m_listID)
        return;
    m_listID = id;
    Q_EMIT listIDChanged();
    Q_EMIT chosenChanged();
    update();
}

void LibrarySheetModel::setOnlyList(bool only)
{
    if (only == m_onlyList)
        return;
    m_onlyList = only;
    Q_EMIT onlyListChanged();
    update();
}

QVariantList LibrarySheetModel::lists() const
{
    QVariantList result;
    if (!m_radio)
        return result;
    for (const SavedList &list : m_radio->preferences().playlists)
        result.append(
            QVariantMap{{QStringLiteral("id"), list.id}, {QStringLiteral("name"), list.name}});
    return result;
}

QStringList LibrarySheetModel::tags() const
{
    return m_radio ? m_radio->tags() : QStringList();
}

// The pointer leads into the radio's own preferences, so use it at once and do not keep it across
// a call that may edit the lists. Null stands for no radio, no id, or an id the radio's lists do
// not contain.
const SavedList *LibrarySheetModel::chosen() const
{
    if (!m_radio || m_listID.isEmpty())
        return nullptr;
    for (const SavedList &list : m_radio->preferences().playlists) {
        if (list.id == m_listID)
            return &list;
    }
    return nullptr;
}

QString LibrarySheetModel::chosenName() const
{
    const SavedList *list = chosen();
    return list ? list->name : QString();
}

bool LibrarySheetModel::chosenEmpty() const
{
    const SavedList *list = chosen();
    return !list || list->trackIDs.isEmpty();
}

void LibrarySheetModel::update()
{
    if (!m_radio) {
        m_results->replace({}, {});
        return;
    }
    const QList<WebTrack> &catalog = m_radio->tracks();
    const SavedList *list = chosen();
    QList<WebTrack> pool;
    int missing = 0;
    // An id with no list behind it falls through to the whole catalog, even while m_onlyList is
    // set.
    if (m_onlyList && list) {
        QHash<QString, const WebTrack *> byID;
        byID.reserve(catalog.size());
        for (const WebTrack &track : catalog)
            byID.insert(track.id, &track);
        // Walking the list instead of the catalog keeps the list's order and its repeats. With a
        // catalog of a, b and a list of b, x, a, x, the pool is b, a and missing ends at 2.
        for (const QString &id : list->trackIDs) {
            if (const WebTrack *track = byID.value(id))
                pool.append(*track);
        }
        // Ids the catalog lacks, counted as often as the list holds them.
        for (const QString &id : list->trackIDs)
            missing += byID.contains(id) ? 0 : 1;
    } else {
        pool = catalog;
    }
    // Text and tag narrow the pool after the missing ids are counted, so typing a search does not
    // change that count. The list's ids go along even when the whole catalog is shown.
    m_results->replace(Search::filter(pool, m_query, m_tag), list ? list->trackIDs : QStringList());
    m_missingCount = missing;
    Q_EMIT resultsChanged();
}

QString LibrarySheetModel::openingListID() const
{
    if (!m_radio)
        return QString();
    if (const auto &selected = m_radio->selectedListID())
        return *selected;
    const auto &lists = m_radio->preferences().playlists;
    return lists.isEmpty() ? QString() : lists.first().id;
}

QString LibrarySheetModel::createList(const QString &name)
{
    if (!m_radio)
        return QString();
    const std::optional<QString> id = m_radio->createList(name);
    // After a refusal the list chosen before stays chosen.
    if (!id)
        return QString();
    setListID(*id);
    return *id;
}

void LibrarySheetModel::renameList(const QString &name)
{
    if (m_radio)
        m_radio->renameList(m_listID, name);
}

void LibrarySheetModel::deleteList()
{
    if (!m_radio)
        return;
    m_radio->deleteList(m_listID);
    // Read after the deletion, so that the first entry is taken from the lists as they now stand;
    // with none left the id becomes "".
    const auto &lists = m_radio->preferences().playlists;
    setListID(lists.isEmpty() ? QString() : lists.first().id);
}

void LibrarySheetModel::toggleTrack(const QString &trackID)
{
    if (m_radio && !m_listID.isEmpty())
        m_radio->toggleTrack(trackID, m_listID);
}

void LibrarySheetModel::moveTrack(const QString &trackID, int delta)
{
    if (m_radio)
        m_radio->moveTrack(trackID, m_listID, delta);
}

void LibrarySheetModel::setSequential(bool sequential)
{
    if (m_radio)
        m_radio->setSequential(sequential);
}

void LibrarySheetModel::playList()
{
    if (!m_radio || !hasChosen())
        return;
    // start() is given no list, so the selection has to be made before it.
    m_radio->selectList(m_listID);
    m_radio->start();
}

void LibrarySheetModel::playTrack(const QString &trackID)
{
    if (!m_radio)
        return;
    const QList<WebTrack> &catalog = m_radio->tracks();
    const auto track = std::find_if(catalog.begin(), catalog.end(),
                                    [&](const WebTrack &t) { return t.id == trackID; });
    // An id the catalog lacks ends here, before selectList(), so the radio's selection stays as it
    // was.
    if (track == catalog.end())
        return;
    // A list that no longer exists shows the whole catalog; its row plays like any other.
    if (m_onlyList && hasChosen())
        m_radio->selectList(m_listID);
    m_radio->start(*track);
}
