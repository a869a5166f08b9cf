#pragma once

#include "radio/WebTrack.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The rules for what the system fetches and what catalog it accepts.
namespace WebPolicy {

// Documents above this many bytes are refused before any decoding.
inline constexpr qsizetype maxDocumentBytes = 10'000'000;

// Why an address is refused, or Allowed.
enum class AddressVerdict
{
    Allowed,
    Unparsable,
    Scheme,
    Host,
    UserInfo,
    Port
};

// The two host names of the maker's site: bare and with the www label.
QStringList allowedHosts();

AddressVerdict checkAddress(const QString &text);
// The same verdict from a full parse every time; checkAddress takes a shortcut for common
// addresses and must always agree with this.
AddressVerdict checkAddressByParsing(const QString &text);
// The parsed address when it is https on one of the allowed hosts, without user or password,
// on port 443 or none; none otherwise.
std::optional<QUrl> allowedURL(const QString &text);
// The same rule for an address already parsed, such as where a player's redirect leads. Safe to
// call from any thread.
bool isAllowed(const QUrl &url);

// https://www.<host>/?ebrin_catalog=1
QUrl catalogURL();

// The acceptance rule that a document broke, for callers that report which one.
enum class CatalogRule
{
    None,
    Size,
    Decoding,
    Version,
    Empty,
    RepeatedID,
    BadTrack
};

struct CatalogVerdict
{
    CatalogRule failed = CatalogRule::None;
    // The decoder's message, the repeated id, or the bad track and why.
    QString detail;
    // The bad track's position for CatalogRule::BadTrack, -1 otherwise.
    qsizetype trackIndex = -1;
    Catalog catalog;
};

// Applies every rule in order and stops at the first that fails.
CatalogVerdict examine(const QByteArray &bytes);

// The catalog exactly as decoded, or throws: CatalogError::invalid() for a broken rule,
// DecodingError (also an invalid CatalogError) when the text does not decode.
Catalog validated(const QByteArray &bytes);

QString describe(AddressVerdict verdict);

} // namespace WebPolicy
