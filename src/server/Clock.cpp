/*
 * Returns local wall-clock time: the system's, or a set start plus the time measured since
 * construction.
 */
#include "Clock.h"

namespace dalsrv {

ServerClock::ServerClock() = default;

ServerClock::ServerClock(const QDateTime &start) : m_start(start)
{
    m_elapsed.start();
}

QDateTime ServerClock::now() const
{
    if (!m_start.isValid())
        return QDateTime::currentDateTime();
    return m_start.addMSecs(m_elapsed.elapsed());
}

}
