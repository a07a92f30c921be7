#pragma once
// Jet's text comparison: case-insensitive for every alphabet, and the Cyrillic letters that
// Unicode places outside the alphabet (ё, є, і, ї, ґ) sorted where a Russian or Ukrainian reader
// expects them.

#include <string>

namespace jet {

// Compares two UTF-8 texts; negative, zero or positive like strcmp.
int compareText(const char *a, int lengthA, const char *b, int lengthB);

// The text as case-folded code points, for Like; out is replaced.
void foldText(const char *utf8, int length, std::u32string &out);

// Jet's Like over folded texts: % any run of characters, _ one character.
bool likeMatch(const std::u32string &value, const std::u32string &pattern);
// The same for a value of ASCII characters only, folded on the fly (the common case of codes).
bool likeMatchAscii(const char *value, int length, const std::u32string &pattern);
bool isAscii(const char *text, int length);

}
