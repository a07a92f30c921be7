#pragma once
// The listener: every accepted connection gets a session thread with its own database connection, so
// one slow or broken client never holds up the others. The number of sessions is capped; a
// connection beyond the cap, or one the system gives no thread, is refused with an error reply and
// the server goes on.

#include "Clock.h"
#include "RequestBudget.h"
#include "WriteQueue.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace dalsrv {

inline constexpr int DefaultMaxClients = 100;

struct ServerContext
{
    QString databasePath;
    const ServerClock *clock = nullptr;
    const std::atomic<bool> *stopping = nullptr;
    std::chrono::milliseconds statementTimeout{0};
    WriteQueue *writers = nullptr; // every session's writes wait their turn here
    RequestBudget *budget = nullptr; // the memory of large requests of all sessions together
};

// Serves one connection until the client leaves, breaks the protocol beyond repair or the server
// stops. Whatever goes wrong ends that session only: it is written to the log.
void runSession(qintptr socketDescriptor, const ServerContext &context);

// A line on standard error, the server's log.
void logProblem(const QString &message);

class Server : public QObject
{
    Q_OBJECT
public:
    Server(const QString &databasePath, const ServerClock &clock, std::chrono::milliseconds statementTimeout,
           int maxClients, qint64 requestMemory = DefaultRequestMemoryMiB * 1024 * 1024, QObject *parent = nullptr);
    ~Server() override;

    // Listens with the longest queue of waiting connections the system allows.
    bool listenAll(const QHostAddress &address, quint16 port);
    QHostAddress serverAddress() const { return m_listener.serverAddress(); }
    quint16 serverPort() const { return m_listener.serverPort(); }
    QString errorString() const { return m_listener.errorString(); }
    // Stops accepting, interrupts running statements, lets every session end, and waits for them.
    void stop();

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void acceptWaiting();
    void restFromAccepting(int error);
    void serve(qintptr socketDescriptor);
    void reapFinished();

    std::atomic<bool> m_stopping{false};
    WriteQueue m_writers;
    RequestBudget m_budget;
    ServerContext m_context;
    int m_maxClients;
    QTcpServer m_listener; // makes the listening socket; the server accepts on it itself
    std::unique_ptr<QSocketNotifier> m_waiting;
    QTimer m_rest;
    bool m_acceptFailing = false;
    std::vector<Worker> m_workers;
};

}
