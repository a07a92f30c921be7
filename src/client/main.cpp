// The program's entry: the workstation, with its screenshot mode (RARAZADO_SCREENSHOT).

#include "Program.h"

#include "windows/Main.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    ProgramHooks hooks;
    hooks.applicationReady = answerDialogsForScreenshots;
    hooks.windowShown = [](TfrmMain &window) { armScreenshot(&window); };
    return RunProgram(argc, argv, hooks);
}
