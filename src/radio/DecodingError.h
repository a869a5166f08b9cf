#pragma once

#include "common/CatalogError.h"

#include <QByteArray>
#include <QString>

// A document that is not the JSON its reader expects: malformed text, a missing key or a value of
// the wrong type. It is an invalid document like any other, so callers that only catch
// CatalogError treat it alike; the message says where and why, for diagnostics only.
struct DecodingError : CatalogError
{
    explicit DecodingError(const QString &message)
        : CatalogError(Kind::Invalid), m_message(message.toUtf8())
    {}

    QString message() const { return QString::fromUtf8(m_message); }
    const char *what() const noexcept override { return m_message.constData(); }

private:
    QByteArray m_message;
};
