// The listener's lists, ratings, clock minute and ambient settings, each saved at once.
#include "radio/StreamingModel.h"

#include "common/Clock.h"
#include "common/Logging.h"

#include <QTextBoundaryFinder>

namespace {
// Length as the listener sees it: a letter with combining marks counts once.
int visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0, so each successful step closes one visible character; an
    // empty text yields -1 at once and counts 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Trims before measuring, so a name of spaces alone has length 0 and is refused. The trimmed text
// is what callers store.
std::optional<QString> validListName(const QString &name)
{
    const QString trimmed = name.trimmed();
    const int length = visibleLength(trimmed);
    if (length < 1 || length > 60)
        return std::nullopt;
    return trimmed;
}

// The result points into the document passed in, so it holds only while that document's playlists
// are not resized. Callers pass their own copy of m_preferences; an edit through the pointer stays
// private until persist() succeeds.
SavedList *findList(Preferences &document, const QString &id)
{
    for (SavedList &list : document.playlists) {
        if (list.id == id)
            return &list;
    }
    return nullptr;
}
} // namespace

// Publishes an edited copy of the preferences. On false, m_preferences is unchanged and the notice
// gives the reason; callers then skip their follow-up steps.
bool StreamingModel::persist(const Preferences &document)
{
    if (m_storageBlocked) {
        setNotice(QStringLiteral("保存データ保護中のため変更できません。"));
        return false;
    }
    try {
        m_store.save(document);
    } catch (const std::exception &error) {
        qCWarning(lcRadio) << "saving preferences failed:" << error.what();
        setNotice(QStringLiteral("保存できません。保存先・空き容量を確認してください。"));
        return false;
    }
    // Memory follows the store: this runs only after the save went through, so the model does not
    // show a change that was refused. The notice is cleared next, so a caller's own message must
    // be set after persist() returns.
    setPreferences(document);
    setNotice(QString());
    return true;
}

bool StreamingModel::persistRatings(const RatingPreferences &document)
{
    if (m_ratingsStorageBlocked) {
        setNotice(QStringLiteral("好みデータを保護中のため変更できません。"));
        return false;
    }
    try {
        m_ratingsStore.save(document);
    } catch (const std::exception &error) {
        qCWarning(lcRadio) << "saving ratings failed:" << error.what();
        setNotice(QStringLiteral("好みを保存できません。保存先・空き容量を確認してください。"));
        return false;
    }
    // Same order as persist(), but the notice is left alone on success, because the rating methods
    // set their own text afterwards.
    setRatingPreferences(document);
    return true;
}

std::optional<QString> StreamingModel::createList(const QString &name)
{
    const std::optional<QString> trimmed = validListName(name);
    if (!trimmed) {
        setNotice(QStringLiteral("リスト名は1〜60文字で入力してください。"));
        return std::nullopt;
    }
    Preferences document = m_preferences;
    SavedList list;
    list.name = *trimmed;
    document.playlists.append(list);
    if (!persist(document))
        return std::nullopt;
    // Nothing here assigns the id. It is the one the SavedList was constructed with, and the
    // appended copy carries the same one.
    return list.id;
}

void StreamingModel::renameList(const QString &id, const QString &name)
{
    const std::optional<QString> trimmed = validListName(name);
    if (!trimmed)
        return;
    Preferences document = m_preferences;
    SavedList *list = findList(document, id);
    if (!list)
        return;
    list->name = *trimmed;
    persist(document);
}

void StreamingModel::deleteList(const QString &id)
{
    Preferences document = m_preferences;
    document.playlists.removeIf([&](const SavedList &list) { return list.id == id; });
    if (!persist(document))
        return;
    // Reached only once the deletion is saved; after a failed save the list stays selected and
    // playback goes on.
    if (m_selectedListID == id) {
        stop(QStringLiteral("停止中"));
        setSelectedListID(std::nullopt);
    }
}

void StreamingModel::toggleTrack(const QString &trackID, const QString &listID)
{
    Preferences document = m_preferences;
    SavedList *list = findList(document, listID);
    if (!list)
        return;
    // removeAll() also clears repeated entries, so switching a track off leaves no copy of it in
    // the list.
    if (list->trackIDs.contains(trackID))
        list->trackIDs.removeAll(trackID);
    else
        list->trackIDs.append(trackID);
    persist(document);
}

void StreamingModel::moveTrack(const QString &trackID, const QString &listID, int delta)
{
    Preferences document = m_preferences;
    SavedList *list = findList(document, listID);
    if (!list)
        return;
    const qsizetype from = list->trackIDs.indexOf(trackID);
    if (from < 0)
        return;
    // The two tracks change places and those between stay put. With from 2 and delta -1, positions
    // 2 and 1 are swapped; from 0 with delta -1 gives -1 and nothing is saved.
    const qsizetype to = from + delta;
    if (to < 0 || to >= list->trackIDs.size())
        return;
    list->trackIDs.swapItemsAt(from, to);
    persist(document);
}

void StreamingModel::setRating(const QString &trackID, int value)
{
    if (value < -1 || value > 1)
        return;
    const bool known = std::any_of(m_tracks.begin(), m_tracks.end(),
                                   [&](const WebTrack &track) { return track.id == trackID; });
    if (!known)
        return;
    RatingPreferences document = m_ratingPreferences;
    // Zero means no rating and is stored as a missing entry; only -1 and 1 are kept, with the time
    // they were given.
    if (value != 0)
        document.tracks.insert(trackID, LocalRating{value, m_clock.now()});
    else
        document.tracks.remove(trackID);
    if (!persistRatings(document))
        return;
    if (!document.enabled)
        setNotice(QStringLiteral("好みを保存しました。選曲への反映はオフです。"));
    else if (m_selectedListID)
        setNotice(QStringLiteral("好みを保存しました。マイリストの再生順は変わりません。"));
    else
        setNotice(QString());
}

void StreamingModel::setRatingsEnabled(bool enabled)
{
    RatingPreferences document = m_ratingPreferences;
    document.enabled = enabled;
    if (!persistRatings(document))
        return;
    // While playing, the change waits until nextTrack() finds the deck empty and asks for a new
    // pool.
    setNotice(m_running ? QStringLiteral("好みの反映を変更しました。次の選曲区切りから反映します。")
                        : QString());
}

void StreamingModel::resetRatings()
{
    RatingPreferences document = m_ratingPreferences;
    // Only the ratings go; the enabled switch keeps its value.
    document.tracks.clear();
    if (!persistRatings(document))
        return;
    setNotice(m_running ? QStringLiteral("好みを解除しました。次の選曲区切りから通常に戻ります。")
                        : QStringLiteral("好みを解除しました。"));
}

void StreamingModel::setClock(int minute)
{
    const LakeClockPreference clock{minute};
    // An unchanged minute returns early, which avoids a needless write.
    if (m_preferences.clock && m_preferences.clock->minute == minute)
        return;
    Preferences document = m_preferences;
    document.clock = clock;
    if (!persist(document)) {
        // The dial keeps the new minute for this run even when it cannot be saved.
        Preferences inMemory = m_preferences;
        // The unsaved minute is stored with the next successful save, since the edits here start
        // from a copy of m_preferences.
        inMemory.clock = clock;
        setPreferences(inMemory);
    }
}

bool StreamingModel::setEnvironment(const EnvironmentPreferences &settings)
{
    Preferences document = m_preferences;
    document.environment = settings;
    return persist(document);
}
