#include "Application.h"

#include "CrashReporter.h"
#include "Exception.h"
#include "MessageBoxes.h"

#include <QLibraryInfo>
#include <QScopedValueRollback>
#include <QTranslator>
#include <utility>

namespace {
QString g_title;
bool g_terminated = false;
bool g_inMainLoop = false;
bool g_quitPosted = false;
bool g_exiting = false;

// QCoreApplication::quit would first send every window a close event (and so run the main window's
// close query); exit ends the loops and leaves the windows alone. Posted once, and ignored once the
// main loop is over, so that no request can end a loop that runs after it.
void postQuit()
{
    if (std::exchange(g_quitPosted, true))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            g_quitPosted = false;
            if (g_inMainLoop)
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Qt's own texts (a text field's menu, the print dialogs, the reasons Qt gives for a failure)
    // in the language of the program's own texts, whatever the system's locale. Without the
    // translation file they stay English, and nothing else changes.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    }
    return false;
}

void TApplication::SetTitle(const QString &title) { g_title = title; }
QString TApplication::Title() { return g_title; }

int TApplication::exec()
{
    const QScopedValueRollback inMainLoop(g_inMainLoop, true);
    if (g_terminated)
        postQuit();
    return QApplication::exec();
}

void TApplication::Terminate()
{
    g_terminated = true;
    // Before the main loop runs, a posted quit would end whichever modal loop of start-up took it.
    if (g_inMainLoop)
        postQuit();
}

bool TApplication::Terminated() { return g_terminated; }

void TApplication::SetExiting() { g_exiting = true; }
bool TApplication::Exiting() { return g_exiting; }

void HandleException(const std::exception &e)
{
    const auto *base = dynamic_cast<const Exception *>(&e);
    const QString message = base ? base->Message() : QString::fromUtf8(e.what());
    const QString className = base ? QString::fromLatin1(base->ClassName()) : QStringLiteral("std::exception");
    CrashReporter::WriteReport(QStringLiteral("exception in an event handler"),
                               className + QStringLiteral(": ") + message);
    ShowMessageBox(QMessageBox::Critical, TApplication::Title(), message);
}
