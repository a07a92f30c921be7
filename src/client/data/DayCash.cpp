/*
 * Caches each paid cash document's sum for one seller: callers ask the server only for the ids
 * Unknown returns, pass its answer to Learn, then let Total add up the cached sums.
 */
#include "DayCash.h"

#include "core/ResStrings.h"
#include "data/SaleSums.h"

void DayCash::ForSeller(std::int32_t personId)
{
    // The first call only records the seller; a later call with another id drops both the sums and
    // this till's paid marks.
    if (m_personId && *m_personId != personId) {
        m_sums.clear();
        m_paidHere.clear();
    }
    m_personId = personId;
}

QList<std::int32_t> DayCash::Unknown(const QList<Document> &documents) const
{
    QList<std::int32_t> unknown;
    for (const Document &d : documents)
        if (!m_sums.contains(d.idsl))
            unknown << d.idsl;
    return unknown;
}

void DayCash::Learn(const QHash<std::int32_t, Currency> &sums, const QList<std::int32_t> &asked)
{
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        m_sums.insert(it.key(), it.value());
    // An asked id the server left out is stored as a zero sum, so Unknown stops returning it.
    for (const std::int32_t idsl : asked)
        if (!sums.contains(idsl)) // no rows, or no longer a paid cash document of the day
            m_sums.insert(idsl, Currency());
}

Currency DayCash::Total(const QList<Document> &documents) const
{
    Currency sales, returns;
    for (const Document &d : documents) {
        Currency &total = d.isReturn ? returns : sales;
        // Sales and returns build separate totals, each checked against the bound; an id never
        // learnt adds Currency().
        const std::optional<Currency> added = AddedBelowBound(total, m_sums.value(d.idsl));
        if (!added)
            throw ESaleSum(rsCashSumTooLarge.arg(rsMoneyBound));
        total = *added;
    }
    return sales.Plus(-returns);
}
