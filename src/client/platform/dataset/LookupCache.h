#pragma once
// A lookup cache: the rows of a lookup set as they were when a set with lookup fields on it
// opened, found by their key fields. It keeps the rows themselves (shared with the lookup set until
// that set changes them, see RowStore) and a table of row numbers, so it costs a few bytes a row
// and no copy of any text, however many lookup fields and sets read it.

#include "platform/dataset/RowStore.h"

#include <QVariant>

#include <vector>

class TLookupCache
{
public:
    // `order`: the rows that count, in the lookup set's order (the first row of a key wins);
    // `keyColumns`: the columns of its key fields.
    TLookupCache(RowStore rows, std::vector<int> keyColumns, const std::vector<quint32> &order);

    // The row whose key fields hold `key` (made as TClientDataSet makes search keys), or -1.
    qint64 Find(const SearchKey &key) const;
    QVariant Value(quint32 row, int column) const { return m_rows.Value(row, column); }
    const RowStore &Rows() const { return m_rows; }
    size_t TableBytes() const { return m_slots.capacity() * sizeof(quint32); }

private:
    size_t slotOf(const SearchKey &key) const { return qHash(key, 0) & m_mask; }
    bool holds(quint32 row, const SearchKey &key) const;

    RowStore m_rows;
    std::vector<int> m_keyColumns;
    std::vector<quint32> m_slots; // open addressing: a row number + 1, 0 for a free slot
    size_t m_mask = 0;
};
