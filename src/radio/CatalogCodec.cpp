/*
 * Translates a catalog between JSON text and its structs. Decoding lets JsonReader drive: it hands
 * over each key, the callbacks read the matching value, and bit masks record which required keys
 * were seen. A Where travels along, so that a reader's fault leaves decodeCatalog as a
 * DecodingError naming the place. Encoding is separate and simpler: the text is appended to one
 * byte array in a fixed key order, with writeString doing the escaping and the change from UTF-16
 * to UTF-8.
 */
#include "radio/CatalogCodec.h"

#include "common/CatalogError.h"
#include "radio/DecodingError.h"
#include "radio/JsonReader.h"

#include <QLocale>

#include <cmath>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Where the reader was when something went wrong, for the decoding message.
struct Where
{
    const char *key = nullptr;
    int track = -1;
    const char *trackKey = nullptr;

    // Builds a path from the parts that are set: "tracks", 3 and "title" give "tracks[3].title".
    // With nothing set the path is empty and the message goes without a prefix.
    QString describe() const
    {
        QString path;
        if (key)
            path = QString::fromLatin1(key);
        if (track >= 0)
            path += QStringLiteral("[%1]").arg(track);
        if (trackKey)
            path += QLatin1Char('.') + QString::fromLatin1(trackKey);
        return path;
    }
};

// Throws through the reader, so the fault carries the offset just after the object that lacks the
// key.
[[noreturn]] void missingKey(JsonReader &reader, const char *key)
{
    reader.fail(QStringLiteral("missing key \"%1\"").arg(QString::fromLatin1(key)));
}

qint64 readInteger(JsonReader &reader)
{
    // Taken before the number is consumed, so that the fault points to its start and not past it.
    const qsizetype at = reader.offset();
    const double value = reader.readNumber();
    // Integral values written with a fraction or an exponent (1.0, 1e0) are integers too.
    if (value != std::trunc(value) || value < -9.2e18 || value > 9.2e18)
        throw JsonReader::Fault{QStringLiteral("expected an integer"), at};
    // The bounds above lie just inside the range of qint64, which keeps this cast defined. 1e0
    // arrives here as 1, while 1.5 has been refused.
    return qint64(value);
}

// An absent duration and a null one both end as no value, so an empty object is accepted.
void readMusic(JsonReader &reader, WebTrack::Music &music)
{
    reader.readObject([&](std::string_view key) {
        if (key == "durationSeconds"sv) {
            if (reader.takeNull())
                music.durationSeconds.reset();
            else
                music.durationSeconds = reader.readNumber();
        } else {
            reader.skipValue();
        }
    });
}

