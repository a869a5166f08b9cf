#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>
#include <string_view>

// A strict pull reader for JSON text (RFC 8259, UTF-8 only) that decodes straight into the
// caller's records, so a ten-megabyte catalog is read without building a document tree first.
// Every value it passes over is checked as thoroughly as the ones it decodes.
class JsonReader
{
public:
    enum class Type
    {
        Object,
        Array,
        String,
        Number,
        Bool,
        Null
    };

    // A fault in the text or in the shape of a value; `offset` is the byte where it was found.
    struct Fault
    {
        QString reason;
        qsizetype offset;
    };

    // A UTF-8 byte-order mark at the very start is passed over, as the stores' JSON parser does
    // (editors on some systems add one); offsets still count from the first byte of `text`.
    explicit JsonReader(QByteArrayView text)
        : m_begin(text.data()), m_end(text.data() + text.size()),
          m_at(m_begin + (text.startsWith("\xEF\xBB\xBF") ? 3 : 0))
    {}

    // The type of the next value; throws Fault on a character that cannot start one.
    Type peek();

    // Reads an object, calling onMember(key) for each member; onMember must consume the value.
    // The key is only valid until the value has been read.
    template <typename F> void readObject(F &&onMember)
    {
        expectOpen(Type::Object);
        skipSpace();
        if (take('}')) {
            leave();
            return;
        }
        for (;;) {
            skipSpace();
            const std::string_view key = readKey();
            skipSpace();
            if (!take(':'))
                fail(QStringLiteral("expected ':' after an object key"));
            onMember(key);
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                break;
            fail(QStringLiteral("expected ',' or '}' in an object"));
        }
        leave();
    }

    // Reads an array, calling onElement() for each element; onElement must consume the value.
    template <typename F> void readArray(F &&onElement)
    {
        expectOpen(Type::Array);
        skipSpace();
        if (take(']')) {
            leave();
            return;
        }
        for (;;) {
            onElement();
            skipSpace();
            if (take(','))
                continue;
            if (take(']'))
                break;
            fail(QStringLiteral("expected ',' or ']' in an array"));
        }
        leave();
    }

    QString readString();
    double readNumber();
    bool readBool();
    // Consumes a null and returns true, or leaves any other value in place and returns false.
    bool takeNull();
    void skipValue();
    // Requires that only whitespace follows the top-level value.
    void finish();

    qsizetype offset() const { return m_at - m_begin; }
    [[noreturn]] void fail(const QString &reason) const;
    [[noreturn]] void typeMismatch(Type expected);

    static QString typeName(Type type);

private:
    void skipSpace();
    bool take(char c);
    void expectOpen(Type type);
    void leave() { --m_depth; }
    std::string_view readKey();
    void readLiteral(std::string_view word);
    // Decodes the string body after the opening quote into UTF-16 (when out is set) or only
    // checks it, and leaves the reader after the closing quote.
    void scanString(QString *out, std::string *utf8Out);
    char32_t readEscape();

    const char *m_begin;
    const char *m_end;
    const char *m_at;
    int m_depth = 0;
    std::string m_keyScratch;
};
