#pragma once
// The listener: every accepted connection gets a session thread with its own database connection, so
// one slow or broken client never holds up the others.

#include "Clock.h"

#include <QTcpServer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace dalsrv {

struct ServerContext
{
    QString databasePath;
    const ServerClock *clock = nullptr;
    const std::atomic<bool> *stopping = nullptr;
};

// Serves one connection until the client leaves, breaks the protocol beyond repair or the server stops.
void runSession(qintptr socketDescriptor, const ServerContext &context);

class Server : public QTcpServer
{
    Q_OBJECT
public:
    Server(const QString &databasePath, const ServerClock &clock, QObject *parent = nullptr);
    ~Server() override;

    // Stops accepting, lets every session finish the request it is running, and waits for them.
    void stop();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reapFinished();

    std::atomic<bool> m_stopping{false};
    ServerContext m_context;
    std::vector<Worker> m_workers;
};

}
