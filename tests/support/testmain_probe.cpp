// A test program that tst_testsupport runs: it starts a dalsrv, then fails the ways a test can fail
// (RZ_PROBE=raise), or waits to be killed (RZ_PROBE=hang). It prints what it made, so the caller can
// check that nothing of it is left.

#include "ServerProcess.h"
#include "TestEnv.h"
#include "platform/Exception.h"

#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

class Probe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testenv::ServerProcess> m_server;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<testenv::ServerProcess>(m_dir.filePath(QStringLiteral("shop.db")));
        QVERIFY2(m_server->start(), qPrintable(m_server->errorOutput()));
        std::printf("server %lld\nfolder %s\nhome %s\n", static_cast<long long>(m_server->pid()),
                    qPrintable(m_dir.path()), qPrintable(testenv::Home()));
        std::fflush(stdout);
        if (qgetenv("RZ_PROBE") == "hang")
            QThread::sleep(60); // killed long before
    }

    void guardedCaseRaises()
    {
        testenv::RunCase([] { throw Exception(QStringLiteral("сервер недоступен")); });
    }

    void nextCaseRuns() { std::printf("next case ran\n"); }

    void unguardedCaseRaises() { throw Exception(QStringLiteral("вне защиты")); }

    void notReached() { std::printf("not reached\n"); }
};

RZ_TEST_MAIN(Probe)
#include "testmain_probe.moc"
