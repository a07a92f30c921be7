// The program's entry: the modules start in a fixed order around the application object, the main
// window runs the message loop, and everything goes down in the reverse order.

#include "core/Mediator.h"
#include "core/SkinedForm.h"
#include "core/Startup.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/CrashReporter.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/skin/Skin.h"
#include "windows/Main.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Saves a picture of the widget and says so on standard output, with the widget's caption.
bool saveScreenshot(QWidget *widget, const QString &file)
{
    const bool saved = widget->grab().save(file, "PNG");
    std::printf("screenshot %s: %s [%s]\n", saved ? "saved" : "failed", qPrintable(file),
                qPrintable(widget->windowTitle()));
    std::fflush(stdout);
    return saved;
}

// RARAZADO_SCREENSHOT=FILE: save a picture of every dialog that start-up shows (FILE with the
// dialog's name added), accepting it, and of the main window once it is shown; then end.
void answerDialogsForScreenshots()
{
    const QString file = qEnvironmentVariable("RARAZADO_SCREENSHOT");
    if (file.isEmpty())
        return;
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [file] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        QString shot = file;
        shot.insert(shot.endsWith(QLatin1String(".png")) ? shot.size() - 4 : shot.size(),
                    QLatin1Char('-') + dialog->objectName());
        saveScreenshot(dialog, shot);
        dialog->accept();
    });
    poll->start(300);
}

// The picture is taken once the window's deferred start has run and the window has painted.
void armScreenshot(TfrmMain *window)
{
    const QString file = qEnvironmentVariable("RARAZADO_SCREENSHOT");
    if (file.isEmpty())
        return;
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, file, poll] {
        if (!window->Started() || QApplication::activeModalWidget())
            return;
        poll->stop();
        QTimer::singleShot(700, window, [window, file] { QCoreApplication::exit(saveScreenshot(window, file) ? 0 : 1); });
    });
    poll->start(100);
}

// Qt ends the process with exit() when its display goes away ("The X11 connection broke"): main's
// locals, the application object among them, are never destroyed then. The modules still shut down
// in their order, before the process's globals go; their shut-down then leaves Qt alone.
TStartupSequence *g_modules = nullptr;

void stopModulesAtExit()
{
    if (!g_modules)
        return;
    TApplication::SetExiting();
    g_modules->Stop();
}

// A start-up failure ends the program before any window of its own exists.
int reportStartupFailure(const std::exception &e)
{
    const auto *base = dynamic_cast<const Exception *>(&e);
    const QString message = base ? base->Message() : QString::fromUtf8(e.what());
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        ShowMessageBox(QMessageBox::Critical, QStringLiteral("rarazado"), message);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform: crash reporter first, then the application object that dialogs need.
    CrashReporter::Install();
    // A write to a peer that has gone (the X server when the display goes, the shop's server) must
    // fail as an error that the program handles, not end it with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TApplication app(argc, argv);
    EnsureFormFonts();
    answerDialogsForScreenshots();

    // The program's own modules, in start-up order; they stop in the reverse order.
    TStartupSequence modules;
    g_modules = &modules;
    std::atexit(stopModulesAtExit);
    modules.Add(QStringLiteral("Command"), CommandStartup);
    modules.Add(QStringLiteral("Mediator"), MediatorStartup, MediatorShutdown);
    modules.Add(QStringLiteral("SkinedForm"), SkinedFormStartup, SkinedFormShutdown);
    modules.Add(QStringLiteral("MidasData"), MidasDataStartup, MidasDataShutdown);
    try {
        modules.Start();
    } catch (const std::exception &e) {
        g_modules = nullptr;
        return reportStartupFailure(e);
    }

    TApplication::SetTitle(QStringLiteral("ZORVIK- Rarazado"));
    int result = 0;
    {
        // The main window is destroyed before any module shuts down.
        auto window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        armScreenshot(window.get());
        result = app.exec();
        frmMain = nullptr;
    }
    modules.Stop();
    g_modules = nullptr;
    return result;
}
