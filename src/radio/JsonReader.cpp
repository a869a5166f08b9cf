/*
 * Reads JSON straight from a byte range, moving one cursor, m_at, towards m_end as the caller asks
 * for values. peek() skips white space and tells the type of the next value from its first byte;
 * the read methods check that type and then consume the value. Failures throw a Fault through
 * fail(), which takes its offset from the cursor, so the code places the cursor on the spot to
 * blame before failing. Strings and keys share scanString, and skipValue runs the same readers and
 * drops the results.
 */
#include "radio/JsonReader.h"

#include <charconv>
#include <cmath>

namespace {

// Deeper documents are refused rather than risking the stack; no catalog needs more than four.
constexpr int maxDepth = 512;

// Bytes after the first in a UTF-8 sequence have the form 10xxxxxx.
bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects a code point that is not a surrogate; readEscape and the checks in scanString refuse
// those before they get here.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString JsonReader::typeName(Type type)
{
    switch (type) {
    case Type::Object:
        return QStringLiteral("an object");
    case Type::Array:
        return QStringLiteral("an array");
    case Type::String:
        return QStringLiteral("a string");
    case Type::Number:
        return QStringLiteral("a number");
    case Type::Bool:
        return QStringLiteral("a boolean");
    case Type::Null:
        return QStringLiteral("null");
    }
    return {};
}

// Never returns normally, so the code after a call may rely on the condition that was checked.
void JsonReader::fail(const QString &reason) const
{
    // Whatever was expected, text that stops early is best described as truncated.
    if (m_at >= m_end)
        throw Fault{QStringLiteral("unexpected end of text"), offset()};
    throw Fault{reason, offset()};
}

void JsonReader::typeMismatch(Type expected)
{
    const Type found = peek();
    fail(QStringLiteral("expected %1 but found %2").arg(typeName(expected), typeName(found)));
}

void JsonReader::skipSpace()
{
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

bool JsonReader::take(char c)
{
    if (m_at < m_end && *m_at == c) {
        ++m_at;
        return true;
    }
    return false;
}

// Consumes white space but nothing of the value, so it may be repeated. One byte decides: "tru"
// counts as a boolean here and fails later in readLiteral.
JsonReader::Type JsonReader::peek()
{
    skipSpace();
    if (m_at == m_end)
        fail(QStringLiteral("unexpected end of text"));
    switch (*m_at) {
    case '{':
        return Type::Object;
    case '[':
        return Type::Array;
    case '"':
        return Type::String;
    case 't':
    case 'f':
        return Type::Bool;
    case 'n':
        return Type::Null;
    default:
        if (*m_at == '-' || (*m_at >= '0' && *m_at <= '9'))
            return Type::Number;
    }
    // Unsigned, so that a byte such as 0xC3 is printed as 0xc3 and not as a negative number.
    const unsigned char c = static_cast<unsigned char>(*m_at);
    if (c >= 0x20 && c < 0x7F)
        fail(QStringLiteral("unexpected character '%1'").arg(QLatin1Char(char(c))));
    fail(QStringLiteral("unexpected byte 0x%1").arg(c, 2, 16, QLatin1Char('0')));
}

void JsonReader::expectOpen(Type type)
{
    if (peek() != type)
        typeMismatch(type);
    // Counted before the comparison: a depth of 512 passes and 513 fails.
    if (++m_depth > maxDepth)
        fail(QStringLiteral("nested more than %1 levels deep").arg(maxDepth));
    ++m_at;
}

void JsonReader::readLiteral(std::string_view word)
{
    // The length is cut to what is left, so a truncated word compares unequal instead of being
    // read past the end. The cursor moves only on a match, so a fault points to the word's first
    // letter.
    if (std::string_view(m_at, std::min<size_t>(word.size(), m_end - m_at)) != word)
        fail(QStringLiteral("invalid literal"));
    m_at += word.size();
}

bool JsonReader::readBool()
{
    const Type type = peek();
    if (type != Type::Bool)
        typeMismatch(Type::Bool);
    if (*m_at == 't') {
        readLiteral("true");
        return true;
    }
    readLiteral("false");
    return false;
}

// Any other value stays unread for the next call, which lets callers try null first and then the
// real type.
bool JsonReader::takeNull()
{
    if (peek() != Type::Null)
        return false;
    readLiteral("null");
    return true;
}

// Walks the JSON grammar by hand first, since std::from_chars would also accept forms that JSON
// forbids, such as 01 or 1. with no digit after the point. Only the checked span is then
// converted.
double JsonReader::readNumber()
{
    if (peek() != Type::Number)
        typeMismatch(Type::Number);
    const char *start = m_at;
    const char *p = m_at;
    auto digit = [&](const char *q) { return q < m_end && *q >= '0' && *q <= '9'; };
    if (*p == '-')
        ++p;
    if (!digit(p))
        fail(QStringLiteral("invalid number"));
    // Position of the first significant digit and of the decimal point, to tell an overflow
    // from an underflow when the value is out of range.
    const char *firstSignificant = nullptr;
    const char *integerEnd = nullptr;
    if (*p == '0') {
        // A zero stands alone before the point: 0.5 passes and 05 is refused.
        ++p;
        if (digit(p))
            fail(QStringLiteral("invalid number: leading zero"));
    } else {
        firstSignificant = p;
        while (digit(p))
            ++p;
    }
    integerEnd = p;
    if (p < m_end && *p == '.') {
        ++p;
        if (!digit(p))
            fail(QStringLiteral("invalid number: no digits after the decimal point"));
        while (digit(p)) {
            if (!firstSignificant && *p != '0')
                firstSignificant = p;
            ++p;
        }
    }
    long long exponent = 0;
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < m_end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        if (!digit(p))
            fail(QStringLiteral("invalid number: no digits in the exponent"));
        while (digit(p)) {
            // Stops growing after ten digits at most, so an endless exponent cannot overflow; the
            // digits are still consumed.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (negative)
            exponent = -exponent;
    }
    m_at = p;

    double value = 0;
    const auto [end, error] = std::from_chars(start, p, value);
    if (error == std::errc::result_out_of_range) {
        if (!firstSignificant)
            return 0;
        // The decimal size of the number: its integer digits, or minus the zeros after the point,
        // plus the exponent. 12e400 gives 2 + 400 = 402, an overflow, which fails; 0.005e-400
        // gives -2 - 400 = -402, an underflow, which becomes zero.
        const long long magnitude =
            (firstSignificant < integerEnd ? integerEnd - firstSignificant
                                           : -(firstSignificant - integerEnd - 1)) +
            exponent;
        if (magnitude > 0) {
            // Back to the first character, so the fault marks the number and not what follows it.
            m_at = start;
            fail(QStringLiteral("number out of range"));
        }
        return *start == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || end != p) {
        m_at = start;
        fail(QStringLiteral("invalid number"));
    }
    return value;
}

char32_t JsonReader::readEscape()
{
    // m_at is on the character after the backslash.
    if (m_at >= m_end)
        fail(QStringLiteral("unterminated string"));
    const char c = *m_at++;
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'u':
        break;
    default:
        // Steps back so that the fault points to the offending character.
        --m_at;
        fail(QStringLiteral("invalid escape sequence"));
    }
    auto hex4 = [this]() -> char32_t {
        // Measured against the end of the text, not of the string; a closing quote among the four
        // fails as a character that is no hex digit.
        if (m_end - m_at < 4)
            fail(QStringLiteral("invalid \\u escape"));
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_at[i]);
            if (h < 0)
                fail(QStringLiteral("invalid \\u escape"));
            v = v * 16 + char32_t(h);
        }
        m_at += 4;
        return v;
    };
    const char32_t unit = hex4();
    // A low surrogate may only come second, after a high one.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        fail(QStringLiteral("unpaired surrogate in \\u escape"));
    if (unit < 0xD800 || unit > 0xDBFF)
        return unit;
    if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
        fail(QStringLiteral("unpaired surrogate in \\u escape"));
    m_at += 2;
    const char32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF)
        fail(QStringLiteral("unpaired surrogate in \\u escape"));
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

