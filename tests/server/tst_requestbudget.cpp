// The server-wide bound on the memory of large requests: shares taken at once from many sessions
// never pass it, a share grows only when there is room, and everything taken comes back.

#include "TestEnv.h"

#include "server/RequestBudget.h"

#include <atomic>
#include <thread>
#include <vector>

using dalsrv::BudgetShare;
using dalsrv::RequestBudget;

// take reserves bytes up front, and a BudgetShare then holds them and hands them back when it goes
// out of scope. The final taken() of 0 depends on that.
class TestRequestBudget : public QObject
{
    Q_OBJECT

private slots:
    void sharesTakenAtOnceNeverPassTheBound()
    {
        constexpr qint64 Limit = 1000;
        constexpr int Sessions = 8;
        // Shares run from 100 to 399 bytes against a bound of 1000, so only a few fit at once and
        // eight sessions meet refusals.
        constexpr int Rounds = 20000;
        RequestBudget budget(Limit);
        std::atomic<qint64> most{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> sessions;
        for (int s = 0; s < Sessions; ++s)
            sessions.emplace_back([&, s] {
                for (int i = 0; i < Rounds; ++i) {
                    // Session 2 in round 5 takes 100 + (74 + 5) % 300 = 179 bytes.
                    const qint64 bytes = 100 + (s * 37 + i) % 300;
                    if (!budget.take(bytes)) {
                        ++refused;
                        continue;
                    }
                    // The share adopts the bytes take already reserved rather than taking them
                    // again. aShareGrowsOnlyWithRoom shows this with taken() equal to others plus
                    // 100.
                    BudgetShare share(budget, bytes);
                    qint64 seen = budget.taken();
                    // Raises most to seen unless another thread recorded more.
                    // compare_exchange_weak reloads m on failure, so the loop ends once m is at
                    // least seen.
                    for (qint64 m = most.load(); seen > m && !most.compare_exchange_weak(m, seen);) {
                    }
                    // The growth may be refused for want of room; either way the peak is recorded
                    // again below.
                    if (i % 3 == 0)
                        share.growTo(bytes * 2); // as a request read whole grows to its work
                    seen = budget.taken();
                    for (qint64 m = most.load(); seen > m && !most.compare_exchange_weak(m, seen);) {
                    }
                }
            });
        for (std::thread &t : sessions)
            t.join();
        QVERIFY(most.load() <= Limit);
        QVERIFY(refused.load() > 0); // the sessions did meet the bound
        // Every share has gone out of scope, so all bytes taken must be back.
        QCOMPARE(budget.taken(), 0);
    }

    // Each row takes others from a bound of 1000, adds a share of 100 and tries to grow it to
    // grownTo.
    void aShareGrowsOnlyWithRoom_data()
    {
        QTest::addColumn<qint64>("others"); // taken by other sessions
        QTest::addColumn<qint64>("grownTo");
        QTest::addColumn<bool>("grows");
        QTest::newRow("room left") << qint64(200) << qint64(700) << true;
        // 300 + 700 is exactly 1000; reaching the bound itself is allowed.
        QTest::newRow("exactly the room") << qint64(300) << qint64(700) << true;
        // 301 + 700 = 1001 passes the bound by one.
        QTest::newRow("past the bound") << qint64(301) << qint64(700) << false;
        QTest::newRow("larger than the bound") << qint64(0) << qint64(1001) << false;
        // Growing below the current 100 succeeds and leaves the share at 100, as the std::max
        // below expects.
        QTest::newRow("no larger than it is") << qint64(900) << qint64(50) << true;
    }

    void aShareGrowsOnlyWithRoom()
    {
        QFETCH(qint64, others);
        QFETCH(qint64, grownTo);
        QFETCH(bool, grows);
        RequestBudget budget(1000);
        QVERIFY(budget.take(others));
        {
            QVERIFY(budget.take(100));
            BudgetShare frame(budget, 100);
            QCOMPARE(frame.growTo(grownTo), grows);
            QCOMPARE(frame.bytes(), grows ? std::max<qint64>(100, grownTo) : 100);
            QCOMPARE(budget.taken(), others + frame.bytes());
        }
        // The share is gone, so only the others' bytes remain.
        QCOMPARE(budget.taken(), others);
    }
};

RZ_TEST_MAIN(TestRequestBudget)
#include "tst_requestbudget.moc"
