#pragma once
// The server's writers in one queue. SQLite lets one connection write at a time; left to itself, a
// connection that finds the lock taken sleeps and looks again, so with many tills writing some wait
// for many turns of others. All tills go through this one process: here they wait in the order they
// came, and each is woken the moment the writer before it is done.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace dalsrv {

class WriteQueue
{
public:
    WriteQueue() = default;
    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // Waits for its turn to write. False, without the turn, when `giveUp` says so (asked every
    // GiveUpCheck while waiting) or `timeout` passes first.
    bool enter(std::chrono::milliseconds timeout, const std::function<bool()> &giveUp);
    // Ends the turn: the first writer waiting has it now.
    void leave();
    int waiting() const; // writers waiting for their turn

    static constexpr std::chrono::milliseconds GiveUpCheck{50};

private:
    struct Waiter
    {
        std::condition_variable woken;
        bool admitted = false;
    };
    void passOn(); // with m_mutex held

    mutable std::mutex m_mutex;
    std::deque<Waiter *> m_waiting;
    bool m_taken = false;
};

}
