#pragma once
// The application object. An exception that leaves an event handler does not end the program: it is
// recorded by the crash reporter and its message is shown, as the class library's application does.

#include <QApplication>

class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The title the program gives itself ("ZORVIK- Rarazado"); captions of boxes use it.
    static void SetTitle(const QString &title);
    static QString Title();

    // A quit request: the message loop ends when it processes the request, so start-up goes on and
    // a loop that is not running yet ends as soon as it starts.
    static void Terminate();
    static bool Terminated();
};

// Records and shows an exception that nothing else handled (also used by the start-up code).
void HandleException(const std::exception &e);
