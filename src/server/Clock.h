#pragma once
// The server's clock: the system's local time, or a time set at start that runs on from there (so a
// test can place "today" where it needs it).

#include <QDateTime>
#include <QElapsedTimer>

namespace dalsrv {

class ServerClock
{
public:
    ServerClock();                              // the system clock
    explicit ServerClock(const QDateTime &start); // starts at `start` and runs on

    QDateTime now() const; // local wall-clock time; safe from any thread

private:
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};

}
