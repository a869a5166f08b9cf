/*
 * Builds the fixed list of track plans from which the generator renders audio and writes the
 * catalog, date feed and manifest. A small helper fills the descriptive fields of a plan, then the
 * list builder overrides single fields where a track needs a special case; whatever is not set
 * keeps the defaults of TrackPlan. Order matters: a plan's index goes into its upload folder and
 * feed date, and its place among the music tracks picks its key. The two name functions turn enum
 * values into the words used in the manifest.
 */
#include "Tracks.h"

namespace standin {

namespace {

using Mood = MusicStyle::Mood;

// Sets only what nearly every track states differently. Format, host form, stated duration, feed,
// stock and steps stay at their TrackPlan defaults until the caller changes them through the
// reference that add returns.
TrackPlan track(const char *id, const char *title, const char *creator, const char *description,
                std::vector<std::string> tags, Mood mood, double seconds, const char *fileName)
{
    TrackPlan t;
    t.id = id;
    t.title = title;
    t.creator = creator;
    t.description = description;
    t.tags = std::move(tags);
    t.mood = mood;
    t.seconds = seconds;
    t.fileName = fileName;
    return t;
}

} // namespace

std::vector<TrackPlan> siteTracks()
{
    std::vector<TrackPlan> list;
    // The returned reference points into the vector, so it is valid only until the next add, which
    // may reallocate the storage. That is why each use ends within its own statement or block.
    auto add = [&](TrackPlan t) -> TrackPlan & {
        list.push_back(std::move(t));
        return list.back();
    };

    // Inserting a track before others moves the later ones to another month folder, feed date and
    // key. It would also part trk-008, at index 7, from trk-011, whose date step is fixed at 7 in
    // feedText.
    add(track("trk-001", "春の小径", "水野しずく",
              "やわらかな日差しの小径を歩くような、穏やかなピアノ風の曲。",
              {"春", "穏やか", "ピアノ"}, Mood::Calm, 40, "haru-no-komichi"));
    add(track("trk-002", "桜の雨", "月白レコード", "散る花びらと細い雨。和の音階でゆっくりと。",
              {"春", "雨", "和風"}, Mood::Japanese, 45, "sakura-no-ame"))
        .host = HostForm::Www;
    {
        // The empty creator is still written to the catalog, as an empty string, while
        // Stated::Absent leaves the duration key out altogether.
        TrackPlan &t =
            add(track("trk-003", "若葉の窓辺", "", "窓を開けると若葉の香り。明るい朝の小品。",
                      {"春", "明るい"}, Mood::Bright, 36, "wakaba-no-madobe"));
        t.feed = Feed::ValidFraction;
        t.stated = Stated::Absent;
    }
    {
        // The file name is Japanese here, so the path on disk and the percent-encoded URL path
        // differ. The length of 42.5 puts a fractional duration into the catalog.
        TrackPlan &t =
            add(track("trk-004", "夏の夕暮れ", "潮見ハル", "日が沈むまでの、少しだけ涼しい時間。",
                      {"夏", "夕方"}, Mood::Calm, 42.5, "夏の夕暮れ"));
        t.stock = Stock::Yes;
    }
    add(track("trk-005", "風鈴と縁側", "月白レコード", "風鈴の音が揺れる縁側で、ひと休み。",
              {"夏", "和風", "涼しい"}, Mood::Japanese, 38, "furin-to-engawa"))
        .feed = Feed::ValidOffset;
    {
        TrackPlan &t = add(track("trk-006", "海辺のひかり", "Kaito Hoshino",
                                 "きらめく波打ち際。楽しい夏の一日。", {"夏", "明るい", "楽しい"},
                                 Mood::Bright, 60, "umibe-no-hikari"));
        t.host = HostForm::Capitals;
        t.stock = Stock::No;
    }
    {
        // The first tag ends in a space. Tags are copied into the catalog character for character,
        // so tidying it here would remove that variant from the site.
        TrackPlan &t =
            add(track("trk-007", "蝉しぐれの午後", "潮見ハル", "遠くの蝉の声と、まどろむ午後。",
                      {"夏 ", "昼下がり"}, Mood::Calm, 34, "semishigure"));
        t.wav = true;
        t.feed = Feed::Missing;
    }
    add(track("trk-008", "秋の灯", "水野しずく", "夜長の読書に寄り添う、静かな灯り。",
              {"秋", "静か"}, Mood::Calm, 48, "aki-no-tomoshibi"));
    {
        TrackPlan &t = add(track("trk-009", "落ち葉の手紙", "森のこだま",
                                 "届かなかった手紙を思う、少し寂しい秋の曲。", {"秋", "寂しい"},
                                 Mood::Dark, 40, "ochiba-no-tegami"));
        t.feed = Feed::Invalid;
        t.stated = Stated::Null;
    }
    add(track("trk-010", "月見の庭", "月白レコード", "すすきの揺れる庭で月を待つ。",
              {"秋", "和風", "夜"}, Mood::Japanese, 90, "tsukimi-no-niwa"))
        .host = HostForm::Www;
    add(track("trk-011", "冬の静寂", "雪野あかり", "雪が音を吸いこむ朝の、しんとした空気。",
              {"冬", "静か", "ピアノ"}, Mood::Calm, 44, "fuyu-no-shijima"));
    {
        TrackPlan &t = add(track("trk-012", "雪明かりの街", "Kaito Hoshino",
                                 "人通りの絶えた夜の街を、雪明かりだけが照らす。",
                                 {"冬", "夜", "暗い"}, Mood::Dark, 38, "yukiakari-no-machi"));
        t.feed = Feed::Future;
    }
    {
        TrackPlan &t =
            add(track("trk-013", "聖夜のオルゴール", "雪野あかり", "ツリーの下で鳴るオルゴール。",
                      {"クリスマス", "冬", "明るい"}, Mood::Christmas, 50, "seiya-no-orgel"));
        t.stock = Stock::Yes;
    }
    {
        // The first tag is in half-width katakana, unlike the full-width spelling on trk-013, so
        // the same word reaches the catalog in two encodings.
        TrackPlan &t =
            add(track("trk-014", "ひいらぎの鐘", "", "ひいらぎを飾った戸口で鳴る、小さな鐘。",
                      {"ｸﾘｽﾏｽ", "ハッピー"}, Mood::Christmas, 36, "hiiragi-no-kane"));
        t.wav = true;
        t.host = HostForm::Www;
    }
    add(track("trk-015", "古い洋館", "影山レイ", "誰もいないはずの洋館で、何かがきしむ。",
              {"ホラー", "不気味"}, Mood::Horror, 46, "furui-yokan"));
    {
        TrackPlan &t =
            add(track("trk-016", "廊下の足音", "影山レイ", "夜中の廊下に、自分のものではない足音。",
                      {"ﾎﾗｰ", "怖い"}, Mood::Horror, 40, "roka-no-ashioto"));
        t.feed = Feed::Null;
    }
    {
        // The first tag has a space on both sides, and the host form adds the port to the preview
        // URL only; the page URL is unaffected.
        TrackPlan &t =
            add(track("trk-017", "夜の井戸", "森のこだま", "古井戸の底から聞こえる水の音。",
                      {" ホラー ", "和風"}, Mood::Horror, 55, "yoru-no-ido"));
        t.host = HostForm::ExplicitPort;
    }
    add(track("trk-018", "笑う人形", "影山レイ", "明るい旋律なのに、どこかおかしい。",
              {"ホラー", "明るい"}, Mood::Horror, 38, "warau-ningyo"));
    {
        TrackPlan &t = add(track(
            "trk-019", "朝のひだまり", "水野しずく", "前向きな一日の始まりに。作業用ＢＧＭにも。",
            {"明るい", "前向き", "ＢＧＭ"}, Mood::Bright, 42, "asa-no-hidamari"));
        t.stated = Stated::Absent;
    }
    {
        TrackPlan &t =
            add(track("trk-020", "わくわく散歩", "Kaito Hoshino", "軽快な足取りで、知らない道へ。",
                      {"わくわく", "軽快", "ポジティブ"}, Mood::Bright, 35, "wakuwaku-sanpo"));
        t.wav = true;
        t.feed = Feed::Garbage;
    }
    add(track("trk-021", "晴れのち元気", "", "元気な曲調に、ほんの少しの悲しさ。",
              {"元気", "ハッピー", "悲しい"}, Mood::Bright, 40, "hare-nochi-genki"));
    {
        TrackPlan &t = add(track("trk-022", "深い森の闇", "森のこだま",
                                 "光の届かない森の奥。長く続くダークアンビエント。",
                                 {"ダーク", "闇", "ダークアンビエント"}, Mood::Dark, 120,
                                 "fukai-mori-no-yami"));
        t.stock = Stock::No;
    }
    {
        TrackPlan &t =
            add(track("trk-023", "ひとりの夜", "雪野あかり", "孤独な夜に、そっと寄り添う。",
                      {"孤独", "寂しい", "夜"}, Mood::Dark, 44, "hitori-no-yoru"));
        t.feed = Feed::Absent;
    }
    add(track("trk-024", "薄明の灯台", "潮見ハル", "暗い海に、かすかな希望の光。", {"暗い", "希望"},
              Mood::Dark, 40, "hakumei-no-todai"))
        .host = HostForm::Www;
    {
        TrackPlan &t =
            add(track("trk-025", "茶室の午後", "月白レコード", "湯の沸く音と、畳の匂い。",
                      {"和風", "静か"}, Mood::Japanese, 47, "chashitsu-no-gogo"));
        t.stated = Stated::Absent;
    }
    {
        // Shares the constant Future timestamp with trk-012, so these two tracks tie on date.
        TrackPlan &t = add(track("trk-026", "京の雨音", "月白レコード", "石畳を濡らす夜の雨。",
                                 {"和風", "雨", "夜"}, Mood::Japanese, 60, "kyo-no-amaoto"));
        t.feed = Feed::Future;
    }
    add(track("trk-027", "Café ノクターン", "Kaito Hoshino",
              "街角のカフェで聴く、夜想曲風のピアノ。", {"カフェ", "ｊａｚｚ", "Piano"}, Mood::Calm,
              39.5, "Cafe Nocturne"));
    add(track("trk-028", "星降る湖", "水野しずく", "湖面に映る満天の星。", {"夜", "湖", "穏やか"},
              Mood::Calm, 41, "hoshifuru-mizuumi"))
        .feed = Feed::ValidFraction;
    {
        TrackPlan &t = add(track("trk-029", "無題のスケッチ", "", "タグのない、短いスケッチ。", {},
                                 Mood::Calm, 32, "mudai-no-sketch"));
        t.feed = Feed::Absent;
        t.stated = Stated::Null;
    }
    {
        TrackPlan &t = add(track("trk-030", "雨上がりの虹", "潮見ハル", "雨のあと、空にかかる虹。",
                                 {"春", "ピアノ", "明るい"}, Mood::Bright, 37, "ameagari-no-niji"));
        t.wav = true;
        t.stated = Stated::Absent;
    }

    // Short organ notes: quick to play through, and each recognisable by its frequency.
    {
        // Non-empty steps switch a plan from music to test notes. The mood given here is then
        // unused for sound, and the manifest reports "test" in its place.
        TrackPlan &t = add(track("trk-901", "テスト音 ラ", "Orvane テスト", "動作確認用の短い音。",
                                 {"テスト用", "冬"}, Mood::Calm, 6, "test-a440"));
        t.wav = true;
        t.steps = {{0.0, 440.0}};
    }
    {
        TrackPlan &t = add(track("trk-902", "テスト音 ド", "Orvane テスト", "動作確認用の短い音。",
                                 {"テスト用", "夏"}, Mood::Calm, 8, "test-c523"));
        t.steps = {{0.0, 523.25}};
    }
    {
        TrackPlan &t = add(track("trk-903", "テスト音 ミ", "Orvane テスト", "動作確認用の短い音。",
                                 {"テスト用", "和風"}, Mood::Calm, 10, "test-e659"));
        t.steps = {{0.0, 659.25}};
        t.host = HostForm::Www;
    }
    {
        // Plays 440 Hz from 0 to 3 s and 659.25 Hz from 3 s to the end at 8 s. The first step
        // alone becomes the fundamental in the manifest, so that is 440.
        TrackPlan &t = add(track("trk-904", "テスト音 ラからミ", "Orvane テスト",
                                 "動作確認用の短い音。途中で音が変わります。", {"テスト用"},
                                 Mood::Calm, 8, "test-a440-e659"));
        t.wav = true;
        t.steps = {{0.0, 440.0}, {3.0, 659.25}};
    }
    return list;
}

// The switch has no default label, so a compiler can warn when a new Mood is not handled. The
// final return only serves values outside the enum.
const char *moodName(MusicStyle::Mood mood)
{
    switch (mood) {
    case Mood::Calm:
        return "calm";
    case Mood::Bright:
        return "bright";
    case Mood::Dark:
        return "dark";
    case Mood::Horror:
        return "horror";
    case Mood::Christmas:
        return "christmas";
    case Mood::Japanese:
        return "japanese";
    }
    return "calm";
}

// Folds the nine feed variants into six words that say how a reader should judge the date: a
// fraction or an offset is still "valid", and Garbage counts as "invalid" like an impossible
// month. Missing means an entry without a date, Absent means no entry at all.
const char *feedName(Feed feed)
{
    switch (feed) {
    case Feed::Valid:
    case Feed::ValidFraction:
    case Feed::ValidOffset:
        return "valid";
    case Feed::Missing:
        return "missing";
    case Feed::Null:
        return "null";
    case Feed::Invalid:
    case Feed::Garbage:
        return "invalid";
    case Feed::Future:
        return "future";
    case Feed::Absent:
        return "absent";
    }
    return "valid";
}

} // namespace standin
