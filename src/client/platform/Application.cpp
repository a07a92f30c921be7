#include "Application.h"

#include "CrashReporter.h"
#include "Exception.h"
#include "MessageBoxes.h"

namespace {
QString g_title;
bool g_terminated = false;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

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

void TApplication::Terminate()
{
    g_terminated = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TApplication::Terminated() { return g_terminated; }

void HandleException(const std::exception &e)
{
    const auto *base = dynamic_cast<const Exception *>(&e);
    const QString message = base ? base->Message() : QString::fromUtf8(e.what());
    const QString className = base ? QString::fromLatin1(base->ClassName()) : QStringLiteral("std::exception");
    CrashReporter::WriteReport(QStringLiteral("exception in an event handler"),
                               className + QStringLiteral(": ") + message);
    ShowMessageBox(QMessageBox::Critical, TApplication::Title(), message);
}
