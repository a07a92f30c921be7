#pragma once
// A lookup cache: the rows of a lookup set as they were when a set with lookup fields on it
// opened, found by their key fields. It keeps the rows themselves (shared with the lookup set until
// that set changes them, see RowStore) and a table of row numbers, so it costs about 12 bytes a row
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
    size_t TableBytes() const { return m_slots.capacity() * sizeof(quint64); }

private:
    // The low half of a key's hash gives its place, scaled to the table; a slot holds the row
    // number + 1 (0: free) and, above it, the high half of its key's hash: a search compares that
    // before it reads a row.
    size_t slotOf(size_t hash) const { return size_t((quint64(quint32(hash)) * m_slots.size()) >> 32); }
    size_t next(size_t slot) const { return slot + 1 == m_slots.size() ? 0 : slot + 1; }
    static quint64 tagOf(size_t hash) { return quint64(hash) >> 32 << 32; }
    static bool tagged(quint64 slot, quint64 tag) { return (slot & ~quint64(0xffffffffu)) == tag; }
    static quint32 rowOf(quint64 slot) { return quint32(slot) - 1; }
    bool holds(quint32 row, const SearchKey &key) const;

    RowStore m_rows;
    std::vector<int> m_keyColumns;
    std::vector<quint64> m_slots; // open addressing
};
