/*
 * Folds text so that case, non-spacing marks and compatibility forms no longer make a difference:
 * "É" becomes "e" and "が" becomes "か". normalize() walks the UTF-16 units, maps ASCII directly,
 * reads other single units from a table built on first use, and folds surrogate pairs one code
 * point at a time. Both slower routes rest on foldCodePoint(), so they follow the same rules.
 * Whitespace at both ends is trimmed last.
 */
#include "radio/TextFolding.h"

#include <QHash>
#include <QList>

#include <array>
#include <memory>

namespace {

// Recurses because a part may decompose again: U+01D6 gives U+00FC and a macron, and U+00FC gives
// "u" and a diaeresis. A part equal to its source is appended directly, which prevents endless
// recursion.
void decompose(char32_t c, std::u32string &out)
{
    if (QChar::decompositionTag(c) == QChar::NoDecomposition) {
        out += c;
        return;
    }
    const QString parts = QChar::decomposition(c);
    for (const char32_t part : parts.toUcs4()) {
        if (part == c)
            out += c;
        else
            decompose(part, out);
    }
}

// The folded form of one code point. Folding repeats until nothing changes, since a case
// mapping may land on a character that decomposes further.
std::u32string foldCodePoint(char32_t c)
{
    std::u32string current(1, c);
    // Marks are kept out of this shortcut because they must vanish, even when they have no
    // decomposition or case mapping.
    if (QChar::decompositionTag(c) == QChar::NoDecomposition &&
        QChar::category(c) != QChar::Mark_NonSpacing && QChar::toCaseFolded(c) == c)
        return current;
    // For "É", round one splits off the accent, drops it and folds "E" to "e"; round two yields
    // "e" again and ends the loop. A lone mark becomes an empty string.
    for (int round = 0; round < 4; ++round) {
        std::u32string decomposed;
        for (const char32_t part : current)
            decompose(part, decomposed);
        std::u32string next;
        for (const char32_t part : decomposed) {
            if (QChar::category(part) == QChar::Mark_NonSpacing)
                continue;
            next += QChar::toCaseFolded(part);
        }
        if (next == current)
            break;
        current = std::move(next);
    }
    return current;
}

// Folding is per code point, so the Basic Multilingual Plane is folded once into a table: one
// entry per UTF-16 unit, pointing into a pool of folded units. Everything else takes the slow
// path.
class FoldTable
{
public:
    FoldTable()
    {
        m_pool.reserve(70000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            // Surrogates are not characters by themselves; normalize() handles them before it
            // consults the table.
            if (c >= 0xD800 && c <= 0xDFFF) {
                m_entries[c] = {0, 0};
                continue;
            }
            const std::u32string folded = foldCodePoint(c);
            // An offset is stored, not a pointer, since the pool may move as it grows.
            const auto start = quint32(m_pool.size());
            for (const char32_t part : folded) {
                if (part >= 0x10000) {
                    m_pool.append(QChar::highSurrogate(part));
                    m_pool.append(QChar::lowSurrogate(part));
                } else {
                    m_pool.append(char16_t(part));
                }
            }
            m_entries[c] = {start, quint16(m_pool.size() - start)};
        }
    }

    // The view points into the pool and is valid as long as the table, which foldTable() keeps
    // until the program ends. It is empty for a dropped mark.
    QStringView fold(char16_t unit) const
    {
        const Entry e = m_entries[unit];
        return QStringView(m_pool.constData() + e.start, e.length);
    }

private:
    struct Entry
    {
        quint32 start;
        quint16 length;
    };
    std::array<Entry, 0x10000> m_entries;
    QList<char16_t> m_pool;
};

const FoldTable &foldTable()
{
    // The language runs this initialization once, even when several threads make the first call
    // together.
    static const std::unique_ptr<FoldTable> table = std::make_unique<FoldTable>();
    return *table;
}

bool isTrimmable(QChar c)
{
    return c.isSpace();
}

} // namespace

QString normalize(QStringView text)
{
    const FoldTable &table = foldTable();
    QString folded;
    folded.reserve(text.size());
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t unit = *p;
        if (unit < 0x80) {
            // ASCII folds to itself apart from the capitals.
            folded.append(QChar(unit >= 'A' && unit <= 'Z' ? unit + 32 : unit));
            ++p;
        } else if (QChar::isHighSurrogate(unit) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            const std::u32string part = foldCodePoint(QChar::surrogateToUcs4(unit, p[1]));
            folded.append(QString::fromUcs4(part.data(), qsizetype(part.size())));
            p += 2;
        } else if (QChar::isSurrogate(unit)) {
            // An unpaired surrogate is kept as it is; its empty table entry would delete it.
            folded.append(QChar(unit));
            ++p;
        } else {
            folded.append(table.fold(unit));
            ++p;
        }
    }
    // Trimming follows folding because folding can create spaces: "´" decomposes to a space and a
    // mark, leaving only the space.
    qsizetype begin = 0;
    qsizetype stop = folded.size();
    while (begin < stop && isTrimmable(folded[begin]))
        ++begin;
    while (stop > begin && isTrimmable(folded[stop - 1]))
        --stop;
    if (begin == 0 && stop == folded.size())
        return folded;
    return folded.mid(begin, stop - begin);
}
