#include "Program.h"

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

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP (a session or service manager, a terminal, `kill`) end the program as a
// close does, the typed rows saved first; the signal only wakes the message loop, which does the work.
int g_endSignalPipe[2] = {-1, -1};

void onEndSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_endSignalPipe[1], &byte, 1);
}

// Nobody may be at the till when the system ends the program: what it would tell or ask goes to its
// standard error, a question is answered No, and the program ends all the same.
void endOnSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(g_endSignalPipe[0], &byte, 1);
    if (!frmMain) { // still starting: nothing typed yet, and start-up may wait for the seller
        std::signal(byte, SIG_DFL);
        std::raise(byte);
        return;
    }
    std::fprintf(stderr, "rarazado: ending on signal %d\n", int(byte));
    if (frmMain->isVisible()) {
        const MessageBoxHandler previous = SetMessageBoxHandler([](const MessageBoxRequest &box) {
            std::fprintf(stderr, "rarazado: %s: %s\n", qPrintable(box.caption),
                         qPrintable(QString(box.text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            return box.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
        });
        frmMain->SaveRowsBeforeEnd(false);
        SetMessageBoxHandler(previous);
    }
    TApplication::Terminate();
}

void installEndSignals(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endSignalPipe) != 0)
        return; // the signals keep their default: the program ends at once
    auto *notifier = new QSocketNotifier(g_endSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, endOnSignal);
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Qt ends the process with exit() when its display goes away ("The X11 connection broke"): the
// program's locals, the application object among them, are never destroyed then. The modules still
// shut down in their order, before the process's globals go; their shut-down then leaves Qt alone.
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

int RunProgram(int argc, char **argv, const ProgramHooks &hooks)
{
    // The platform: crash reporter first, then the application object that dialogs need.
    CrashReporter::Install();
    // A write to a peer that has gone (the X server when the display goes, the shop's server) must
    // fail as an error that the program handles, not end it with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TApplication app(argc, argv);
    installEndSignals(&app);
    EnsureFormFonts();
    if (hooks.applicationReady)
        hooks.applicationReady();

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
        if (hooks.windowShown)
            hooks.windowShown(*window);
        result = app.exec();
        frmMain = nullptr;
    }
    modules.Stop();
    g_modules = nullptr;
    return result;
}
