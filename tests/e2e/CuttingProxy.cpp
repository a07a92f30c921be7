/*
 * Implements the proxy: a Worker object is moved onto the proxy's own QThread and does all socket
 * work there. The test thread touches only arm(), which hands the marker, moment and cut over
 * under a mutex, and the atomic cut flag. Each accepted till socket gets its own server socket.
 * Till bytes are split into length-prefixed frames before being forwarded, and each frame is
 * checked against the armed marker.
 */
#include "CuttingProxy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>
#include <utility>

namespace testenv {

class CuttingProxy::Worker : public QObject
{
public:
    Worker(quint16 serverPort, std::atomic<bool> &cutDone) : m_serverPort(serverPort), m_cutDone(cutDone) {}

    quint16 listen()
    {
        m_listener = new QTcpServer(this);
        // Port 0 lets the system choose a free loopback port, which port() then reports.
        m_listener->listen(QHostAddress::LocalHost, 0);
        connect(m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *till = m_listener->nextPendingConnection())
                pass(till);
        });
        return m_listener->serverPort();
    }

    void arm(const QByteArray &marker, When when, std::function<void()> cut)
    {
        std::lock_guard lock(m_mutex);
        m_marker = marker;
        m_when = when;
        m_cut = std::move(cut);
    }

private:
    // One till's connection and its own to the server.
    void pass(QTcpSocket *till)
    {
        // The server socket is a child of the till socket, so it is deleted along with it. The
        // heap buffer of unfinished frame bytes is freed when the till socket is destroyed.
        auto *server = new QTcpSocket(till);
        auto *pending = new QByteArray; // the till's bytes not yet passed on: an unfinished frame
        connect(till, &QObject::destroyed, [pending] { delete pending; });
        const QPointer<QTcpSocket> tillRef(till);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        // drop may run from either socket's signals after the till socket is already gone. The
        // QPointer keeps it from touching a deleted object.
        const auto drop = [tillRef, server] {
            server->abort();
            if (tillRef) {
                tillRef->abort();
                tillRef->deleteLater();
            }
        };
        // Shared between the two readyRead handlers: the till side stores the cut here, and the
        // server side runs it on the next answer. That answer is discarded instead of being passed
        // to the till.
        auto answerLost = std::make_shared<std::function<void()>>(); // the cut to run in place of the next answer
        connect(server, &QTcpSocket::readyRead, till, [till, server, answerLost, drop] {
            if (*answerLost) {
                server->readAll();
                std::exchange(*answerLost, nullptr)();
                drop();
                return;
            }
            till->write(server->readAll());
        });
        connect(server, &QTcpSocket::disconnected, till, drop);
        connect(server, &QTcpSocket::errorOccurred, till, drop);
        connect(till, &QTcpSocket::disconnected, till, drop);
        connect(till, &QTcpSocket::readyRead, till, [this, till, server, pending, drop, answerLost] {
            pending->append(till->readAll());
            // Whole frames only: a 4-byte length, then the body.
            while (pending->size() >= 4) {
                // The prefix is big-endian and does not count itself. A header of 16 means a
                // 20-byte frame. Incomplete frames stay in pending until more bytes arrive.
                const qsizetype length = 4 + qsizetype(qFromBigEndian<quint32>(pending->constData()));
                if (pending->size() < length)
                    return;
                const QByteArray frame = pending->left(length);
                pending->remove(0, length);
                auto [cut, when] = takeCut(frame);
                if (cut && when == When::BeforeTheRequest) {
                    cut();
                    drop();
                    return;
                }
                send(server, frame);
                if (cut && when == When::InsteadOfTheAnswer) {
                    *answerLost = std::move(cut);
                    return;
                }
                if (cut) {
                    // For AfterTheRequest the frame is pushed out, waiting up to a second, so the
                    // server has the request before the cut runs.
                    server->flush();
                    server->waitForBytesWritten(1000);
                    cut();
                    drop();
                    return;
                }
            }
        });
    }

    // The server's socket may still be connecting: what comes meanwhile waits for it.
    static void send(QTcpSocket *server, const QByteArray &frame)
    {
        if (server->state() != QAbstractSocket::ConnectedState)
            server->waitForConnected(5000);
        server->write(frame);
    }

    std::pair<std::function<void()>, When> takeCut(const QByteArray &frame)
    {
        std::lock_guard lock(m_mutex);
        if (!m_cut || m_marker.isEmpty() || !frame.contains(m_marker))
            return {nullptr, m_when};
        // The cut is taken out as it fires, so it fires at most once. An empty marker never
        // matches.
        m_cutDone = true;
        return {std::exchange(m_cut, nullptr), m_when};
    }

    quint16 m_serverPort;
    std::atomic<bool> &m_cutDone;
    QTcpServer *m_listener = nullptr;
    std::mutex m_mutex;
    QByteArray m_marker;
    When m_when = When::BeforeTheRequest;
    std::function<void()> m_cut;
};

CuttingProxy::CuttingProxy(quint16 serverPort)
{
    m_worker = new Worker(serverPort, m_cutDone);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocking here means listen() has finished in the worker thread and m_port is set before the
    // constructor returns.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

CuttingProxy::~CuttingProxy()
{
    m_thread.quit();
    // The finished signal deletes the worker later, inside its own thread, along with its sockets.
    m_thread.wait(5000);
}

void CuttingProxy::arm(const QByteArray &marker, When when, std::function<void()> cut)
{
    m_worker->arm(marker, when, std::move(cut));
}

}
