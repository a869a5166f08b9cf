/*
 * Defines the scenes a listener can choose and decides which tracks belong to each. choices()
 * builds the list: the scene for all tracks, a copy of the latest scene filled with ids from
 * NewArrivals::selected(), then the fixed tag scenes. matches() then tests one track at a time, by
 * id for the latest scene and by normalised tags for the others. The tag sets it needs are cached
 * per thread, so asking one scene about many tracks in a row normalises its tags once.
 */
#include "radio/SceneChoice.h"

#include "radio/NewArrivals.h"
#include "radio/RegistrationTime.h"
#include "radio/TextFolding.h"

#include <QSet>

namespace {

const QString sceneGroup = QStringLiteral("シーン");
const QString wholeGroup = QStringLiteral("すべて");
const QString latestDetail = QStringLiteral("サイトへの登録が新しい30曲");
const QString latestPartlyUndatedDetail = QStringLiteral("登録が新しい曲。日付不明曲で一部補完");

// latestDetail names this number in its text, so the two must change together.
constexpr int latestCount = 30;

SceneChoice tagScene(const QString &name, QStringList tags, QStringList excluded = {})
{
    // The id is built from the name, and heading() compares against such ids: renaming a season
    // scene would also lose it its special heading.
    return SceneChoice{QStringLiteral("tag:") + name, name,      sceneGroup,  std::move(tags),
                       std::move(excluded),           QString(), std::nullopt};
}

QSet<QString> normalizedSet(const QStringList &texts)
{
    QSet<QString> set;
    set.reserve(texts.size());
    for (const QString &text : texts)
        set.insert(normalize(text));
    return set;
}

// Building a pool asks the same scene about every track, so the scene's normalised tags are kept
// for as long as it is asked. The lists are held, not only their addresses: shared list data
// cannot change while a copy of it lives, so an equal address means equal tags.
struct SceneTagSets
{
    QStringList tags;
    QStringList excludedTags;
    QSet<QString> normalizedTags;
    QSet<QString> normalizedExcluded;
};

// There is one slot per thread, so no lock is needed, but the returned reference shows another
// scene's tags after a call with different lists. Use it before asking about the next scene.
const SceneTagSets &sceneTagSets(const QStringList &tags, const QStringList &excludedTags)
{
    thread_local SceneTagSets cached;
    const auto same = [](const QStringList &a, const QStringList &b) {
        // Two empty lists match whatever their addresses. Equal texts in separate storage do not
        // match, which costs only a rebuild.
        return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
    };
    if (!same(cached.tags, tags) || !same(cached.excludedTags, excludedTags)) {
        cached.tags = tags;
        cached.excludedTags = excludedTags;
        cached.normalizedTags = normalizedSet(tags);
        cached.normalizedExcluded = normalizedSet(excludedTags);
    }
    return cached;
}

} // namespace

QString SceneChoice::heading() const
{
    if (id == QStringLiteral("tag:春"))
        return QStringLiteral("春のぬくもり");
    if (id == QStringLiteral("tag:夏"))
        return QStringLiteral("夏の涼風");
    if (id == QStringLiteral("tag:秋"))
        return QStringLiteral("秋のやすらぎ");
    if (id == QStringLiteral("tag:冬"))
        return QStringLiteral("冬の静けさ");
    return name;
}

bool SceneChoice::matches(const WebTrack &track) const
{
    // The shared latest() has no trackIDs and so matches nothing; the copy made in choices() has
    // them.
    if (id == QLatin1String("latest"))
        return trackIDs && trackIDs->contains(track.id);
    const SceneTagSets &scene = sceneTagSets(tags, excludedTags);
    // A scene without tags starts out as a match, which is how all() takes every track, even one
    // with no tags.
    bool included = tags.isEmpty();
    for (const QString &tag : track.tags) {
        const QString folded = normalize(tag);
        // An excluded tag wins over any wanted one, wherever it stands in the track's list. That
        // is why the loop goes on after included has become true.
        if (scene.normalizedExcluded.contains(folded))
            return false;
        included = included || scene.normalizedTags.contains(folded);
    }
    return included;
}

const SceneChoice &SceneChoice::all()
{
    static const SceneChoice scene{
        QStringLiteral("all"), QStringLiteral("すべての曲"), wholeGroup, {}, {}, QString(),
        std::nullopt};
    return scene;
}

