/*
 * Counts request memory against a shared limit with an atomic counter, so threads can take and
 * give without a lock. BudgetShare grows only by the difference it still lacks.
 */
#include "RequestBudget.h"

namespace dalsrv {

bool RequestBudget::take(qint64 bytes)
{
    qint64 taken = m_taken.load();
    do {
        // Comparing against limit − taken avoids overflowing taken + bytes. A failed exchange
        // reloads taken and retries.
        if (bytes > m_limit - taken)
            return false;
    } while (!m_taken.compare_exchange_weak(taken, taken + bytes));
    return true;
}

bool BudgetShare::growTo(qint64 total)
{
    if (total <= m_bytes)
        return true;
    if (!m_budget.take(total - m_bytes))
        return false;
    m_bytes = total;
    return true;
}

qint64 workingMemory(RequestForm form, qint64 frameBytes)
{
    // Tenths of the frame, by form, in the order of RequestForm.
    static constexpr int tenths[] = {12, 30, 100, 170};
    // Divides before multiplying, so a remainder under 10 bytes is dropped. For example, a
    // 1000-byte Statement gives 100 × 100 = 10000.
    return frameBytes / 10 * tenths[int(form)];
}

}
