#include "Collation.h"

#include <QChar>

#include <array>
#include <cstring>

namespace collation {

namespace {

// The classes of the first level, in their order.
enum Class : quint32 { Blank = 1, Sign = 2, Digit = 3, Letter = 4 };
constexpr int ClassShift = 24; // below it, room for any code point times four

// The two levels of a case-folded character. Characters that share a first level differ in the
// second, which is 0 for the plain one and the code point for each variant; so two characters
// tie on both levels only when they are the same.
struct Weight
{
    quint32 primary = 0;
    quint32 secondary = 0;
};

constexpr quint32 letter(char32_t place) { return (quint32(Letter) << ClassShift) | quint32(place); }

// The plain Latin letter a letter with marks is made of, or 0.
char32_t plainLatin(char32_t c)
{
    while (c >= 0x80 && QChar::decompositionTag(c) == QChar::Canonical)
        c = QChar::decomposition(c).at(0).unicode();
    return c < 0x80 && QChar::isLetter(c) ? QChar::toCaseFolded(c) : 0;
}

// Letters are in code point order, times four to leave room: that is the alphabet for Latin a-z
// and for the Russian run а..я. The other letters of Ukrainian and Belarusian follow their
// neighbour; "ё" takes the place of "е".
Weight letterWeight(char32_t c)
{
    switch (c) {
    case U'ґ': return {letter(U'г' * 4 + 1), 0};
    case U'ё': return {letter(U'е' * 4), c};
    case U'є': return {letter(U'е' * 4 + 1), 0};
    case U'і': return {letter(U'и' * 4 + 1), 0};
    case U'ї': return {letter(U'и' * 4 + 2), 0};
    case U'ў': return {letter(U'у' * 4 + 1), 0};
    default: break;
    }
    if (c >= 0xC0 && c < 0x250) { // Latin-1 and Latin Extended: é with e, ü with u
        if (const char32_t plain = plainLatin(c))
            return {letter(plain * 4), c};
    }
    return {letter(c * 4), 0};
}

Weight weightOf(char32_t folded)
{
    if (folded == U' ')
        return {quint32(Blank) << ClassShift, 0};
    if (QChar::isSpace(folded))
        return {quint32(Blank) << ClassShift, folded};
    if (QChar::isDigit(folded))
        return {(quint32(Digit) << ClassShift) | folded, 0};
    if (QChar::isLetter(folded))
        return letterWeight(folded);
    return {(quint32(Sign) << ClassShift) | folded, 0};
}

// The characters of the alphabets in use, worked out once.
constexpr char32_t TableSize = 0x530; // Latin, Greek and Cyrillic

struct Entry
{
    quint32 primary;
    quint16 secondary;
    char16_t folded;
};

using Table = std::array<Entry, TableSize>;

Table buildTable()
{
    Table table{};
    for (char32_t c = 0; c < TableSize; ++c) {
        const char32_t folded = QChar::toCaseFolded(c);
        const Weight w = weightOf(folded);
        Q_ASSERT(folded < 0x10000 && w.secondary < 0x10000);
        table[c] = {w.primary, quint16(w.secondary), char16_t(folded)};
    }
    return table;
}

const Entry *table()
{
    static const Table t = buildTable();
    return t.data();
}

struct Char
{
    quint32 primary;
    quint32 secondary;
    char32_t folded;
};

inline Char charOf(const Entry *t, char32_t c)
{
    if (c < TableSize)
        return {t[c].primary, t[c].secondary, t[c].folded};
    const char32_t folded = QChar::toCaseFolded(c);
    const Weight w = weightOf(folded);
    return {w.primary, w.secondary, folded};
}

// Two characters that differ only in case: lower case first.
int caseOrder(char32_t a, char32_t b)
{
    const bool lowerA = QChar::isLower(a), lowerB = QChar::isLower(b);
    if (lowerA != lowerB)
        return lowerA ? -1 : 1;
    return a < b ? -1 : 1;
}

// Reads UTF-16 code points; a lone surrogate stands for itself.
struct Utf16
{
    const char16_t *p;
    const char16_t *end;

    bool atEnd() const { return p == end; }
    // The same unit, and a whole character, on both sides: equal without a closer look.
    bool sameSimpleUnit(const Utf16 &other) const { return *p == *other.p && !QChar::isHighSurrogate(*p); }
    void skipUnit() { ++p; }
    char32_t next()
    {
        const char16_t c = *p++;
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p))
            return QChar::surrogateToUcs4(c, *p++);
        return c;
    }
};

// Reads UTF-8 code points; a byte that does not start a whole sequence stands for itself.
struct Utf8
{
    const unsigned char *p;
    const unsigned char *end;

    bool atEnd() const { return p == end; }
    bool sameSimpleUnit(const Utf8 &other) const { return *p == *other.p && *p < 0x80; }
    void skipUnit() { ++p; }
    char32_t next()
    {
        const unsigned char c = *p++;
        if (c < 0x80)
            return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || end - p < extra)
            return c;
        char32_t cp = c & (0x3F >> extra);
        while (extra-- > 0)
            cp = (cp << 6) | (*p++ & 0x3F);
        return cp;
    }
};

