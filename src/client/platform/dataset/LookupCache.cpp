#include "LookupCache.h"

#include <array>

namespace {
// Rows whose keys are worked out ahead of their insertion, so the slot each goes to is asked of
// memory before it is needed: a large table is mostly cache misses otherwise.
constexpr size_t Ahead = 32;
}

TLookupCache::TLookupCache(RowStore rows, std::vector<int> keyColumns, const std::vector<quint32> &order)
    : m_rows(std::move(rows)), m_keyColumns(std::move(keyColumns))
{
    // At most two thirds full, so a search looks at few slots.
    m_slots.assign(order.size() + order.size() / 2 + 1, 0);
    // One column of numbers, the common key, is read without a SearchKey: its hash is the one
    // qHash(SearchKey) gives a number.
    const bool numbers = m_keyColumns.size() == 1 && RowStore::IsNumberType(m_rows.ColumnType(m_keyColumns.front()));
    struct Pending
    {
        SearchKey key;
        size_t hash = 0;
    };
    std::array<Pending, Ahead> pending;
    const auto prepare = [&](size_t i) {
        Pending &p = pending[i % Ahead];
        const quint32 row = order[i];
        if (numbers && !m_rows.IsNull(row, m_keyColumns.front())) {
            p.key.number = m_rows.NumberKey(row, m_keyColumns.front());
            p.key.text = QString();
        } else {
            p.key = m_rows.RowKey(row, m_keyColumns, false);
        }
        p.hash = qHash(p.key, 0);
        __builtin_prefetch(m_slots.data() + slotOf(p.hash), 1);
    };
    for (size_t i = 0; i < order.size() && i < Ahead; ++i)
        prepare(i);
    for (size_t i = 0; i < order.size(); ++i) {
        {
            const Pending &p = pending[i % Ahead];
            // The first row of a key wins.
            size_t slot = slotOf(p.hash);
            const quint64 tag = tagOf(p.hash);
            while (m_slots[slot] != 0 && !(tagged(m_slots[slot], tag) && holds(rowOf(m_slots[slot]), p.key)))
                slot = next(slot);
            if (m_slots[slot] == 0)
                m_slots[slot] = tag | (quint64(order[i]) + 1);
        }
        if (i + Ahead < order.size())
            prepare(i + Ahead);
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
    const size_t hash = qHash(key, 0);
    const quint64 tag = tagOf(hash);
    for (size_t slot = slotOf(hash); m_slots[slot] != 0; slot = next(slot))
        if (tagged(m_slots[slot], tag) && holds(rowOf(m_slots[slot]), key))
            return rowOf(m_slots[slot]);
    return -1;
}
