#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The JSON rules shared by every stored document: strict types for required keys, "missing or
// null" for optional ones, dates as seconds since 2001-01-01 UTC, 32-bit float volumes, upper-case
// UUID strings. Every decoding failure throws CatalogError::invalid().
namespace StoredJson {

[[noreturn]] void reject(const char *reason);

QJsonObject parseObject(const QByteArray &bytes);
QJsonArray parseArray(const QByteArray &bytes);

// A key that is missing or holds null has no value.
bool isAbsent(const QJsonObject &object, const char *key);

qint64 integer(const QJsonValue &value);
bool boolean(const QJsonValue &value);
float real32(const QJsonValue &value);
QString string(const QJsonValue &value);
QJsonArray array(const QJsonValue &value);
QJsonObject object(const QJsonValue &value);
QStringList strings(const QJsonValue &value);
QDateTime date(const QJsonValue &value);

// The required member `key` of `object`, decoded with one of the readers above.
template <typename Reader> auto required(const QJsonObject &object, const char *key, Reader read)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        reject(key);
    return read(*it);
}

// Writing refuses what cannot be read back (a non-finite volume, a date out of range).
QJsonValue fromFloat(float value);
QJsonValue fromDate(const QDateTime &value);

QString newUuidString();

} // namespace StoredJson
