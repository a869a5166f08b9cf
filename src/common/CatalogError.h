#pragma once

#include <exception>

// The system's own error: a document that breaks its format rules or is too large (invalid), or a
// web response that is not an accepted success (response). The local stores use invalid as well.
struct CatalogError : std::exception
{
    enum class Kind
    {
        Invalid,
        Response
    };

    Kind kind;

    explicit CatalogError(Kind k) : kind(k) {}

    static CatalogError invalid() { return CatalogError(Kind::Invalid); }
    static CatalogError response() { return CatalogError(Kind::Response); }

    const char *what() const noexcept override
    {
        return kind == Kind::Invalid ? "invalid data" : "unaccepted response";
    }
};
