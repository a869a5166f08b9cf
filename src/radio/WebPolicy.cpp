/*
 * Decides which web addresses may be fetched and which catalog bytes are accepted. Address text
 * first meets a quick character scan, and whatever the scan cannot accept outright goes to a full
 * QUrl parse that names the reason for a refusal. Catalog bytes pass the size limit, then
 * decoding, then the rules on version, track count, ids and single tracks, where preview addresses
 * meet that same address check. One catalog entry point reports the first broken rule, the other
 * throws.
 */
#include "radio/WebPolicy.h"

#include "OrvaneConfig.h"
#include "radio/CatalogCodec.h"
#include "common/CatalogError.h"
#include "radio/DecodingError.h"

#include <QSet>

namespace WebPolicy {

QStringList allowedHosts()
{
    // Lower case is required here: the quick scan compares the hosts letter by letter, and the
    // full parse looks up a lower-cased host in this list.
    const QString host = QStringLiteral(ORVANE_SITE_HOST).toLower();
    return {host, QStringLiteral("www.") + host};
}

namespace {

// "%" and "#" are left out because the caller handles them by position. A character missing here
// only costs a full parse, while one added here is accepted without any parse.
bool isPlainAddressChar(char16_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

bool isHex(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The common shape of a track address, recognised without a full parse: "https://", an allowed
// host exactly as listed, ":443" or nothing, then only characters that need no interpretation.
// Anything else goes to the full parse, which decides alone.
bool plainlyAllowed(QStringView text)
{
    static const QStringList hosts = allowedHosts();
    constexpr QLatin1StringView scheme("https://");
    if (!text.startsWith(scheme))
        return false;
    QStringView rest = text.mid(scheme.size());
    bool hostFound = false;
    // The www form first, since the bare host is a suffix of it.
    for (auto it = hosts.crbegin(); it != hosts.crend(); ++it) {
        if (rest.startsWith(*it)) {
            const QStringView after = rest.mid(it->size());
            // A matching prefix is not enough, the host must also end here. With a longer name
            // such as the host followed by ".example", the next character is "." and the text goes
            // to the full parse.
            if (after.isEmpty() || after[0] == u'/' || after[0] == u'?' || after[0] == u'#' ||
                after[0] == u':') {
                rest = after;
                hostFound = true;
                break;
            }
        }
    }
    if (!hostFound)
        return false;
    if (rest.startsWith(u':')) {
        if (!rest.startsWith(u":443"))
            return false;
        rest = rest.mid(4);
        // ":4430" also starts with ":443"; the "0" left over is what turns it away here.
        if (!rest.isEmpty() && rest[0] != u'/' && rest[0] != u'?' && rest[0] != u'#')
            return false;
    }
    bool inFragment = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (isPlainAddressChar(c))
            continue;
        // An escape counts only with both hex digits present. In "/a%20b" the "%" is at 2, i moves
        // to 4 and the loop goes on with "b" at 5.
        if (c == '%' && i + 2 < rest.size() && isHex(rest[i + 1].unicode()) &&
            isHex(rest[i + 2].unicode())) {
            i += 2;
            continue;
        }
        if (c == '#' && !inFragment) {
            inFragment = true;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

AddressVerdict checkAddress(const QString &text)
{
    if (plainlyAllowed(text))
        return AddressVerdict::Allowed;
    return checkAddressByParsing(text);
}

AddressVerdict checkAddressByParsing(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return AddressVerdict::Unparsable;
    // QUrl lower-cases the scheme, so the written form is checked: "HTTPS:" is refused.
    if (!text.startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https"))
        return AddressVerdict::Scheme;
    static const QStringList hosts = allowedHosts();
    if (!hosts.contains(url.host().toLower()))
        return AddressVerdict::Host;
    // An "@" anywhere in the authority means user information, even an empty one.
    const qsizetype authorityStart = text.indexOf(QLatin1String("//"));
    if (authorityStart >= 0) {
        qsizetype authorityEnd = text.size();
        for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = text.indexOf(stop, authorityStart + 2);
            if (at >= 0 && at < authorityEnd)
                authorityEnd = at;
        }
        if (QStringView(text)
                .mid(authorityStart + 2, authorityEnd - authorityStart - 2)
                .contains(QLatin1Char('@')))
            return AddressVerdict::UserInfo;
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return AddressVerdict::UserInfo;
    // QUrl gives -1 when no port is written, so a bare host and ":443" are both accepted.
    if (url.port() != -1 && url.port() != 443)
        return AddressVerdict::Port;
    return AddressVerdict::Allowed;
}

std::optional<QUrl> allowedURL(const QString &text)
{
    if (checkAddress(text) != AddressVerdict::Allowed)
        return std::nullopt;
    return QUrl(text, QUrl::StrictMode);
}

bool isAllowed(const QUrl &url)
{
    // Going back through text puts parsed and written addresses under one rule. An invalid URL is
    // refused before it is turned into text.
    return url.isValid() && allowedURL(url.toString(QUrl::FullyEncoded)).has_value();
}

QUrl catalogURL()
{
    // The macro has to be a string literal, since it is joined with its neighbours at compile
    // time.
    return QUrl(QStringLiteral("https://www." ORVANE_SITE_HOST "/?ebrin_catalog=1"));
}

QString describe(AddressVerdict verdict)
{
    switch (verdict) {
    case AddressVerdict::Allowed:
        return QStringLiteral("allowed");
    case AddressVerdict::Unparsable:
        return QStringLiteral("not a valid address");
    case AddressVerdict::Scheme:
        return QStringLiteral("scheme is not \"https\"");
    case AddressVerdict::Host:
        return QStringLiteral("host is not one of %1")
            .arg(allowedHosts().join(QStringLiteral(", ")));
    case AddressVerdict::UserInfo:
        return QStringLiteral("carries a user name or password");
    case AddressVerdict::Port:
        return QStringLiteral("port is not 443");
    }
    return {};
}

namespace {

// Rules 3 to 6, on a catalog that decoded.
void checkRules(CatalogVerdict &verdict)
{
    const Catalog &catalog = verdict.catalog;
    if (catalog.version != 1) {
        verdict.failed = CatalogRule::Version;
        verdict.detail = QStringLiteral("version %1, expected 1").arg(catalog.version);
        return;
    }
    if (catalog.tracks.isEmpty()) {
        verdict.failed = CatalogRule::Empty;
        verdict.detail = QStringLiteral("no tracks");
        return;
    }
    // Ids are compared over the whole list before any single track is examined. Two tracks with
    // empty ids are therefore reported as RepeatedID, not as an empty id.
    QSet<QString> ids;
    ids.reserve(catalog.tracks.size());
    for (const WebTrack &track : catalog.tracks) {
        if (ids.contains(track.id)) {
            verdict.failed = CatalogRule::RepeatedID;
            verdict.detail = QStringLiteral("id \"%1\" appears more than once").arg(track.id);
            return;
        }
        ids.insert(track.id);
    }
    for (qsizetype i = 0; i < catalog.tracks.size(); ++i) {
        const WebTrack &track = catalog.tracks[i];
        QString why;
        if (track.id.isEmpty()) {
            why = QStringLiteral("empty id");
        } else if (track.title.isEmpty()) {
            why = QStringLiteral("empty title");
        } else if (const AddressVerdict address = checkAddress(track.previewUrl);
                   address != AddressVerdict::Allowed) {
            // Both values go into one arg() call, so they are filled in together. With chained
            // calls, an escape such as "%20" in the address could be taken for a placeholder by
            // the second call.
            why = QStringLiteral("previewUrl \"%1\": %2").arg(track.previewUrl, describe(address));
        }
        if (!why.isEmpty()) {
            verdict.failed = CatalogRule::BadTrack;
            verdict.trackIndex = i;
            verdict.detail = QStringLiteral("track %1 (id \"%2\"): %3").arg(i).arg(track.id, why);
            return;
        }
    }
}

QString sizeDetail(qsizetype size)
{
    return QStringLiteral("%1 bytes, more than %2").arg(size).arg(maxDocumentBytes);
}

} // namespace

CatalogVerdict examine(const QByteArray &bytes)
{
    CatalogVerdict verdict;
    // The limit itself is still accepted: 10,000,000 bytes go on to decoding, 10,000,001 do not.
    if (bytes.size() > maxDocumentBytes) {
        verdict.failed = CatalogRule::Size;
        verdict.detail = sizeDetail(bytes.size());
        return verdict;
    }
    // When decoding throws, verdict.catalog keeps its default value. After a later rule fails, it
    // still holds the decoded catalog.
    try {
        verdict.catalog = decodeCatalog(bytes);
    } catch (const DecodingError &error) {
        verdict.failed = CatalogRule::Decoding;
        verdict.detail = error.message();
        return verdict;
    }
    checkRules(verdict);
    return verdict;
}

Catalog validated(const QByteArray &bytes)
{
    // Checked on the raw bytes: an oversized response costs no parsing.
    if (bytes.size() > maxDocumentBytes)
        throw CatalogError::invalid();
    CatalogVerdict verdict;
    verdict.catalog = decodeCatalog(bytes); // a DecodingError passes through as it is
    checkRules(verdict);
    if (verdict.failed != CatalogRule::None)
        throw CatalogError::invalid();
    // A member of a local variable is not moved implicitly on return, so the move is spelled out.
    return std::move(verdict.catalog);
}

} // namespace WebPolicy
