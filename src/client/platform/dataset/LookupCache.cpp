#include "LookupCache.h"

#include <bit>

TLookupCache::TLookupCache(RowStore rows, std::vector<int> keyColumns, const std::vector<quint32> &order)
    : m_rows(std::move(rows)), m_keyColumns(std::move(keyColumns))
{
    // At most two thirds full, so a search looks at few slots.
    m_slots.assign(std::bit_ceil(order.size() + order.size() / 2 + 1), 0);
    m_mask = m_slots.size() - 1;
    for (quint32 row : order) {
        const SearchKey key = m_rows.RowKey(row, m_keyColumns, false);
        size_t slot = slotOf(key);
        while (m_slots[slot] != 0 && !holds(m_slots[slot] - 1, key))
            slot = (slot + 1) & m_mask;
        if (m_slots[slot] == 0)
            m_slots[slot] = row + 1;
    }
}

bool TLookupCache::holds(quint32 row, const SearchKey &key) const
{
    if (key.text.isNull())
        return m_keyColumns.size() == 1 && !m_rows.IsNull(row, m_keyColumns.front())
               && RowStore::IsNumberType(m_rows.ColumnType(m_keyColumns.front()))
               && m_rows.NumberKey(row, m_keyColumns.front()) == key.number;
    return m_rows.RowKey(row, m_keyColumns, false) == key;
}

qint64 TLookupCache::Find(const SearchKey &key) const
{
    for (size_t slot = slotOf(key); m_slots[slot] != 0; slot = (slot + 1) & m_mask)
        if (holds(m_slots[slot] - 1, key))
            return m_slots[slot] - 1;
    return -1;
}
