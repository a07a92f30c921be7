#include "Server.h"

#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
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
    : QObject(parent), m_budget(requestMemory), m_maxClients(maxClients)
{
    m_context.databasePath = databasePath;
    m_context.clock = &clock;
    m_context.stopping = &m_stopping;
    m_context.statementTimeout = statementTimeout;
    m_context.writers = &m_writers;
    m_context.budget = &m_budget;
    m_rest.setSingleShot(true);
    m_rest.setInterval(AcceptRetryMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_waiting && !m_stopping)
            m_waiting->setEnabled(true);
    });
}

Server::~Server()
{
    stop();
}

// QTcpServer makes the socket (address, both IP versions, reuse, backlog), but its own accepting
// stays paused: once one of its accepts has found the queue empty, it takes every later failure for
// a passing one (its socket engine keeps the first error it was given), so an accept that fails for
// want of descriptors is neither reported nor rested from, and the listener spins on the connection
// that waits. The server accepts by itself instead.
bool Server::listenAll(const QHostAddress &address, quint16 port)
{
    m_listener.setListenBacklogSize(listenBacklog());
    if (!m_listener.listen(address, port))
        return false;
    m_listener.pauseAccepting();
    const int listening = int(m_listener.socketDescriptor());
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK); // accepting ends on an empty queue
    m_waiting = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
    connect(m_waiting.get(), &QSocketNotifier::activated, this, &Server::acceptWaiting);
    return true;
}

void Server::acceptWaiting()
{
    const int listening = int(m_listener.socketDescriptor());
    for (;;) {
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            serve(descriptor);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return; // no one else waits
        case EINTR:
        case ECONNABORTED: // a client gone before it was accepted
        // the network errors of a new connection, which Linux hands to accept
        case EPROTO:
        case ENOPROTOOPT:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENONET:
            continue;
        default: // EMFILE, ENFILE, ENOBUFS, ENOMEM: the resources of a connection; anything else
            restFromAccepting(errno);
            return;
        }
    }
}

// The connection goes on waiting in the queue and the socket stays readable: trying again at once
// would spin. The listener rests and tries again, until the resources are back.
void Server::restFromAccepting(int error)
{
    if (!m_acceptFailing) {
        m_acceptFailing = true;
        logProblem(QStringLiteral("cannot accept a connection: %1").arg(qt_error_string(error)));
    }
    m_waiting->setEnabled(false);
    m_rest.start();
}

void Server::serve(qintptr socketDescriptor)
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
    m_rest.stop();
    m_waiting.reset(); // before the socket it watches closes
    m_listener.close();
    for (Worker &w : m_workers)
        w.thread.join();
    m_workers.clear();
}

}