WebTrack readTrack(JsonReader &reader, Where &where)
{
    // One bit for each required key. The two optional members have none, so their absence goes
    // unnoticed.
    enum : unsigned
    {
        Id = 1u << 0,
        Title = 1u << 1,
        Creator = 1u << 2,
        PageUrl = 1u << 3,
        Description = 1u << 4,
        Tags = 1u << 5,
        Music = 1u << 6,
        PreviewUrl = 1u << 7,
        TermsUrl = 1u << 8,
    };
    WebTrack track;
    unsigned seen = 0;
    // Names the key before reading, so a fault inside readString is placed; the bit is set only
    // after the read succeeded.
    auto string = [&](QString &field, unsigned bit, const char *name) {
        where.trackKey = name;
        field = reader.readString();
        seen |= bit;
    };
    reader.readObject([&](std::string_view key) {
        if (key == "id"sv) {
            string(track.id, Id, "id");
        } else if (key == "title"sv) {
            string(track.title, Title, "title");
        } else if (key == "creator"sv) {
            string(track.creator, Creator, "creator");
        } else if (key == "pageUrl"sv) {
            string(track.pageUrl, PageUrl, "pageUrl");
        } else if (key == "description"sv) {
            string(track.description, Description, "description");
        } else if (key == "tags"sv) {
            where.trackKey = "tags";
            // A repeated key replaces the earlier value instead of adding to it; music is reset
            // for the same reason.
            track.tags.clear();
            reader.readArray([&] { track.tags.append(reader.readString()); });
            seen |= Tags;
        } else if (key == "music"sv) {
            where.trackKey = "music";
            track.music = {};
            readMusic(reader, track.music);
            seen |= Music;
        } else if (key == "previewUrl"sv) {
            string(track.previewUrl, PreviewUrl, "previewUrl");
        } else if (key == "termsUrl"sv) {
            string(track.termsUrl, TermsUrl, "termsUrl");
        } else if (key == "audiostockPublished"sv) {
            where.trackKey = "audiostockPublished";
            if (reader.takeNull())
                track.audiostockPublished.reset();
            else
                track.audiostockPublished = reader.readBool();
        } else if (key == "registeredAt"sv) {
            where.trackKey = "registeredAt";
            if (reader.takeNull())
                track.registeredAt.reset();
            else
                track.registeredAt = reader.readString();
        } else {
            where.trackKey = nullptr;
            // The value of an unknown key is still parsed, so broken JSON inside it fails the
            // document. The fault is then placed at the track, without a key.
            reader.skipValue();
        }
        where.trackKey = nullptr;
    });
    static constexpr std::pair<unsigned, const char *> required[] = {
        {Id, "id"},
        {Title, "title"},
        {Creator, "creator"},
        {PageUrl, "pageUrl"},
        {Description, "description"},
        {Tags, "tags"},
        {Music, "music"},
        {PreviewUrl, "previewUrl"},
        {TermsUrl, "termsUrl"},
    };
    // Only the first missing key is reported, in the order of the table.
    for (const auto &[bit, name] : required) {
        if (!(seen & bit))
            missingKey(reader, name);
    }
    return track;
}

// Copies runs of plain ASCII unchanged and handles the characters between them one at a time.
// Throws CatalogError::invalid() on an unpaired surrogate, which has no UTF-8 form.
void writeString(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t *run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        for (const char16_t *q = run; q < p; ++q)
            out += char(*q);
        if (p == end)
            break;
        // Steps past the character that ended the run, so each branch below can simply continue.
        const char16_t c = *p++;
        char32_t cp = c;
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            continue;
        }
        // A high surrogate must be followed at once by a low one, and both are consumed: D83D DE00
        // becomes U+1F600, written as F0 9F 98 80.
        if (QChar::isHighSurrogate(c)) {
            if (p == end || !QChar::isLowSurrogate(*p))
                throw CatalogError::invalid();
            cp = QChar::surrogateToUcs4(c, *p++);
        } else if (QChar::isLowSurrogate(c)) {
            throw CatalogError::invalid();
        }
        // The lead byte tells the length and each following byte carries six bits: U+00E9 becomes
        // C3 A9, and U+20AC becomes E2 82 AC.
        if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    out += '"';
}

// The key is written without escaping, so it must be a plain ASCII literal free of quotes and
// backslashes.
void writeKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\":";
}

