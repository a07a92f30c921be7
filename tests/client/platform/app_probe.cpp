// A small program for the quit-request tests: the request has to be seen by the application's own
// message loop, which runs once per process.
//   app_probe startup          the request is made inside a modal dialog before the main loop runs
//   app_probe running          the request is made while the main loop runs
//   app_probe running-dialog   the request is made inside a modal dialog while the main loop runs
// It prints "key: value" lines: what each loop returned, whether the window is still shown, and
// which windows were asked to close ("asked").

#include "platform/Application.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

QStringList g_asked;

void report(const char *key, const QString &value)
{
    std::printf("%s: %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

// Records that it was asked to close, as the main window's close query would run.
template <class Base>
class Recording : public Base
{
public:
    explicit Recording(const QString &name) { this->setObjectName(name); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        g_asked << this->objectName();
        Base::closeEvent(event);
    }
};

// A modal dialog that makes the request after 20 ms and is accepted after 150 ms, unless
// something ends its loop first.
int dialogMakingTheRequest(QWidget *parent)
{
    Recording<QDialog> dialog(QStringLiteral("dialog"));
    dialog.setParent(parent, Qt::Dialog);
    QTimer::singleShot(20, &dialog, [] { TApplication::Terminate(); });
    QTimer::singleShot(150, &dialog, &QDialog::accept);
    return dialog.exec();
}

// A later modal loop of start-up (a message box, the next dialog), ended by its own answer.
int laterLoop()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    if (mode == QLatin1String("startup")) {
        report("dialog", QString::number(dialogMakingTheRequest(nullptr)));
        report("later loop", QString::number(laterLoop()));
    }

    Recording<QWidget> window(QStringLiteral("window"));
    window.resize(300, 200);
    window.show();
    if (mode == QLatin1String("running"))
        QTimer::singleShot(50, &window, [] { TApplication::Terminate(); });
    if (mode == QLatin1String("running-dialog"))
        QTimer::singleShot(50, &window, [&window] {
            report("dialog", QString::number(dialogMakingTheRequest(&window)));
        });
    // Only a loop that the request failed to end gets here.
    QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(3); });

    report("loop", QString::number(TApplication::exec()));
    report("visible", window.isVisible() ? QStringLiteral("yes") : QStringLiteral("no"));
    report("terminated", TApplication::Terminated() ? QStringLiteral("yes") : QStringLiteral("no"));
    report("asked", g_asked.join(QLatin1Char(',')));
    return 0;
}
