#pragma once
// Jet's Like: case-insensitive for every alphabet, under the same case folding as the order of
// texts (collation), % any run of characters, _ one character; every other character stands for
// itself.

#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// A pattern prepared once for the many values of a statement. Most patterns the workstation sends
// have no _: they are matched as their pieces between the runs of % found in the folded value (a
// pattern of % alone matches any value unread); a pattern with _ goes the general way.
class LikePattern
{
public:
    // Both texts in UTF-8, as SQLite gives them.
    LikePattern(const char *pattern, qsizetype length);
    LikePattern(const LikePattern &) = delete;
    LikePattern &operator=(const LikePattern &) = delete;

    bool matches(const char *value, qsizetype length) const;
    // A pattern of % alone: every value that is not Null matches.
    bool matchesEveryValue() const { return m_form == Form::Anything; }

private:
    enum class Form { Anything, Pieces, General };
    using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;

    bool matchesPieces(std::string_view folded) const;

    Form m_form = Form::General;
    // Pieces: the folded pattern split at each %: the first must begin the value, the last end it
    // and the others follow in order between them. One piece alone is the whole value.
    std::vector<std::string> m_pieces;
    std::vector<Searcher> m_searchers; // of the pieces between the first and the last
    std::u32string m_general;          // General: the folded pattern's characters
};

// The general way alone, for any pattern: the folded characters of value and pattern matched with
// back-tracking to the last %.
bool likeMatchGeneral(const char *value, qsizetype length, const char *pattern, qsizetype patternLength);

}
