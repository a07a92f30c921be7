#pragma once
// One bound for the memory of the large requests the server holds at once, whichever clients send
// them: a request takes its share as soon as its length is known, before its bytes arrive, and gives
// it back once answered. A request that would pass the bound is refused; the server goes on serving.

#include <QtGlobal>

#include <atomic>

namespace dalsrv {

inline constexpr qint64 DefaultRequestMemoryMiB = 256;
// Requests up to this size are not counted: every till's everyday request is far smaller, and a
// till must never be refused one because others send large ones.
inline constexpr qint64 UncountedRequestBytes = 64 * 1024;

class RequestBudget
{
public:
    explicit RequestBudget(qint64 bytes) : m_limit(bytes) {}
    RequestBudget(const RequestBudget &) = delete;
    RequestBudget &operator=(const RequestBudget &) = delete;

    qint64 limit() const { return m_limit; }
    qint64 taken() const { return m_taken.load(); }
    // Takes `bytes` when the total stays within the limit; false, taking nothing, otherwise.
    bool take(qint64 bytes);
    void give(qint64 bytes) { m_taken -= bytes; }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_taken{0};
};

// A share of the budget, given back by the destructor.
class BudgetShare
{
public:
    BudgetShare(RequestBudget &budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
    ~BudgetShare() { m_budget.give(m_bytes); }
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

    qint64 bytes() const { return m_bytes; }
    // Takes `total` in all when the budget has the rest; false, the share unchanged, otherwise.
    bool growTo(qint64 total);

private:
    RequestBudget &m_budget;
    qint64 m_bytes;
};

// The memory answering a request holds at most, its frame included: a multiple of the frame, as the
// server's benchmark measures it. An apply read record by record holds little more than its frame; a
// connection check holds its data as text and sends it back; a statement's text goes through several
// copies on its way to the database; a request of an unusual form is read whole as a tree.
enum class RequestForm { Apply, DataRequest, Statement, Tree };
qint64 workingMemory(RequestForm form, qint64 frameBytes);

}
