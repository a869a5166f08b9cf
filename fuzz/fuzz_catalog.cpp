// Feeds arbitrary bytes to the catalog and date feed readers. Refusing is fine; crashing, a
// sanitizer report, accepting a catalog that does not survive being cached and read again, or
// the address shortcut disagreeing with the full parse is not.

#include "OrvaneConfig.h"
#include "radio/CatalogCodec.h"
#include "common/CatalogError.h"
#include "radio/NewArrivals.h"
#include "radio/RegistrationTime.h"
#include "radio/WebPolicy.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void catalog(const QByteArray &bytes)
{
    Catalog accepted;
    try {
        accepted = WebPolicy::validated(bytes);
    } catch (const CatalogError &) {
        return;
    }
    for (const WebTrack &track : accepted.tracks) {
        if (!track.audioURL())
            std::abort();
    }
    // The cached copy must read back as the same catalog.
    if (!(WebPolicy::validated(encodeCatalog(accepted)) == accepted))
        std::abort();
}

void dateFeed(const QByteArray &bytes)
{
    try {
        const QHash<QString, QString> times = NewArrivals::decode(bytes);
        for (const QString &text : times) {
            if (!NewArrivals::date(text))
                std::abort();
        }
    } catch (const CatalogError &) {
    }
}

void address(const QByteArray &bytes)
{
    // Half of the inputs start like a site address, so the shortcut gets exercised.
    QString text = QString::fromUtf8(bytes.left(4096));
    if (!bytes.isEmpty() && (bytes[0] & 1))
        text.prepend(QStringLiteral("https://www." ORVANE_SITE_HOST));
    if (WebPolicy::checkAddress(text) != WebPolicy::checkAddressByParsing(text))
        std::abort();
    registrationTimeMSecs(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    catalog(bytes);
    dateFeed(bytes);
    address(bytes);
    return 0;
}
