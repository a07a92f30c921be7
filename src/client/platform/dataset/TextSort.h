#pragma once
// Sorting rows whose first criterion is a text column, in the shop's order of texts, with few
// reads of the texts. A comparison sort reads two texts at places all over the column's character
// pool for each of its n log n comparisons; once the pool outgrows the processor's caches each
// such read waits on memory, and the time per row grows with the catalogue. Here the rows are put
// in order by a number standing for the first four letters of each text (read once per row), then
// each run of rows with equal numbers by the next four letters, and so on; the full comparison
// only settles the runs that letters cannot tell apart (texts equal at the first level, letters
// without an exact number) and small runs.

#include "platform/dataset/RowStore.h"

#include <algorithm>
#include <vector>

namespace textsort {

struct Item
{
    quint64 letters;  // the next letters of the row's text, see collation::firstLevelChunk
    quint32 row;
    quint32 position; // where those letters end in the text; NoPosition after inexact letters
    quint32 element;  // the element sorted, by its index
};
inline constexpr quint32 NoPosition = 0xFFFFFFFFu;
inline constexpr size_t SmallRun = 16; // settled by full comparisons at once

// Reads the next letters of items [first, last), fetching the texts of items further on ahead of
// time so that the reads overlap.
void ReadLetters(const RowStore &store, int column, Item *first, Item *last);

} // namespace textsort

// Sorts [first, last) by `less`, whose first criterion must be the order of the column `column`
// (for a text column in any strength; Null first); `rowOf` gives an element's row.
template <class Id, class RowOf, class Less>
void SortRows(const RowStore &store, int column, Id *first, Id *last, RowOf rowOf, Less less)
{
    using textsort::Item;
    const size_t n = static_cast<size_t>(last - first);
    if (n <= textsort::SmallRun || RowStore::IsNumberType(store.ColumnType(column))) {
        std::sort(first, last, less);
        return;
    }
    const std::vector<Id> elements(first, last);
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i)
        items[i] = {0, rowOf(elements[i]), 0, static_cast<quint32>(i)};
    const auto byLetters = [](const Item &a, const Item &b) { return a.letters < b.letters; };
    const auto byLess = [&](const Item &a, const Item &b) { return less(elements[a.element], elements[b.element]); };
    struct Run
    {
        Item *begin, *end;
    };
    std::vector<Run> runs{{items.data(), items.data() + n}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        textsort::ReadLetters(store, column, run.begin, run.end);
        std::sort(run.begin, run.end, byLetters);
        for (Item *i = run.begin; i != run.end;) {
            Item *j = i + 1;
            while (j != run.end && j->letters == i->letters)
                ++j;
            // A text that ended within these letters reads 0 in the last place: equal letters
            // then mean equal texts at the first level.
            const bool settled = (i->letters & 0xFFFFu) == 0 || i->position == textsort::NoPosition;
            if (settled || size_t(j - i) <= textsort::SmallRun)
                std::sort(i, j, byLess);
            else
                runs.push_back({i, j});
            i = j;
        }
    }
    for (size_t i = 0; i < n; ++i)
        first[i] = elements[items[i].element];
}