const SceneChoice &SceneChoice::latest()
{
    static const SceneChoice scene{QStringLiteral("latest"),
                                   QStringLiteral("最新曲"),
                                   wholeGroup,
                                   {},
                                   {},
                                   latestDetail,
                                   std::nullopt};
    return scene;
}

const QList<SceneChoice> &SceneChoice::focusedScenes()
{
    // The bright and dark scenes exclude each other's main tags, so a track tagged both 明るい and 暗い
    // is in neither. Copies of these scenes share the storage of their tag lists, which lets the
    // address test in sceneTagSets() succeed for them.
    static const QList<SceneChoice> scenes = {
        tagScene(QStringLiteral("春"), {QStringLiteral("春")}),
        tagScene(QStringLiteral("夏"), {QStringLiteral("夏")}),
        tagScene(QStringLiteral("秋"), {QStringLiteral("秋")}),
        tagScene(QStringLiteral("冬"), {QStringLiteral("冬")}),
        tagScene(QStringLiteral("ホラー"),
                 {QStringLiteral("ホラー"), QStringLiteral("怖い"), QStringLiteral("恐怖"),
                  QStringLiteral("不気味"), QStringLiteral("心理ホラー"),
                  QStringLiteral("ホラーゲーム")}),
        tagScene(QStringLiteral("明るい"),
                 {QStringLiteral("明るい"), QStringLiteral("楽しい"), QStringLiteral("元気"),
                  QStringLiteral("軽快"), QStringLiteral("前向き"), QStringLiteral("ポジティブ"),
                  QStringLiteral("ハッピー"), QStringLiteral("わくわく")},
                 {QStringLiteral("ホラー"), QStringLiteral("怖い"), QStringLiteral("恐怖"),
                  QStringLiteral("不気味"), QStringLiteral("暗い"), QStringLiteral("ダーク"),
                  QStringLiteral("闇"), QStringLiteral("悲しい"), QStringLiteral("寂しい"),
                  QStringLiteral("孤独")}),
        tagScene(QStringLiteral("暗い"),
                 {QStringLiteral("暗い"), QStringLiteral("ダーク"), QStringLiteral("闇"),
                  QStringLiteral("暗闇"), QStringLiteral("薄暗い"),
                  QStringLiteral("ダークアンビエント"), QStringLiteral("暗がり"),
                  QStringLiteral("ほの暗い"), QStringLiteral("寂しい"), QStringLiteral("孤独")},
                 {QStringLiteral("明るい"), QStringLiteral("楽しい"), QStringLiteral("元気"),
                  QStringLiteral("陽気"), QStringLiteral("軽快"), QStringLiteral("ポジティブ"),
                  QStringLiteral("希望"), QStringLiteral("爽やか"), QStringLiteral("ハッピー"),
                  QStringLiteral("わくわく"), QStringLiteral("前向き")}),
        tagScene(QStringLiteral("クリスマス"), {QStringLiteral("クリスマス")}),
        tagScene(QStringLiteral("和風"), {QStringLiteral("和風")}),
    };
    return scenes;
}

QList<SceneChoice> SceneChoice::choices(const QList<WebTrack> &tracks, const QDateTime &now,
                                        QRandomGenerator &random)
{
    // The random fill is drawn once here and kept as ids, so membership stays fixed for this list;
    // another call may draw other undated tracks.
    const QList<WebTrack> newest = NewArrivals::selected(tracks, now, latestCount, random);
    // A copy, so the shared scene stays without ids.
    SceneChoice latestScene = latest();
    QStringList ids;
    ids.reserve(newest.size());
    for (const WebTrack &track : newest) {
        ids.append(track.id);
        // One track without a valid time is enough to change the text: 12 dated and 18 undated
        // tracks give the partly undated wording. After the change the first test fails, and later
        // times are not parsed.
        if (latestScene.detail == latestDetail &&
            (!track.registeredAt || !registrationTimeMSecs(*track.registeredAt)))
            latestScene.detail = latestPartlyUndatedDetail;
    }
    latestScene.trackIDs = std::move(ids);

    QList<SceneChoice> list;
    list.reserve(2 + focusedScenes().size());
    list.append(all());
    list.append(std::move(latestScene));
    list.append(focusedScenes());
    return list;
}
