#include "Server.h"

namespace dalsrv {

Server::Server(const QString &databasePath, const ServerClock &clock, QObject *parent) : QTcpServer(parent)
{
    m_context.databasePath = databasePath;
    m_context.clock = &clock;
    m_context.stopping = &m_stopping;
}

Server::~Server()
{
    stop();
}

void Server::incomingConnection(qintptr socketDescriptor)
{
    reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const ServerContext context = m_context;
    m_workers.push_back({std::thread([socketDescriptor, context, finished] {
                             runSession(socketDescriptor, context);
                             *finished = true;
                         }),
                         finished});
}

void Server::reapFinished()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (*it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::stop()
{
    m_stopping = true;
    close();
    for (Worker &w : m_workers)
        w.thread.join();
    m_workers.clear();
}

}
