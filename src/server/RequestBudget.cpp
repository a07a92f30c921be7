#include "RequestBudget.h"

namespace dalsrv {

bool RequestBudget::take(qint64 bytes)
{
    qint64 taken = m_taken.load();
    do {
        if (bytes > m_limit - taken)
            return false;
    } while (!m_taken.compare_exchange_weak(taken, taken + bytes));
    return true;
}

}
