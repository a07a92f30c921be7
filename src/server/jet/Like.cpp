#include "Like.h"

#include "collation/Collation.h"

namespace jet {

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
    return match(value, size_t(length), pattern, [](char c) { return collation::fold(char32_t(c)); });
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
