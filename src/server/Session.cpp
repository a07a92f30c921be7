// One connection: the hello, then requests answered one at a time until the client leaves.

#include "Database.h"
#include "RequestHandler.h"
#include "Server.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <sys/socket.h>

#include <optional>

namespace dalsrv {

using namespace protocol;

namespace {

constexpr int PollMs = 100;         // how often an idle session looks at the stop flag
constexpr int WriteTimeoutMs = 30000;
constexpr int LingerMs = 2000;      // how long a refused client may take to hang up

class Session
{
public:
    Session(qintptr descriptor, const ServerContext &context) : m_context(context)
    {
        m_socket.setSocketDescriptor(descriptor);
        // Replies go out at once, not held back for more data.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    void run()
    {
        while (!m_context.stopping->load()) {
            if (!serveBufferedFrames()) {
                closeGracefully();
                return;
            }
            // The socket may already hold more than one read took: wait only when it holds nothing.
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(PollMs)) {
                if (m_socket.state() != QAbstractSocket::ConnectedState)
                    return;
                continue;
            }
            if (readFrameBytes(m_socket, m_decoder) < 0)
                return;
        }
    }

private:
    // Answers every complete frame in the buffer. False when the connection is to end.
    bool serveBufferedFrames()
    {
        for (;;) {
            std::optional<QCborMap> message;
            try {
                message = m_decoder.next();
            } catch (const FrameError &e) {
                send(errorReply(QVariant(), QLatin1String(errorclass::Protocol), e.message()));
                if (e.streamLost() || !m_greeted)
                    return false;
                continue;
            }
            if (!message)
                return true;
            if (!serve(*message))
                return false;
        }
    }

    bool serve(const QCborMap &message)
    {
        Request request;
        try {
            request = readRequest(message);
        } catch (const ProtocolError &e) {
            const QCborValue id = message.value(QStringLiteral("id"));
            send(errorReply(id.isInteger() ? QVariant(id.toInteger()) : QVariant(),
                            QLatin1String(errorclass::Protocol), e.message()));
            return m_greeted;
        }
        if (!m_greeted)
            return hello(request);
        if (request.op == QLatin1String(op::Hello)) {
            send(errorReply(QVariant(), QLatin1String(errorclass::Protocol), QStringLiteral("hello was already made")));
            return true;
        }
        sendFrame(m_handler->handle(request));
        return true;
    }

    bool hello(const Request &request)
    {
        if (request.op != QLatin1String(op::Hello)) {
            send(errorReply(QVariant(request.id), QLatin1String(errorclass::Protocol),
                            QStringLiteral("the first request must be hello, not \"%1\"").arg(request.op)));
            return false;
        }
        if (request.server != QLatin1String(ServerProgramId) || request.version != ProtocolVersion) {
            send(errorReply(QVariant(), QLatin1String(errorclass::WrongServer),
                            QStringLiteral("this is %1 version %2, not %3 version %4")
                                .arg(QLatin1String(ServerProgramId)).arg(ProtocolVersion)
                                .arg(request.server).arg(request.version)));
            return false;
        }
        try {
            m_db.emplace(m_context.databasePath, *m_context.clock);
        } catch (const DatabaseError &e) {
            send(errorReply(QVariant(), QLatin1String(errorclass::Execution), e.message()));
            return false;
        }
        m_handler.emplace(*m_db);
        m_greeted = true;
        send(helloReply());
        return true;
    }

    void send(const QCborMap &reply) { sendFrame(encodeFrame(reply)); } // small replies only

    void sendFrame(const QByteArray &frame)
    {
        m_socket.write(frame);
        m_socket.flush(); // most replies fit the socket's buffer: no need to poll before writing
        while (m_socket.bytesToWrite() > 0 && m_socket.state() == QAbstractSocket::ConnectedState)
            if (!m_socket.waitForBytesWritten(WriteTimeoutMs))
                break;
    }

    // Ends the connection so the client still reads the last reply: a close with unread input would
    // reset the connection and could drop the reply on the client's side.
    void closeGracefully()
    {
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
        QDeadlineTimer deadline(LingerMs);
        while (!deadline.hasExpired() && m_socket.state() == QAbstractSocket::ConnectedState) {
            if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                m_socket.readAll();
        }
    }

    const ServerContext &m_context;
    QTcpSocket m_socket;
    FrameDecoder m_decoder;
    bool m_greeted = false;
    std::optional<Database> m_db;
    std::optional<RequestHandler> m_handler;
};

}

void runSession(qintptr socketDescriptor, const ServerContext &context)
{
    Session session(socketDescriptor, context);
    session.run();
}

}