template <class Reader>
int compareReaders(Reader a, Reader b, Strength strength)
{
    const Entry *t = table();
    int secondary = 0; // the first difference of the second level
    int tertiary = 0;  // the first difference of case
    while (!a.atEnd() && !b.atEnd()) {
        if (a.sameSimpleUnit(b)) {
            a.skipUnit();
            b.skipUnit();
            continue;
        }
        const char32_t ca = a.next(), cb = b.next();
        if (ca == cb)
            continue;
        const Char x = charOf(t, ca), y = charOf(t, cb);
        if (x.primary != y.primary)
            return x.primary < y.primary ? -1 : 1;
        if (x.folded != y.folded) {
            if (secondary == 0)
                secondary = x.secondary < y.secondary ? -1 : 1;
        } else if (tertiary == 0) {
            tertiary = caseOrder(ca, cb);
        }
    }
    if (!a.atEnd())
        return 1;
    if (!b.atEnd())
        return -1;
    if (strength == Strength::Letters)
        return 0;
    if (secondary != 0)
        return secondary;
    return strength == Strength::Case ? tertiary : 0;
}

} // namespace

int compare(const QChar *a, qsizetype aLength, const QChar *b, qsizetype bLength, Strength strength)
{
    const auto *pa = reinterpret_cast<const char16_t *>(a);
    const auto *pb = reinterpret_cast<const char16_t *>(b);
    return compareReaders(Utf16{pa, pa + aLength}, Utf16{pb, pb + bLength}, strength);
}

int compare(QStringView a, QStringView b, Strength strength)
{
    return compare(a.data(), a.size(), b.data(), b.size(), strength);
}

int compareUtf8(const char *a, qsizetype aLength, const char *b, qsizetype bLength)
{
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    return compareReaders(Utf8{pa, pa + aLength}, Utf8{pb, pb + bLength}, Strength::IgnoreCase);
}

namespace {

// The first level of a character in 16 bits, in the same order: each class has its own run of
// numbers, whose last number stands for every character beyond the run's room.
constexpr quint32 SignBase = 0x0002, DigitBase = 0x4000, LetterBase = 0x5000;

quint32 chunkCode(quint32 primary, bool &exact)
{
    const quint32 place = primary & ((1u << ClassShift) - 1);
    const auto coded = [&](quint32 base, quint32 room) {
        if (place < room)
            return base + place;
        exact = false;
        return base + room;
    };
    switch (primary >> ClassShift) {
    case Blank: return 1;
    case Sign: return coded(SignBase, DigitBase - SignBase - 1);
    case Digit: return coded(DigitBase, LetterBase - DigitBase - 1);
    default: return coded(LetterBase, 0xFFFF - LetterBase);
    }
}

} // namespace

quint64 firstLevelChunk(const QChar *text, qsizetype length, qsizetype &position, bool &exact)
{
    const Entry *t = table();
    const auto *p = reinterpret_cast<const char16_t *>(text);
    Utf16 reader{p + position, p + length};
    quint64 chunk = 0;
    bool coded = true; // after a character without an exact place, what follows must not count
    for (int i = 0; i < 4; ++i) {
        chunk <<= 16;
        if (coded && !reader.atEnd()) {
            chunk |= chunkCode(charOf(t, reader.next()).primary, coded);
            exact = exact && coded;
        }
    }
    position = reader.p - p;
    return chunk;
}

char32_t fold(char32_t c)
{
    return c < TableSize ? char32_t(table()[c].folded) : QChar::toCaseFolded(c);
}

void foldInto(QString &out, const QChar *text, qsizetype length)
{
    const Entry *t = table();
    const qsizetype start = out.size();
    out.resize(start + length); // simple case folding keeps a character in its plane, so its length
    auto *d = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *s = reinterpret_cast<const char16_t *>(text);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = s[i];
        if (c < TableSize) {
            d[i] = t[c].folded;
        } else if (QChar::isHighSurrogate(c) && i + 1 < length && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1]));
            d[i] = QChar::highSurrogate(folded);
            d[i + 1] = QChar::lowSurrogate(folded);
            ++i;
        } else {
            d[i] = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
    }
}

void foldUtf8(const char *utf8, qsizetype length, std::u32string &out)
{
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    Utf8 reader{p, p + length};
    while (!reader.atEnd())
        out.push_back(fold(reader.next()));
}

namespace {

// Any code point the reader gives (up to 21 bits), in the shortest form.
inline char *appendUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// The folded form, in UTF-8, of every character of one or two bytes (the letters of the shop's
// alphabets), to be copied rather than worked out each time.
struct ShortFold
{
    struct Folded
    {
        char bytes[3];
        quint8 length;
    };
    std::array<char, 0x80> ascii;
    std::array<Folded, 0x800> twoBytes;
};

const ShortFold &shortFold()
{
    static const ShortFold f = [] {
        ShortFold t{};
        for (char32_t c = 0; c < 0x80; ++c)
            t.ascii[c] = char(fold(c));
        for (char32_t c = 0; c < 0x800; ++c) {
            ShortFold::Folded &folded = t.twoBytes[c];
            Q_ASSERT(fold(c) < 0x10000); // simple case folding keeps a character in its plane
            folded.length = quint8(appendUtf8(fold(c), folded.bytes) - folded.bytes);
        }
        return t;
    }();
    return f;
}

} // namespace

char *foldUtf8ToUtf8(const char *utf8, qsizetype length, char *out)
{
    const ShortFold &t = shortFold();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const auto *end = p + length;
    while (p != end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = t.ascii[c];
            ++p;
        } else if (c >= 0xC0 && c < 0xE0 && end - p >= 2) {
            // Read as Utf8 reads it: the second byte's low six bits, whatever it is. All four bytes
            // are copied, the room allows it; the length says how many count.
            const ShortFold::Folded &folded = t.twoBytes[((c & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
            std::memcpy(out, &folded, 4);
            out += folded.length;
            p += 2;
        } else {
            Utf8 reader{p, end};
            out = appendUtf8(fold(reader.next()), out);
            p = reader.p;
        }
    }
    return out;
}

}
