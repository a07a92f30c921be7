#include "Like.h"

#include "collation/Collation.h"

namespace jet {

namespace {

// Greedy matching of folded characters with one back-track point: the last % seen.
bool matchFolded(std::u32string_view value, std::u32string_view pattern)
{
    size_t v = 0, p = 0;
    size_t starP = std::u32string_view::npos, starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == value[v])) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'%') {
            starP = p++;
            starV = v;
        } else if (starP != std::u32string_view::npos) {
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

// A value is folded into a buffer of this thread, kept from value to value: no allocation once it
// has grown to the longest value. A value longer than a name or a code has a buffer of its own
// (`large`, freed after its match), so no thread keeps a rare long text's room for good.
constexpr qsizetype KeptRoom = 64 * 1024;

std::string_view foldedUtf8(const char *value, qsizetype length, std::string &large)
{
    thread_local std::string kept;
    const size_t room = 4 * size_t(length); // a byte becomes at most one character of four bytes
    std::string &buffer = length <= KeptRoom ? kept : large;
    if (buffer.size() < room)
        buffer.resize(room);
    const char *end = collation::foldUtf8ToUtf8(value, length, buffer.data());
    return std::string_view(buffer.data(), size_t(end - buffer.data()));
}

std::u32string_view foldedCharacters(const char *value, qsizetype length, std::u32string &large)
{
    thread_local std::u32string kept;
    std::u32string &buffer = length <= KeptRoom ? kept : large;
    collation::foldUtf8(value, length, buffer);
    return buffer;
}

}

LikePattern::LikePattern(const char *pattern, qsizetype length)
{
    std::string large;
    const std::string_view folded = foldedUtf8(pattern, length, large);
    if (folded.find('_') != std::string_view::npos) {
        collation::foldUtf8(pattern, length, m_general);
        return;
    }
    if (!folded.empty() && folded.find_first_not_of('%') == std::string_view::npos) {
        m_form = Form::Anything;
        return;
    }
    m_form = Form::Pieces;
    size_t start = 0;
    for (size_t percent; (percent = folded.find('%', start)) != std::string_view::npos; start = percent + 1)
        m_pieces.emplace_back(folded.substr(start, percent - start));
    m_pieces.emplace_back(folded.substr(start));
    // The searchers point into the pieces, which stay where they are from here on.
    for (size_t i = 1; i + 1 < m_pieces.size(); ++i)
        m_searchers.emplace_back(m_pieces[i].cbegin(), m_pieces[i].cend());
}

bool LikePattern::matches(const char *value, qsizetype length) const
{
    switch (m_form) {
    case Form::Anything:
        return true;
    case Form::Pieces: {
        std::string large;
        return matchesPieces(foldedUtf8(value, length, large));
    }
    case Form::General:
        break;
    }
    std::u32string large;
    return matchFolded(foldedCharacters(value, length, large), m_general);
}

bool LikePattern::matchesPieces(std::string_view folded) const
{
    const std::string &first = m_pieces.front();
    if (m_pieces.size() == 1)
        return folded == first;
    const std::string &last = m_pieces.back();
    if (folded.size() < first.size() + last.size() || !folded.starts_with(first) || !folded.ends_with(last))
        return false;
    // Each piece between, at its first place after the one before: the earliest places leave the
    // most room to the rest.
    auto from = folded.cbegin() + std::ptrdiff_t(first.size());
    const auto to = folded.cend() - std::ptrdiff_t(last.size());
    for (size_t i = 0; i < m_searchers.size(); ++i) {
        if (m_pieces[i + 1].empty())
            continue;
        const auto [found, after] = m_searchers[i](from, to);
        if (found == to)
            return false;
        from = after;
    }
    return true;
}

bool likeMatchGeneral(const char *value, qsizetype length, const char *pattern, qsizetype patternLength)
{
    std::u32string foldedPattern, large;
    collation::foldUtf8(pattern, patternLength, foldedPattern);
    return matchFolded(foldedCharacters(value, length, large), foldedPattern);
}

}
