// What client data sets hold in memory, for measurements: every structure they build, each
// counted once however many sets share it.

#include "ClientDataSet.h"

#include "platform/dataset/LookupCache.h"

#include <QSet>

namespace {

// A null string counts nothing. Otherwise the estimate is the allocated capacity in UTF-16 units
// plus 16 bytes of header. For example, capacity 10 gives 10 * 2 + 16 = 36.
size_t textBytes(const QString &text)
{
    return text.isNull() ? 0 : static_cast<size_t>(text.capacity()) * sizeof(QChar) + 16;
}

size_t valueBytes(const QVariant &value)
{
    // Counts the variant itself, plus its text when it holds a string. Any other payload is
    // counted as the bare QVariant only.
    return sizeof(QVariant) + (value.typeId() == QMetaType::QString ? textBytes(value.toString()) : 0);
}

// A hash's buckets (an offset byte each) and nodes; what the keys and values hold besides is the
// caller's to add.
template <class K, class V>
size_t hashBytes(const QHash<K, V> &hash)
{
    return static_cast<size_t>(hash.capacity()) + static_cast<size_t>(hash.size()) * (sizeof(K) + sizeof(V));
}

} // namespace

// Sums the memory of all given sets. A row store is counted only once, even when several sets or
// lookup caches share its rows. A lookup cache is counted once per object, found by its pointer.
size_t TClientDataSet::MemoryBytes(const std::vector<const TClientDataSet *> &sets)
{
    std::vector<const RowStore *> counted;
    // Scans the stores counted so far. If any of them shares rows with this one, it returns 0.
    // Otherwise it records this store and returns the store's own size.
    const auto storeBytes = [&](const RowStore &store) -> size_t {
        for (const RowStore *s : counted)
            if (s->SharesRowsWith(store))
                return 0;
        counted.push_back(&store);
        return store.MemoryBytes();
    };
    QSet<const TLookupCache *> caches;
    const auto cacheBytes = [&](const std::shared_ptr<const TLookupCache> &cache) -> size_t {
        // A null cache or one already counted adds nothing. The cache's rows go through
        // storeBytes, so rows it shares with a set are not counted twice.
        if (!cache || caches.contains(cache.get()))
            return 0;
        caches.insert(cache.get());
        return sizeof(TLookupCache) + cache->TableBytes() + storeBytes(cache->Rows());
    };
    size_t bytes = 0;
    for (const TClientDataSet *set : sets) {
        // The order and range hold row numbers and are counted by capacity, because reserved slots
        // occupy memory too.
        bytes += storeBytes(set->m_store) + (set->m_order.capacity() + set->m_range.capacity()) * sizeof(quint32);
        bytes += hashBytes(set->m_locateMaps);
        for (const QHash<SearchKey, int> &map : set->m_locateMaps) {
            bytes += hashBytes(map);
            // Only text keys have heap data. A number key lives inside the node, which hashBytes
            // already counts.
            for (auto it = map.keyBegin(); it != map.keyEnd(); ++it)
                bytes += textBytes(it->text);
        }
        bytes += hashBytes(set->m_calcCache);
        for (const std::vector<QVariant> &values : set->m_calcCache)
            for (const QVariant &v : values)
                bytes += valueBytes(v);
        bytes += hashBytes(set->m_orderings);
        for (const std::shared_ptr<const std::vector<int>> &order : set->m_orderings)
            bytes += order->capacity() * sizeof(int);
        bytes += hashBytes(set->m_lookupTables) + hashBytes(set->m_lookupCaches);
        // The same cache may sit in both m_lookupTables and m_lookupCaches. cacheBytes drops the
        // repeat.
        for (const std::shared_ptr<const TLookupCache> &cache : set->m_lookupTables)
            bytes += cacheBytes(cache);
        for (const LookupBinding &binding : set->m_lookupCaches)
            bytes += cacheBytes(binding.cache);
    }
    return bytes;
}
