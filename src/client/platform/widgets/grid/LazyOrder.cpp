#include "LazyOrder.h"

#include <algorithm>
#include <numeric>

LazyOrder::LazyOrder(int n, std::function<bool(int, int)> less)
    : m_items(static_cast<size_t>(std::max(n, 0))), m_settled(m_items.size(), 0), m_less(std::move(less))
{
    std::iota(m_items.begin(), m_items.end(), 0);
}

int LazyOrder::At(int rank)
{
    settle(rank);
    return m_items[static_cast<size_t>(rank)];
}

int LazyOrder::RankOf(int item)
{
    // The items before it, counted in one pass; then that rank is settled, which puts it there.
    int rank = 0;
    for (int other = 0; other < size(); ++other)
        if (other != item && m_less(other, item))
            ++rank;
    settle(rank);
    return rank;
}

void LazyOrder::settle(int rank)
{
    const auto at = [](int i) { return static_cast<size_t>(i); };
    if (rank < 0 || rank >= size() || m_settled[at(rank)])
        return;
    // The unsettled run around the rank: everything in it belongs in it.
    int lo = rank, hi = rank;
    while (lo > 0 && !m_settled[at(lo - 1)])
        --lo;
    while (hi + 1 < size() && !m_settled[at(hi + 1)])
        ++hi;
    constexpr int Small = 16;
    while (hi - lo + 1 > Small) {
        // Median of three as the pivot, put last; the smaller items go before it.
        const int mid = lo + (hi - lo) / 2;
        if (m_less(m_items[at(mid)], m_items[at(lo)]))
            std::swap(m_items[at(mid)], m_items[at(lo)]);
        if (m_less(m_items[at(hi)], m_items[at(lo)]))
            std::swap(m_items[at(hi)], m_items[at(lo)]);
        if (m_less(m_items[at(mid)], m_items[at(hi)]))
            std::swap(m_items[at(mid)], m_items[at(hi)]);
        const int pivot = m_items[at(hi)];
        int store = lo;
        for (int i = lo; i < hi; ++i)
            if (m_less(m_items[at(i)], pivot))
                std::swap(m_items[at(i)], m_items[at(store++)]);
        std::swap(m_items[at(store)], m_items[at(hi)]);
        m_settled[at(store)] = 1;
        if (store == rank)
            return;
        if (rank < store)
            hi = store - 1;
        else
            lo = store + 1;
    }
    std::sort(m_items.begin() + lo, m_items.begin() + hi + 1, m_less);
    std::fill(m_settled.begin() + lo, m_settled.begin() + hi + 1, 1);
}