// Starts just after the opening quote and ends just after the closing one. Either output may be
// null, and with both null the text is only checked.
void JsonReader::scanString(QString *out, std::string *utf8Out)
{
    // First pass: find the closing quote and learn whether the body is plain ASCII.
    const char *p = m_at;
    bool plain = true;
    // UTF-16 units the body needs at most: one per byte that starts a character, two for the
    // four-byte ones. Escapes only make it an overestimate.
    qsizetype units = 0;
    for (;;) {
        if (p >= m_end) {
            m_at = p;
            fail(QStringLiteral("unterminated string"));
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c == '\\') {
            plain = false;
            units += 2;
            // Jumps over the escaped character, so \" does not end the string. This may step past
            // m_end, which the check at the top of the loop catches.
            p += 2;
            continue;
        }
        if (c < 0x20) {
            m_at = p;
            fail(QStringLiteral("unescaped control character in a string"));
        }
        if (c >= 0x80) {
            plain = false;
            // Continuation bytes add nothing and a four-byte lead adds two: "a", U+00E9 and
            // U+1F600 need 1 + 1 + 2 = 4 units.
            units += (c & 0xC0) != 0x80;
            units += c >= 0xF0;
        } else {
            ++units;
        }
        ++p;
    }
    const char *close = p;
    // Plain ASCII without escapes is copied in one go and skips the decoding pass.
    if (plain) {
        if (out)
            *out = QString::fromLatin1(m_at, close - m_at);
        if (utf8Out)
            utf8Out->assign(m_at, close);
        m_at = close + 1;
        return;
    }

    // Second pass: validate and decode.
    char16_t *dst = nullptr;
    if (out) {
        // Sized for the most it can need, so put() writes without checking for room; the surplus
        // is cut off at the end.
        out->resize(units);
        dst = reinterpret_cast<char16_t *>(out->data());
    }
    char16_t *const dstBegin = dst;
    if (utf8Out)
        utf8Out->clear();
    auto put = [&](char32_t c) {
        if (dst) {
            if (c >= 0x10000) {
                *dst++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
                *dst++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                *dst++ = char16_t(c);
            }
        }
        if (utf8Out)
            appendUtf8(*utf8Out, c);
    };
    auto bad = [this]() { fail(QStringLiteral("invalid UTF-8 in a string")); };
    while (m_at < close) {
        const unsigned char c = static_cast<unsigned char>(*m_at);
        if (c < 0x80) {
            ++m_at;
            if (c == '\\')
                put(readEscape());
            else
                put(c);
            continue;
        }
        // The closing quote is not a continuation byte, so a truncated sequence stops there.
        const auto *u = reinterpret_cast<const unsigned char *>(m_at);
        char32_t cp;
        int length;
        // Lead bytes C0 and C1 are left out because they could only encode ASCII in an overlong
        // form.
        if (c >= 0xC2 && c <= 0xDF) {
            if (!isContinuation(u[1]))
                bad();
            cp = ((c & 0x1F) << 6) | (u[1] & 0x3F);
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // The second byte has a narrower range after two leads: E0 needs at least A0, or the
            // form is overlong, and ED allows at most 9F, as higher values are surrogates.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
            // The order matters: a byte is looked at only when the one before it fitted, so the
            // reading never goes beyond the closing quote.
            if (u[1] < lo || u[1] > hi || !isContinuation(u[2]))
                bad();
            cp = ((c & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // F0 needs at least 90, or the form is overlong, and F4 allows at most 8F, which ends
            // the range at U+10FFFF.
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
            if (u[1] < lo || u[1] > hi || !isContinuation(u[2]) || !isContinuation(u[3]))
                bad();
            cp = ((c & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F);
            length = 4;
        } else {
            bad();
        }
        m_at += length;
        put(cp);
    }
    if (out)
        out->resize(dst - dstBegin);
    m_at = close + 1;
}

QString JsonReader::readString()
{
    if (peek() != Type::String)
        typeMismatch(Type::String);
    ++m_at;
    QString result;
    scanString(&result, nullptr);
    return result;
}

// Skips no white space, so the cursor must already be on the quote. The view points into
// m_keyScratch and holds only until the next key is read, so a callback must be done with its key
// before it reads a nested object.
std::string_view JsonReader::readKey()
{
    if (m_at >= m_end || *m_at != '"')
        fail(QStringLiteral("expected a string key in an object"));
    ++m_at;
    scanString(nullptr, &m_keyScratch);
    return m_keyScratch;
}

// Applies the same checks as a real read: a number out of range or bad UTF-8 fails the document
// even under a key that nobody uses.
void JsonReader::skipValue()
{
    switch (peek()) {
    case Type::Object:
        readObject([this](std::string_view) { skipValue(); });
        break;
    case Type::Array:
        readArray([this] { skipValue(); });
        break;
    case Type::String:
        ++m_at;
        scanString(nullptr, nullptr);
        break;
    case Type::Number:
        readNumber();
        break;
    case Type::Bool:
        readBool();
        break;
    case Type::Null:
        takeNull();
        break;
    }
}

void JsonReader::finish()
{
    skipSpace();
    if (m_at != m_end)
        fail(QStringLiteral("unexpected text after the document"));
}
