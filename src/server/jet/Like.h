#pragma once
// Jet's Like: case-insensitive for every alphabet, under the same case folding as the order of
// texts (collation), % any run of characters, _ one character.

#include <string>

namespace jet {

// Matches a value against a pattern, both as case-folded code points (collation::foldUtf8).
bool likeMatch(const std::u32string &value, const std::u32string &pattern);
// The same for a value of ASCII characters only, folded on the fly (the common case of codes).
bool likeMatchAscii(const char *value, int length, const std::u32string &pattern);
bool isAscii(const char *text, int length);

}
