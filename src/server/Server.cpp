#include "Server.h"

#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QFile>
#include <QTimer>

#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace dalsrv {

namespace {

// How long the listener rests after an accept failed for want of resources (descriptors, memory).
constexpr int AcceptRetryMs = 200;

// The longest accept queue the system allows: a burst of tills connecting at once waits there
// instead of being turned away.
int listenBacklog()
{
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = file.readAll().trimmed().toInt(&ok);
        if (ok && value > 0)
            return value;
    }
    return SOMAXCONN;
}

// Tells a client the server will not serve it, and closes its connection. The reply is small and the
// connection new, so the send does not block.
void refuse(qintptr descriptor, const QString &why)
{
    const int fd = int(descriptor);
    try {
        const QByteArray frame = protocol::encodeFrame(
            protocol::errorReply(QVariant(), QLatin1String(protocol::errorclass::Busy), why));
        [[maybe_unused]] const ssize_t sent = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    } catch (...) { // out of memory: the client sees the connection close
    }
    ::shutdown(fd, SHUT_WR);
    char drain[512]; // what the client sent already; unread input would make the close a reset
    while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

}

void logProblem(const QString &message)
{
    std::fprintf(stderr, "dalsrv: %s\n", message.toLocal8Bit().constData());
}

Server::Server(const QString &databasePath, const ServerClock &clock, std::chrono::milliseconds statementTimeout,
               int maxClients, qint64 requestMemory, QObject *parent)
    : QTcpServer(parent), m_budget(requestMemory), m_maxClients(maxClients)
{
    m_context.databasePath = databasePath;
    m_context.clock = &clock;
    m_context.stopping = &m_stopping;
    m_context.statementTimeout = statementTimeout;
    m_context.writers = &m_writers;
    m_context.budget = &m_budget;
    connect(this, &QTcpServer::acceptError, this, &Server::onAcceptError);
}

Server::~Server()
{
    stop();
}

bool Server::listenAll(const QHostAddress &address, quint16 port)
{
    setListenBacklogSize(listenBacklog());
    return listen(address, port);
}

void Server::incomingConnection(qintptr socketDescriptor)
{
    if (m_acceptFailing) {
        m_acceptFailing = false;
        logProblem(QStringLiteral("accepting connections again"));
    }
    reapFinished();
    if (int(m_workers.size()) >= m_maxClients) {
        refuse(socketDescriptor, QStringLiteral("the server serves %1 clients already, as many as it takes").arg(m_maxClients));
        return;
    }
    try {
        m_workers.reserve(m_workers.size() + 1); // keeping the thread cannot fail once it runs
        auto finished = std::make_shared<std::atomic<bool>>(false);
        const ServerContext context = m_context;
        m_workers.push_back({std::thread([socketDescriptor, context, finished] {
                                 runSession(socketDescriptor, context);
                                 *finished = true;
                             }),
                             finished});
    } catch (const std::exception &e) { // no thread (system limits), no memory
        logProblem(QStringLiteral("cannot serve a new connection: %1").arg(QString::fromLocal8Bit(e.what())));
        refuse(socketDescriptor, QStringLiteral("the server cannot take another client now"));
    }
}

// QTcpServer stops listening after an accept fails for any reason but a passing one (too many open
// descriptors, a client gone before it was accepted). Listening resumes: at once when the failure
// was the client's, after a rest otherwise, so that the listener does not spin while, say, no
// descriptor is free.
void Server::onAcceptError(QAbstractSocket::SocketError error)
{
    if (!m_acceptFailing) {
        m_acceptFailing = true;
        logProblem(QStringLiteral("cannot accept a connection: %1").arg(errorString()));
    }
    const int rest = error == QAbstractSocket::NetworkError ? 0 : AcceptRetryMs;
    QTimer::singleShot(rest, this, [this] {
        if (!m_stopping)
            resumeAccepting();
    });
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
