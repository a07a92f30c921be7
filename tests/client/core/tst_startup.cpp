// The program's start-up and shut-down: the real executable in a temporary profile, the order of the
// module steps, the dialog base form and the handling of exceptions that nobody caught.

#include "ServerProcess.h"
#include "TestEnv.h"

#include "core/SkinedForm.h"
#include "core/Startup.h"
#include "platform/Application.h"
#include "platform/CrashReporter.h"
#include "platform/Exception.h"
#include "platform/skin/Skin.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace {

// When a run times out, exitCode stays -1 and status stays NormalExit, so only exitCode and the
// text in err mark it as timed out.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString out, err;
};

// Runs a program with HOME and the XDG folders in `home`; bounded in time.
Run runIn(const QString &home, const QString &program, const QStringList &args = {},
          const QMap<QString, QString> &extraEnv = {})
{
    // Starting from the system environment keeps PATH and the rest. HOME and the XDG folders are
    // then pointed into the temporary profile, and the offscreen platform needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The extra variables are applied last, so they can override HOME. The no-home rows use this
    // to set HOME to empty.
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Run run;
    // After a timeout the process is killed and waited on briefly, so it has ended before this
    // QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    // Output is read only once the process has ended, when all of it is buffered.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Joins every crash-*.txt file in the folder. It returns an empty string when there are none,
// which tests use to prove that no report was written.
QString readReports(const QString &folder)
{
    QString all;
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Reads a process's standard output until a line contains `text`; bounded in time.
bool waitForLine(QProcess &process, const QString &text, QString &seen, int timeoutMs)
{
    // Polls in 100 ms steps and returns false as soon as the deadline passes or the process has
    // stopped. The match is a substring search over everything seen so far, not a search line by
    // line.
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        // Output is accumulated in the caller's string. For the X server this leaves the display
        // number followed by its newline.
        seen += QString::fromUtf8(process.readAllStandardOutput());
    }
    return true;
}

// Records whether the skin was already on when the creation step ran. The field starts true, so a
// form whose FormCreate never ran fails the later check.
class ProbeForm : public TfrmSkined
{
public:
    bool skinWhenCreated = true;

protected:
    void FormCreate() override
    {
        // Returns whether the skin is active at the moment the creation step runs; the test
        // expects false here.
        skinWhenCreated = RootLookAndFeel::SkinApplied();
        setWindowTitle(QStringLiteral("probe"));
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programShowsItsWindowAndCreatesTheCrashFolder()
    {
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("main.png"));
        const Run run = runIn(home.path(), QStringLiteral(RARAZADO_EXE), {},
                              {{QStringLiteral("RARAZADO_SCREENSHOT"), shot}});
        // Standard error is printed if the exit code is not zero.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The window title appears in brackets on standard output. It is the application title,
        // two spaces and the product version.
        QVERIFY2(run.out.contains(QStringLiteral("[ZORVIK- Rarazado  1.2]")), qPrintable(run.out));
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("Documents/Rarazado"))).isDir());
        const QImage image(shot);
        QVERIFY(!image.isNull());
        // A real screenshot of the main window must exist and measure more than 100 pixels on each
        // side.
        QVERIFY(image.width() > 100 && image.height() > 100);
    }

    // The display goes away under the running program (a seller logs off): Qt ends the process, and
    // it ends without a signal and without a crash report, its modules shut down.
    void lostDisplayEndsWithoutACrash()
    {
        QTemporaryDir home;
        testenv::ServerProcess server(home.filePath(QStringLiteral("shop.db")), {QStringLiteral("--demo")});
        QVERIFY2(server.start(), qPrintable(server.errorOutput()));
        // The settings file named after the program points its server name at the local demo
        // server's port.
        QSettings conf(home.filePath(QStringLiteral(".config/Brovendal/rarazado.conf")), QSettings::IniFormat);
        conf.setValue(QStringLiteral("Connect/ServerName"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        conf.sync();

        // A private X server on a free display; it writes the display's number to its output.
        QProcess display;
        testenv::DieWithParent(display);
        // With -displayfd 1 the X server picks a free display and writes its number on standard
        // output. The wait below stops at the first newline.
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24")});
        QString number;
        QVERIFY2(waitForLine(display, QStringLiteral("\n"), number, 15000), "Xvfb did not start");
        // Trimming removes the trailing newline, leaving just the number for DISPLAY.
        number = number.trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        // The xcb platform makes the program really talk to the private X server, unlike the
        // offscreen platform used by runIn.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
        // Start-up's seller dialog is answered; the display goes while the main window comes up.
        env.insert(QStringLiteral("RARAZADO_SCREENSHOT"), home.filePath(QStringLiteral("main.png")));
        QProcess program;
        testenv::DieWithParent(program);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(RARAZADO_EXE));
        QString out;
        // "frmPerson" on standard output marks the point where the seller dialog has been
        // answered. If it never appears, both output streams are printed.
        QVERIFY2(waitForLine(program, QStringLiteral("frmPerson"), out, 30000), qPrintable(out + program.readAllStandardError()));

        // Held still while its display goes, so it cannot finish its start on its own first, however
        // slowly the machine runs the X server's end.
        ::kill(pid_t(program.processId()), SIGSTOP);
        // The X server is ended while the program is still stopped.
        display.terminate();
        const bool displayEnded = display.waitForFinished(15000);
        ::kill(pid_t(program.processId()), SIGCONT);
        // This check comes only after SIGCONT, so a failed wait never leaves the program stopped.
        QVERIFY(displayEnded);
        QVERIFY(program.waitForFinished(30000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // The exit status is printed as a number; as the label says, 1 means a signal.
        const QString how = QStringLiteral("%1 %2 (1: a signal)\n%3")
                              .arg(program.exitCode()).arg(int(program.exitStatus())).arg(err);
        QVERIFY2(err.contains(QStringLiteral("X11 connection broke")), qPrintable(how)); // Qt's exit() path
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Qt's exit on a broken connection gives a normal exit with code 1, and no crash report
        // may appear in the documents folder.
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(readReports(home.filePath(QStringLiteral("Documents/Rarazado"))), QString());
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("Documents/Rarazado"))).isDir());
    }

    // In the first row a file blocks the documents subfolder. In the second row HOME is empty, so
    // the lookup fails before the blocking file matters.
    void documentsProblemsEndTheProgramWithoutAWindow_data()
    {
        QTest::addColumn<bool>("withHome");
        QTest::addColumn<QString>("message");
        QTest::newRow("subfolder is a file") << true << QStringLiteral("Директория '%1/Documents/Rarazado' не создана");
        QTest::newRow("no home") << false << QStringLiteral("Папка 'Мои документы' не найдена");
    }
    void documentsProblemsEndTheProgramWithoutAWindow()
    {
        QFETCH(bool, withHome);
        QFETCH(QString, message);
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("Documents")));
        QFile blocker(home.filePath(QStringLiteral("Documents/Rarazado")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString shot = home.filePath(QStringLiteral("main.png"));
        QMap<QString, QString> env{{QStringLiteral("RARAZADO_SCREENSHOT"), shot}};
        // An empty HOME set through extraEnv overrides the HOME that runIn inserts.
        if (!withHome)
            env.insert(QStringLiteral("HOME"), QString());
        const Run run = runIn(home.path(), QStringLiteral(RARAZADO_EXE), {}, env);
        QCOMPARE(run.exitCode, 1);
        // Only the first message has a placeholder; it is filled with the temporary home path.
        const QString expected = message.contains(QLatin1String("%1")) ? message.arg(home.path()) : message;
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QVERIFY(!run.out.contains(QStringLiteral("screenshot")));
        // Neither screenshot text nor a screenshot file may appear, which shows that no window was
        // shown.
        QVERIFY(!QFile::exists(shot));
    }

    void renamedExecutableUsesSettingsOfItsNewName()
    {
        QTemporaryDir home;
        const QString renamed = home.filePath(QStringLiteral("kassa2"));
        // A copy of the probe program under a new name decides the settings file name by its own
        // base name.
        QVERIFY(QFile::copy(QStringLiteral(CORE_PROBE_EXE), renamed));
        // In "basename" mode the probe prints its base name on the first line and its settings
        // path on the second.
        const Run run = runIn(home.path(), renamed, {QStringLiteral("basename")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("kassa2"));
        QCOMPARE(lines.value(1), home.filePath(QStringLiteral(".config/Brovendal/kassa2.conf")));
        // The settings file must exist, so it is created under the new name.
        QVERIFY(QFile::exists(lines.value(1)));
    }

    void fatalEndsLeaveAReportWithAStackTrace_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("kind");
        QTest::newRow("fatal signal") << "segv" << "kind: fatal signal 11";
        QTest::newRow("uncaught exception") << "throw" << "uncaught exception: probe failure";
    }
    void fatalEndsLeaveAReportWithAStackTrace()
    {
        QFETCH(QString, mode);
        QFETCH(QString, kind);
        QTemporaryDir home;
        // The probe receives the failure mode and the folder its reports go to. Both modes must
        // end the process as a crash.
        const Run run = runIn(home.path(), QStringLiteral(CORE_PROBE_EXE), {mode, home.path()});
        QCOMPARE(run.status, QProcess::CrashExit);
        const QString reports = readReports(home.path());
        QVERIFY2(reports.contains(kind), qPrintable(reports));
        QVERIFY(reports.contains(QStringLiteral("stack trace:\n")));
        // The stack trace must mention the probe binary's name.
        QVERIFY(reports.contains(QStringLiteral("core_probe")));
    }

    void exceptionLeavingAnEventHandlerIsShownAndRecorded()
    {
        QTemporaryDir reports;
        CrashReporter::SetOutputFolder(reports.path());
        TApplication::SetTitle(QStringLiteral("ZORVIK- Rarazado"));
        testenv::BoxRecorder boxes;
        bool after = false;
        // The first handler throws out of the event loop. The second, 10 ms later, proves that the
        // loop kept running afterwards.
        QTimer::singleShot(0, [] { throw EConvertError(QStringLiteral("'x' - неверное целое значение")); });
        QTimer::singleShot(10, [&] { after = true; });
        QTRY_VERIFY(after); // the loop goes on
        // The exception is shown in exactly one message box, with its text as the message and the
        // application title as the caption.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("'x' - неверное целое значение"));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("ZORVIK- Rarazado"));
        // The report names the exception class, followed by its message.
        QVERIFY(readReports(reports.path()).contains(QStringLiteral("EConvertError: 'x' - неверное целое значение")));
        CrashReporter::SetOutputFolder(QString());
    }

    // "+" marks a start, "!" a start that threw and "-" a stop. When the second step fails, only A
    // is undone and C never runs.
    void modulesStopInReverseOrderAndAFailedStartUndoesItself_data()
    {
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("all start") << -1 << QStringList{"+A", "+B", "+C", "-C", "-B", "-A"};
        QTest::newRow("second fails") << 1 << QStringList{"+A", "!B", "-A"};
        QTest::newRow("first fails") << 0 << QStringList{"!A"};
    }
    void modulesStopInReverseOrderAndAFailedStartUndoesItself()
    {
        QFETCH(int, failingStep);
        QFETCH(QStringList, log);
        QStringList actual;
        {
            // The inner scope makes the sequence's destructor run before the log is compared. In
            // the row where all start, that destructor writes -C, -B, -A.
            TStartupSequence sequence;
            const QStringList names{"A", "B", "C"};
            for (int i = 0; i < names.size(); ++i) {
                const QString name = names[i];
                sequence.Add(name,
                             [&actual, name, i, failingStep] {
                                 if (i == failingStep) {
                                     actual << QLatin1Char('!') + name;
                                     throw Exception(name);
                                 }
                                 actual << QLatin1Char('+') + name;
                             },
                             [&actual, name] { actual << QLatin1Char('-') + name; });
            }
            try {
                sequence.Start();
                // This line is reached only when Start did not throw, which only the -1 row
                // allows.
                QCOMPARE(failingStep, -1);
                QCOMPARE(sequence.StartedModules(), names);
            } catch (const Exception &e) {
                // The thrown message is the failing module's name. Modules started before it have
                // already been stopped, so the started list is empty.
                QCOMPARE(e.Message(), names.value(failingStep));
                QVERIFY(sequence.StartedModules().isEmpty());
            }
        } // the sequence stops what is still started
        QCOMPARE(actual, log);
    }

    void dialogBaseFormSwitchesTheApplicationToTheSkin()
    {
        // After start-up alone the skin is not yet on; creating the first form switches it on.
        SkinedFormStartup();
        QVERIFY(!RootLookAndFeel::SkinApplied());
        auto form = CreateForm<ProbeForm>();
        QVERIFY(!form->skinWhenCreated); // the creation step runs before the skin is switched on
        QVERIFY(RootLookAndFeel::SkinApplied());
        QVERIFY(!RootLookAndFeel::NativeStyle());
        QCOMPARE(RootLookAndFeel::SkinName(), QStringLiteral("Office2007Blue"));
        QCOMPARE(form->windowTitle(), QStringLiteral("probe"));
        QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form->font().pointSize(), 8);
        // The skinned window colour is kept so the check after shutdown can show that it changed.
        const QColor skinned = QApplication::palette().color(QPalette::Window);
        SkinedFormShutdown(); // freeing the controller takes the skin away
        QVERIFY(!RootLookAndFeel::SkinApplied());
        QVERIFY(QApplication::palette().color(QPalette::Window) != skinned);
    }
};

RZ_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
