#pragma once

#include "radio/WebTrack.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads a catalog document as it is written, without any of the acceptance rules of
// WebPolicy::validated. Throws DecodingError on malformed JSON, a missing key or a wrong type;
// keys it does not know are ignored.
Catalog decodeCatalog(QByteArrayView json);

// Compact UTF-8 JSON with the keys in field order; optional members without a value are left
// out. Throws CatalogError::invalid() for a duration that JSON cannot hold (NaN, infinity).
QByteArray encodeCatalog(const Catalog &catalog);
