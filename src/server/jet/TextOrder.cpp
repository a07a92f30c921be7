#include "TextOrder.h"

#include <QChar>

namespace jet {

namespace {

// Decodes one code point of well-formed UTF-8; a stray byte stands for itself.
char32_t decode(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = c & (0x3F >> extra);
    if (extra == 0 || end - p < extra)
        return c;
    while (extra-- > 0)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Order weight of a folded code point: code point order, with the letters that Unicode keeps out
// of the basic Cyrillic run moved right after their neighbours in the alphabet.
quint64 weight(char32_t folded)
{
    switch (folded) {
    case 0x0491: return (0x0433ull << 2) + 1; // ґ after г
    case 0x0451: return (0x0435ull << 2) + 1; // ё after е
    case 0x0454: return (0x0435ull << 2) + 2; // є after е
    case 0x0456: return (0x0438ull << 2) + 1; // і after и
    case 0x0457: return (0x0438ull << 2) + 2; // ї after і
    default: return quint64(folded) << 2;
    }
}

}

int compareText(const char *a, int lengthA, const char *b, int lengthB)
{
    auto pa = reinterpret_cast<const unsigned char *>(a);
    auto pb = reinterpret_cast<const unsigned char *>(b);
    const auto endA = pa + lengthA;
    const auto endB = pb + lengthB;
    while (pa < endA && pb < endB) {
        const quint64 wa = weight(fold(decode(pa, endA)));
        const quint64 wb = weight(fold(decode(pb, endB)));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (pa < endA)
        return 1;
    return pb < endB ? -1 : 0;
}

void foldText(const char *utf8, int length, std::u32string &out)
{
    out.clear();
    auto p = reinterpret_cast<const unsigned char *>(utf8);
    const auto end = p + length;
    while (p < end)
        out.push_back(fold(decode(p, end)));
}

namespace {

// Greedy matching with one back-track point: the last % seen.
template <typename Value, typename Fold>
bool match(const Value *value, size_t length, const std::u32string &pattern, Fold fold)
{
    size_t v = 0, p = 0;
    size_t starP = std::u32string::npos, starV = 0;
    while (v < length) {
        if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == fold(value[v]))) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'%') {
            starP = p++;
            starV = v;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

}

bool likeMatch(const std::u32string &value, const std::u32string &pattern)
{
    return match(value.data(), value.size(), pattern, [](char32_t c) { return c; });
}

bool likeMatchAscii(const char *value, int length, const std::u32string &pattern)
{
    return match(value, size_t(length), pattern, [](char c) { return fold(char32_t(c)); });
}

bool isAscii(const char *text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

}
