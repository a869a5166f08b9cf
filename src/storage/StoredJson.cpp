#include "storage/StoredJson.h"

#include "common/Logging.h"
#include "common/CatalogError.h"

#include <QJsonDocument>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <limits>

namespace StoredJson {

namespace {
// Seconds between 1970-01-01 and 2001-01-01, the origin of stored dates.
constexpr qint64 referenceMSecs = 978307200000LL;
// Beyond this many seconds from the origin a date no longer survives the trip through
// milliseconds and back exactly; no real file holds such a date.
constexpr double maxDateSeconds = 1e12;
} // namespace

void reject(const char *reason)
{
    qCDebug(lcStorage) << "stored document refused:" << reason;
    throw CatalogError::invalid();
}

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        reject(qPrintable(error.errorString()));
    if (!document.isObject())
        reject("not an object");
    return document.object();
}

QJsonArray parseArray(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        reject(qPrintable(error.errorString()));
    if (!document.isArray())
        reject("not an array");
    return document.array();
}

bool isAbsent(const QJsonObject &object, const char *key)
{
    const auto it = object.constFind(QLatin1String(key));
    return it == object.constEnd() || it->isNull();
}

qint64 integer(const QJsonValue &value)
{
    if (!value.isDouble())
        reject("integer expected");
    // toInteger() refuses fractions and anything outside 64 bits; the sentinel is told apart
    // from a stored minimum by a second look at the double.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 result = value.toInteger(sentinel);
    if (result == sentinel && value.toDouble() != double(sentinel))
        reject("integer out of range");
    return result;
}

bool boolean(const QJsonValue &value)
{
    if (!value.isBool())
        reject("bool expected");
    return value.toBool();
}

float real32(const QJsonValue &value)
{
    if (!value.isDouble())
        reject("number expected");
    // Below 2^128 - 2^103 a double rounds to a finite float; from there on it would be infinite.
    constexpr double firstOverflow = 0x1.ffffffp127;
    const double number = value.toDouble();
    if (!(std::fabs(number) < firstOverflow))
        reject("number does not fit a 32-bit float");
    return float(number);
}

QString string(const QJsonValue &value)
{
    if (!value.isString())
        reject("string expected");
    return value.toString();
}

QJsonArray array(const QJsonValue &value)
{
    if (!value.isArray())
        reject("array expected");
    return value.toArray();
}

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        reject("object expected");
    return value.toObject();
}

QStringList strings(const QJsonValue &value)
{
    const QJsonArray items = array(value);
    QStringList result;
    result.reserve(items.size());
    for (const QJsonValue &item : items)
        result.append(string(item));
    return result;
}

QDateTime date(const QJsonValue &value)
{
    if (!value.isDouble())
        reject("date expected");
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxDateSeconds)
        reject("date out of range");
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + referenceMSecs,
                                          Qt::UTC);
}

QJsonValue fromFloat(float value)
{
    if (!std::isfinite(value))
        reject("non-finite number");
    // The shortest text that reads back as this float ("0.4", not "0.4000000059604645"), unless
    // the detour through a double would land on a neighbouring float.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0;
    std::from_chars(text, written.ptr, shortest);
    return float(shortest) == value ? shortest : double(value);
}

QJsonValue fromDate(const QDateTime &value)
{
    if (!value.isValid())
        reject("invalid date");
    const double seconds = double(value.toMSecsSinceEpoch() - referenceMSecs) / 1000.0;
    if (std::fabs(seconds) > maxDateSeconds)
        reject("date out of range");
    return seconds;
}

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace StoredJson
