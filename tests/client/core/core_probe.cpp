// A small program for the start-up tests: what a renamed executable reads, and what the crash
// reporter writes when a process dies.
//   core_probe basename          prints the base name and the settings file it writes
//   core_probe segv FOLDER       dies of a fatal signal with reports going to FOLDER
//   core_probe throw FOLDER      dies of an uncaught exception

#include "core/Utilities.h"
#include "platform/CrashReporter.h"

#include <QCoreApplication>
#include <QSettings>
#include <csignal>
#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("basename")) {
        WriteSetting(QStringLiteral("Connect"), QStringLiteral("ServerName"), QStringLiteral("probe"));
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brovendal"), GetExeBaseName());
        std::printf("%s\n%s\n", qPrintable(GetExeBaseName()), qPrintable(settings.fileName()));
        return 0;
    }
    CrashReporter::Install();
    CrashReporter::SetOutputFolder(args.value(2));
    if (mode == QLatin1String("segv"))
        std::raise(SIGSEGV);
    if (mode == QLatin1String("throw"))
        throw std::runtime_error("probe failure");
    return 2;
}
