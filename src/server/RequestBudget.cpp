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
    int tenths = 10; // of the frame
    switch (form) {
    case RequestForm::Apply:
        tenths = 12;
        break;
    case RequestForm::DataRequest:
        tenths = 30;
        break;
    case RequestForm::Statement:
        tenths = 100;
        break;
    case RequestForm::Tree:
        tenths = 170;
        break;
    }
    return frameBytes / 10 * tenths;
}

}
