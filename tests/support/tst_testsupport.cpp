// What every test relies on: a failing case fails without ending the test program, and whatever way
// a test ends, its dalsrv and its temporary folders end with it.

#include "ServerProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// True when the process ended within the time (reaped here when it was handed to this process).
// One still running is killed, so the test leaves nothing behind either way.
bool ends(pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid || (::kill(pid, 0) != 0 && errno == ESRCH))
            return true;
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

struct Made
{
    pid_t server = 0;
    QString folder, home;
};

// Reads what the probe made from the lines it printed.
Made readMade(const QByteArray &output)
{
    Made made;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("server "))
            made.server = pid_t(line.mid(7).toLongLong());
        else if (line.startsWith("folder "))
            made.folder = QString::fromLocal8Bit(line.mid(7));
        else if (line.startsWith("home "))
            made.home = QString::fromLocal8Bit(line.mid(5));
    }
    return made;
}

void startProbe(QProcess &probe, const char *mode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RZ_PROBE"), QString::fromLatin1(mode));
    probe.setProcessEnvironment(env);
    testenv::DieWithParent(probe);
    probe.start(QStringLiteral(PROBE_PATH), {});
}

}

class TestTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Processes the probe leaves behind come to this process, which can then tell they ended.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    }

    void raisingCasesFailWithoutAbort()
    {
        QProcess probe;
        startProbe(probe, "raise");
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray output = probe.readAllStandardOutput();
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        const Made made = readMade(output);
        QVERIFY2(made.server > 0, output.constData());
        const bool serverEnded = ends(made.server, 5000);

        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 1);
        // The guarded case fails with the message and the next case still runs.
        QVERIFY2(output.contains("FAIL!  : Probe::guardedCaseRaises() uncaught exception: сервер недоступен"), output.constData());
        QVERIFY(output.contains("next case ran"));
        QVERIFY(output.contains("PASS   : Probe::nextCaseRuns()"));
        // An exception outside a guard ends the program as a failure, not an abort.
        QVERIFY2(errors.contains(QStringLiteral("uncaught exception: вне защиты")), qPrintable(errors));
        QVERIFY(!output.contains("not reached"));
        QVERIFY(serverEnded);
        QVERIFY(!made.folder.isEmpty() && !QDir(made.folder).exists());
        QVERIFY(!made.home.isEmpty() && !QDir(made.home).exists());
    }

    void serverDiesWithAKilledTest()
    {
        QProcess probe;
        startProbe(probe, "hang");
        Made made;
        QByteArray output;
        for (int i = 0; i < 300 && made.server == 0; ++i) {
            probe.waitForReadyRead(100);
            output += probe.readAllStandardOutput();
            made = readMade(output);
        }
        QVERIFY2(made.server > 0, output.constData());
        QVERIFY(::kill(pid_t(made.server), 0) == 0);
        probe.kill();
        QVERIFY(probe.waitForFinished(10000));
        const bool serverEnded = ends(made.server, 10000);
        // A killed program cannot remove its folders; they are removed for it.
        for (const QString &folder : {made.folder, made.home})
            if (folder.startsWith(QDir::tempPath() + QLatin1Char('/')))
                QDir(folder).removeRecursively();
        QVERIFY(serverEnded);
    }
};

RZ_TEST_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
