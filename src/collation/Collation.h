#pragma once
// The one order of texts of the shop, used by dalsrv (order by, comparisons, Like) and by the
// workstation's data sets (indexes, ranges, Locate and Lookup), so both sort a list the same way.
//
// Level 1, the letters: blanks first, then other signs, then digits, then letters; Latin a-z
// before Cyrillic; the Cyrillic letters in the alphabets of Russian, Ukrainian and Belarusian
// (г ґ д, е є ж, и і ї й, у ў ф); case does not count; "ё" counts as "е", as in a Russian
// dictionary; a Latin letter with a mark counts as the plain letter. A text that is the beginning
// of another comes first.
// Level 2, only for texts equal at level 1: the plain letter before its variant ("е" before "ё",
// "e" before "é"), the space before other blanks.
// Level 3, only in the case-sensitive order and for texts equal at both levels: lower case before
// upper case.
// Texts equal at levels 1 and 2 are exactly those whose case-folded forms are equal (foldInto).

#include <QString>
#include <QStringView>

#include <string>

namespace collation {

enum class Strength {
    Letters,    // level 1 alone: "ё" is "е", "e" is "é" (a typed prefix finds its block of names)
    IgnoreCase, // levels 1 and 2: the order of the server and of case-insensitive indexes
    Case        // adds level 3
};

// Negative, zero or positive like strcmp.
int compare(QStringView a, QStringView b, Strength strength = Strength::IgnoreCase);
int compare(const QChar *a, qsizetype aLength, const QChar *b, qsizetype bLength, Strength strength);
// Texts in UTF-8 (a byte that is not UTF-8 stands for itself), always without regard to case.
int compareUtf8(const char *a, qsizetype aLength, const char *b, qsizetype bLength);

// Up to four characters of the text from `position` (a UTF-16 index) at the first level, as one
// number: of two texts equal at the first level before their positions, the one with the smaller
// number comes first in every strength, and equal numbers leave the order to what follows. A
// missing character (the text ended) reads as 0, any other as more; `position` moves past the
// characters read. A character far outside the alphabets in use has no exact place in the number:
// `exact` then turns false, and texts whose numbers are equal must be compared in full.
quint64 firstLevelChunk(const QChar *text, qsizetype length, qsizetype &position, bool &exact);

// The case folding behind the order: one code point to its folded form.
char32_t fold(char32_t c);
// Appends the case-folded form of the text: two texts compare equal without regard to case
// exactly when their folded forms are equal, so it serves as a hash key.
void foldInto(QString &out, const QChar *text, qsizetype length);
// The UTF-8 text as case-folded code points; out is replaced.
void foldUtf8(const char *utf8, qsizetype length, std::u32string &out);
// The same characters written as UTF-8 to `out`, which has room for 4 bytes per byte of the text;
// returns the end of what was written. One folded text holds another as bytes exactly where it holds
// its characters, so a byte search finds a folded part.
char *foldUtf8ToUtf8(const char *utf8, qsizetype length, char *out);

}
