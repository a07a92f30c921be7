// The server's queue of writers: turns in the order the writers came, a writer that gives up or
// waits too long leaves the queue without holding up the ones behind it.

#include "TestEnv.h"

#include "server/WriteQueue.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using dalsrv::WriteQueue;
using namespace std::chrono_literals;

namespace {

// Waits (at most 10 s) until `count` writers wait in the queue.
bool waitersQueued(const WriteQueue &queue, int count)
{
    QElapsedTimer waited;
    waited.start();
    while (queue.waiting() != count && waited.elapsed() < 10000)
        QThread::msleep(1);
    return queue.waiting() == count;
}

}

class TestWriteQueue : public QObject
{
    Q_OBJECT

private slots:
    void writersGetTheirTurnInTheOrderTheyCame()
    {
        constexpr int Writers = 12;
        WriteQueue queue;
        QVERIFY(queue.enter(1s, {}));
        std::mutex lock;
        std::vector<int> order;
        std::vector<std::thread> writers;
        for (int i = 0; i < Writers; ++i) {
            writers.emplace_back([&, i] {
                if (!queue.enter(20s, {}))
                    return;
                {
                    std::lock_guard guard(lock);
                    order.push_back(i);
                }
                queue.leave();
            });
            QVERIFY(waitersQueued(queue, i + 1)); // the next comes only once this one waits
        }
        queue.leave();
        for (std::thread &w : writers)
            w.join();
        std::vector<int> expected(Writers);
        for (int i = 0; i < Writers; ++i)
            expected[size_t(i)] = i;
        QCOMPARE(order, expected);
        QVERIFY(queue.enter(0ms, {})); // free again
        queue.leave();
    }

    // A writer that gives up (its client left, the server stops) or whose wait runs out leaves the
    // queue; the writers behind it still get their turn, in order.
    void aWriterThatStopsWaitingLeavesTheQueue_data()
    {
        QTest::addColumn<bool>("givesUp"); // else its wait runs out
        QTest::newRow("gives up") << true;
        QTest::newRow("waits too long") << false;
    }

    void aWriterThatStopsWaitingLeavesTheQueue()
    {
        QFETCH(bool, givesUp);
        WriteQueue queue;
        QVERIFY(queue.enter(1s, {}));
        std::atomic<bool> stop{false};
        std::atomic<int> leaving{-1}, behind{-1};
        std::thread first([&] {
            leaving = queue.enter(givesUp ? 20s : 200ms, [&] { return stop.load(); }) ? 1 : 0;
        });
        QVERIFY(waitersQueued(queue, 1));
        std::thread second([&] {
            behind = queue.enter(20s, {}) ? 1 : 0;
        });
        QVERIFY(waitersQueued(queue, 2));
        stop = givesUp;
        first.join();
        QCOMPARE(leaving.load(), 0);
        QCOMPARE(queue.waiting(), 1);
        QCOMPARE(behind.load(), -1); // the turn is still taken
        queue.leave();
        second.join();
        QCOMPARE(behind.load(), 1);
        queue.leave();
        QVERIFY(queue.enter(0ms, {}));
        queue.leave();
    }
};

RZ_TEST_MAIN(TestWriteQueue)
#include "tst_writequeue.moc"
