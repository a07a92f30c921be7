#include "TextSort.h"

void textsort::ReadLetters(const RowStore &store, int column, Item *first, Item *last)
{
    // A text is asked for this many items ahead, its cell twice as far.
    constexpr qsizetype Ahead = 16;
    for (Item *item = first; item != last; ++item) {
        if (last - item > 2 * Ahead)
            store.PrefetchCell(item[2 * Ahead].row, column);
        if (last - item > Ahead && item[Ahead].position != NoPosition)
            store.PrefetchText(item[Ahead].row, column, item[Ahead].position);
        if (item->position == NoPosition)
            continue;
        bool exact = true;
        item->letters = store.TextLetters(item->row, column, item->position, exact);
        if (!exact)
            item->position = NoPosition;
    }
}
