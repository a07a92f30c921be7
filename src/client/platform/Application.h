#pragma once
// The application object. An exception that leaves an event handler does not end the program: it is
// recorded by the crash reporter and its message is shown, as the class library's application does.
// Qt's own texts are Russian, as the program's are (Qt's translation, "qtbase_ru").

#include <QApplication>

class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The title the program gives itself ("ZORVIK- Rarazado"); captions of boxes use it.
    static void SetTitle(const QString &title);
    static QString Title();

    // Runs the application's message loop (hides QApplication::exec, so that the loop sees a quit
    // request made before it started).
    static int exec();

    // A quit request: the message loop ends when it processes the request, without asking any
    // window to close. Made before the loop runs (during start-up, also inside a modal dialog's own
    // loop) it ends nothing yet: start-up goes on and the loop ends as soon as it starts. Made while
    // the loop runs, it also ends the modal loops open at that moment.
    static void Terminate();
    static bool Terminated();

    // The process ends through exit() (Qt ends it so when its display goes away): the application
    // object is never destroyed then, and Qt's own globals go with the process, so shut-down work
    // from here on leaves Qt alone.
    static void SetExiting();
    static bool Exiting();
};

// Records and shows an exception that nothing else handled (also used by the start-up code).
void HandleException(const std::exception &e);