void writeTrack(QByteArray &out, const WebTrack &track)
{
    out += '{';
    writeKey(out, "id");
    writeString(out, track.id);
    out += ',';
    writeKey(out, "title");
    writeString(out, track.title);
    out += ',';
    writeKey(out, "creator");
    writeString(out, track.creator);
    out += ',';
    writeKey(out, "pageUrl");
    writeString(out, track.pageUrl);
    out += ',';
    writeKey(out, "description");
    writeString(out, track.description);
    out += ',';
    writeKey(out, "tags");
    out += '[';
    for (qsizetype i = 0; i < track.tags.size(); ++i) {
        if (i)
            out += ',';
        writeString(out, track.tags[i]);
    }
    out += "],";
    writeKey(out, "music");
    out += '{';
    // Without a duration the object is written as {}, which satisfies the decoder's demand for a
    // "music" key.
    if (track.music.durationSeconds) {
        const double seconds = *track.music.durationSeconds;
        // NaN and infinity would come out as words that are not JSON numbers.
        if (!std::isfinite(seconds))
            throw CatalogError::invalid();
        writeKey(out, "durationSeconds");
        // The shortest digits that read back as the same double, so a round trip does not shift
        // the value.
        out += QByteArray::number(seconds, 'g', QLocale::FloatingPointShortest);
    }
    out += "},";
    writeKey(out, "previewUrl");
    writeString(out, track.previewUrl);
    out += ',';
    writeKey(out, "termsUrl");
    writeString(out, track.termsUrl);
    // Optional members bring their own leading comma, so leaving one out never leaves a stray
    // comma before the closing brace.
    if (track.audiostockPublished) {
        out += ',';
        writeKey(out, "audiostockPublished");
        out += *track.audiostockPublished ? "true" : "false";
    }
    if (track.registeredAt) {
        out += ',';
        writeKey(out, "registeredAt");
        writeString(out, *track.registeredAt);
    }
    out += '}';
}

} // namespace

Catalog decodeCatalog(QByteArrayView json)
{
    JsonReader reader(json);
    // Declared outside the try block so that the handler can still read where the decoding
    // stopped.
    Where where;
    try {
        enum : unsigned
        {
            Version = 1,
            TermsUrl = 2,
            Tracks = 4
        };
        Catalog catalog;
        unsigned seen = 0;
        if (reader.peek() != JsonReader::Type::Object)
            reader.typeMismatch(JsonReader::Type::Object);
        reader.readObject([&](std::string_view key) {
            if (key == "version"sv) {
                where.key = "version";
                catalog.version = readInteger(reader);
                seen |= Version;
            } else if (key == "termsUrl"sv) {
                where.key = "termsUrl";
                catalog.termsUrl = reader.readString();
                seen |= TermsUrl;
            } else if (key == "tracks"sv) {
                where.key = "tracks";
                // Besides dropping an earlier list under the same key, this keeps the index in
                // faults right, since it is taken from the list's size: a fault in the fourth
                // track says tracks[3].
                catalog.tracks.clear();
                reader.readArray([&] {
                    where.track = int(catalog.tracks.size());
                    catalog.tracks.append(readTrack(reader, where));
                });
                where.track = -1;
                seen |= Tracks;
            } else {
                reader.skipValue();
            }
            where.key = nullptr;
        });
        if (!(seen & Version))
            missingKey(reader, "version");
        if (!(seen & TermsUrl))
            missingKey(reader, "termsUrl");
        if (!(seen & Tracks))
            missingKey(reader, "tracks");
        // Text after the closing brace is refused, but only once the required keys have been
        // checked.
        reader.finish();
        return catalog;
    } catch (const JsonReader::Fault &fault) {
        // Gives, for example, "tracks[3].title: expected a string but found a number (at byte
        // 900)".
        const QString path = where.describe();
        throw DecodingError(
            QStringLiteral("%1%2 (at byte %3)")
                .arg(path.isEmpty() ? QString() : path + QStringLiteral(": "), fault.reason)
                .arg(fault.offset));
    }
}

QByteArray encodeCatalog(const Catalog &catalog)
{
    QByteArray out;
    // Only a first guess to save reallocations: 100 tracks reserve 51456 bytes, and longer text
    // still grows the array.
    out.reserve(256 + catalog.tracks.size() * 512);
    out += '{';
    writeKey(out, "version");
    out += QByteArray::number(catalog.version);
    out += ',';
    writeKey(out, "termsUrl");
    writeString(out, catalog.termsUrl);
    out += ',';
    writeKey(out, "tracks");
    out += '[';
    for (qsizetype i = 0; i < catalog.tracks.size(); ++i) {
        if (i)
            out += ',';
        writeTrack(out, catalog.tracks[i]);
    }
    out += "]}";
    return out;
}
