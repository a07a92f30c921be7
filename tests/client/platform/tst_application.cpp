// The application's quit request, seen from a second process (app_probe): the request ends the
// message loop without asking any window to close, and one made before the loop runs is kept.

#include "TestEnv.h"

#include <QProcess>

namespace {

// Runs the probe in the given mode and returns its lines; bounded in time.
QStringList runProbe(const QString &mode)
{
    QProcess probe;
    probe.start(QStringLiteral(APP_PROBE_EXE), {mode});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return {QStringLiteral("timed out")};
    }
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        lines << QString::fromUtf8(probe.readAllStandardError());
    return lines;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "loop" 0 is the request ending the main loop (the probe's fallback ends it with 3); "asked"
    // lists the windows that got a close event; "visible" says the window was left as it was.
    void quitRequestEndsTheLoopWithoutAskingAnyWindow_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        // The dialog is accepted by its own timer, and a later start-up loop ends with its own
        // answer: the request ends neither, nor is it lost before the main loop starts.
        QTest::newRow("made in a dialog during start-up")
            << "startup"
            << QStringList{"dialog: 1", "later loop: 7", "loop: 0", "visible: yes", "terminated: yes", "asked: "};
        QTest::newRow("made while the loop runs")
            << "running" << QStringList{"loop: 0", "visible: yes", "terminated: yes", "asked: "};
        // The open dialog's loop ends with the main loop, unanswered and not asked to close.
        QTest::newRow("made in a dialog while the loop runs")
            << "running-dialog"
            << QStringList{"dialog: 0", "loop: 0", "visible: yes", "terminated: yes", "asked: "};
    }
    void quitRequestEndsTheLoopWithoutAskingAnyWindow()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        QCOMPARE(runProbe(mode), expected);
    }
};

RZ_TEST_MAIN(TestApplication)
#include "tst_application.moc"
