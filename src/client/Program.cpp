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
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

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
