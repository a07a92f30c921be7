#pragma once
// One till of a test's shop: the workstation program in a process of its own (the till driver),
// against the server that the test's settings name, driven by commands and watched through what it
// reports (see TillDriver.cpp). Several tills work on one server, each with its own data object and
// its own profile (settings, window placement), as on the machines of a shop.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testenv {

class TillProcess
{
public:
    // The till's server is the one on 127.0.0.1 at serverPort. reportFolder: where the till writes
    // its goods checks as PDF (empty: none).
    TillProcess(QString name, quint16 serverPort, QString reportFolder = {});
    ~TillProcess();
    TillProcess(const TillProcess &) = delete;
    TillProcess &operator=(const TillProcess &) = delete;

    // Starts the program, answers the seller dialog with the seller at that position (Down pressed
    // that many times, then a click on OK) and waits for the main window's start. False, with the reason in
    // failure(), when any of it does not happen in time.
    bool start(int sellerIndex = 0);

    // Sends a command and waits until it returned ("done"); false when it failed or did not return
    // in time. A command that opens a modal window returns only when that window closed: send it
    // with send() and answer the window first.
    bool run(const QString &command, int timeoutMs = 15000);
    // Sends a command without waiting for it; its number, for finish().
    int send(const QString &command);
    // Waits until the command of that number returned; false as run() fails.
    bool finish(int number, int timeoutMs = 15000);
    // The next report beginning with prefix not yet taken (earlier reports of other kinds stay for
    // later); nothing when none came in time.
    std::optional<QString> next(const QString &prefix, int timeoutMs = 15000);
    // The next modal window reported: "NAME TITLE|TEXT", or "none".
    std::optional<QString> nextModal(int timeoutMs = 15000) { return next(QStringLiteral("modal "), timeoutMs); }
    // The reports of a reading command ("rows", "footer"...), without their prefix.
    QStringList read(const QString &command, const QString &prefix);
    // Reports of this kind not taken yet (modal windows that came and went unanswered...).
    QStringList untaken(const QString &prefix) const;

    // Waits for the program's end; its exit code, or nothing when it still runs.
    std::optional<int> waitForExit(int timeoutMs = 15000);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void sendSignal(int signal);
    QString failure() const { return m_failure; }
    // Everything the till said, for a failing test's message.
    QString transcript() const;

private:
    bool readMore(int timeoutMs);

    QString m_name;
    QTemporaryDir m_home;
    QProcess m_process;
    QStringList m_reports;   // every "@ " line, in order
    QList<bool> m_taken;     // per report: taken by next()
    QByteArray m_partial;
    QString m_failure;
    int m_commands = 0;
};

}
