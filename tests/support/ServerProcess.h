#pragma once
// A real dalsrv process on 127.0.0.1 with a free port, and a raw protocol client for tests that speak
// frames directly.

#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QByteArray>
#include <QCborMap>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QVariantMap>

#include <initializer_list>
#include <optional>
#include <utility>

namespace testenv {

// Makes a process that `process` starts die with the test: the system kills it when the thread that
// started it ends, however the test ends (a crash, SIGKILL, an abort). Start it from the main thread.
void DieWithParent(QProcess &process);

// A value (in kB) of a process from /proc/<pid>/status, such as "VmRSS:" or "VmHWM:"; -1 when not read.
qint64 ProcessStatusKb(qint64 pid, const char *key);

class ServerProcess
{
public:
    // extraArgs go after --db, e.g. {"--demo"} or {"--now", "2026-03-05T10:00:00"}.
    explicit ServerProcess(QString databasePath, QStringList extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts and waits (at most 15 s) for the "listening on" line. Port 0 picks a free one.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString listeningLine() const { return m_line; }
    // SIGTERM, then waits; true when it ended with exit code 0.
    bool stop();
    void kill();   // SIGKILL
    void pause();  // SIGSTOP
    void resume(); // SIGCONT
    qint64 pid() const { return m_process.processId(); }
    QString errorOutput();

private:
    QString m_databasePath;
    QStringList m_extraArgs;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_line;
};

// The values of a record of an apply's delta, by field name: recordValues({{"idsl", 40}, {"done", true}}).
QVariantMap recordValues(std::initializer_list<std::pair<const char *, QVariant>> fields);

class RawClient
{
public:
    bool connectTo(quint16 port);
    bool hello(); // the hello of our program id, answered ok
    void sendFrame(const QCborMap &message);
    void sendBytes(const QByteArray &bytes);
    // The next reply frame, or nothing when none came within the time or the connection ended.
    std::optional<QCborMap> readReply(int timeoutMs = 15000);
    // The next reply read as one of the operation `op`; the rows of an open gathered from all its
    // parts (an error in place of a part is the reply). An empty reply when none came in time.
    protocol::Reply readWholeReply(const QString &op, int timeoutMs = 15000);
    // A request answered and read as a reply of its operation, as readWholeReply reads it.
    protocol::Reply call(const QCborMap &request, const QString &op);
    // True when the server closed the connection within the time.
    bool closedByPeer(int timeoutMs = 5000);
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    protocol::FrameDecoder m_decoder; // holds what came after the last reply read
};

}
