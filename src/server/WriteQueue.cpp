#include "WriteQueue.h"

#include <algorithm>

namespace dalsrv {

bool WriteQueue::enter(std::chrono::milliseconds timeout, const std::function<bool()> &giveUp)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    if (!m_taken && m_waiting.empty()) {
        m_taken = true;
        return true;
    }
    Waiter me;
    m_waiting.push_back(&me);
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const Clock::time_point now = Clock::now();
        me.woken.wait_until(lock, std::min(deadline, now + GiveUpCheck), [&] { return me.admitted; });
        if (me.admitted)
            return true;
        lock.unlock(); // the question may take a system call; writers come and go meanwhile
        const bool stop = giveUp && giveUp();
        lock.lock();
        if (!stop && Clock::now() < deadline)
            continue;
        if (me.admitted) // the turn came while we asked: it goes to the next one
            passOn();
        else
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
        return false;
    }
}

void WriteQueue::leave()
{
    std::lock_guard lock(m_mutex);
    passOn();
}

int WriteQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void WriteQueue::passOn()
{
    if (m_waiting.empty()) {
        m_taken = false;
        return;
    }
    Waiter *next = m_waiting.front();
    m_waiting.pop_front();
    next->admitted = true;
    next->woken.notify_one(); // under the lock: once it sees its turn, the waiter and its state may go
}

}
