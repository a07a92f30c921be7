#pragma once
// An order of n items sorted only as far as it is looked at: asking for the item at a rank
// partitions the part around that rank (quickselect) until the rank is settled, so a list of a
// hundred thousand names shows its first screen or finds a typed name after a few linear passes,
// not after a full sort. Parts once settled stay settled.

#include <functional>
#include <vector>

class LazyOrder
{
public:
    // less: a total order of the items 0..n-1 (ties broken, e.g. by the item's number).
    LazyOrder(int n, std::function<bool(int, int)> less);

    int size() const { return static_cast<int>(m_items.size()); }
    // The item at a rank (0 first).
    int At(int rank);
    // The rank of an item.
    int RankOf(int item);

private:
    void settle(int rank);

    std::vector<int> m_items;
    std::vector<unsigned char> m_settled; // 1 where m_items holds its final item
    std::function<bool(int, int)> m_less;
};
