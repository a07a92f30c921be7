// One connection: the hello, then requests answered one at a time until the client leaves.

#include "Database.h"
#include "RequestHandler.h"
#include "Server.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dalsrv {

using namespace protocol;

namespace {

constexpr int PollMs = 100;           // how often an idle session looks at the stop flag
constexpr int WriteTimeoutMs = 30000; // how long a reply may make no progress
constexpr int LingerMs = 2000;        // how long a refused client may take to hang up
constexpr int HelloTimeoutMs = 5000;  // how long a new connection may take to say hello
// Before its hello a client has said nothing to be trusted with a large buffer; a hello is small.
constexpr quint32 HelloFrameLimit = 64 * 1024;
// Of a request refused unread, the bytes kept to answer it under its id.
constexpr qsizetype RefusedBytesKept = 256;
// A client that sent its request within QuickClient of the reply before it works through a run of
// requests (a payment, a benchmark): after each reply its session looks for the next one for
// RequestSpin before it blocks, so that its processor stays awake for it.
constexpr std::chrono::microseconds QuickClient{200};
constexpr std::chrono::microseconds RequestSpin{50};

// What a read of the socket brought.
enum class Received { Bytes, Nothing, Closed };

class Session
{
public:
    // The session thread is the socket's only user, so it reads and writes with blocking calls
    // on the descriptor: a request costs one recv() and one send(), with no poll in between. A
    // receive timeout wakes an idle session to look at the stop flag; a send timeout notices a
    // client that stops reading.
    Session(qintptr descriptor, const ServerContext &context) : m_context(context), m_fd(int(descriptor))
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // replies go out at once
        const timeval poll = {0, PollMs * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &poll, sizeof poll);
        m_decoder.setLimit(HelloFrameLimit);
    }
    ~Session() { ::close(m_fd); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void run()
    {
        const QDeadlineTimer helloDeadline(HelloTimeoutMs);
        while (!stopping()) {
            if (!serveBufferedFrames()) {
                if (!m_broken)
                    closeGracefully();
                return;
            }
            if (!m_greeted && helloDeadline.hasExpired()) {
                send(errorReply(QVariant(), QLatin1String(errorclass::Protocol),
                                QStringLiteral("no hello within %1 s").arg(HelloTimeoutMs / 1000)));
                closeGracefully();
                return;
            }
            if (receive() == Received::Closed)
                return;
        }
    }

private:
    bool stopping() const { return m_context.stopping->load(); }

    // Answers every complete frame in the buffer. False when the connection is to end: the client
    // broke the protocol beyond repair, a reply could not be written, or the server is stopping.
    // Nothing more runs for a client whose reply could not be written.
    bool serveBufferedFrames()
    {
        for (;;) {
            if (m_broken || stopping())
                return false;
            admitNextFrame();
            std::optional<Request> request;
            std::optional<QCborMap> message;
            try {
                const std::optional<QByteArray> body = m_decoder.nextBody();
                if (!body)
                    return true;
                if (m_refusal) {
                    refuse(*body);
                    continue;
                }
                // The common requests are read straight from the bytes, an apply's records left
                // there; the rest, and every malformed frame, as a tree. The frame itself goes once
                // it is read.
                request = readSimpleRequest(*body);
                if (!request && !admitWork(RequestForm::Tree, std::nullopt, *body))
                    continue;
                if (!request)
                    message = decodeFrameBody(*body);
            } catch (const FrameError &e) {
                m_share.reset();
                send(errorReply(QVariant(), QLatin1String(errorclass::Protocol),
                                m_greeted ? e.message() : e.message() + QStringLiteral(" before hello")));
                if (e.streamLost() || !m_greeted)
                    return false;
                continue;
            }
            if (request && !admitWork(formOf(*request), request->id, {}))
                continue;
            const bool goOn = request ? serve(*request) : serve(*message);
            m_share.reset(); // answered: its memory is the server's again
            if (!goOn)
                return false;
        }
    }

    // A large request takes its share of the server's memory for requests as soon as its length is
    // known, before its bytes fill a buffer; one that would pass that bound is not kept (only its
    // first bytes, to answer it under its id), and is refused once it has passed.
    void admitNextFrame()
    {
        if (!m_greeted || !m_context.budget || m_share || m_refusal || m_decoder.dropping())
            return;
        const qint64 length = m_decoder.pendingLength();
        if (length <= UncountedRequestBytes || length > qint64(MaxFrameSize)) // past the frame limit: refused as such
            return;
        RequestBudget &budget = *m_context.budget;
        if (budget.take(length)) {
            m_share.emplace(budget, length);
            m_decoder.reserveFrame();
            return;
        }
        m_refusal = budgetRefusal(length, length);
        m_decoder.dropFrame(RefusedBytesKept);
    }

    // Once a large request is read, its share grows to what answering it holds; when the budget
    // does not have that, it is refused now, before the work.
    bool admitWork(RequestForm form, std::optional<qint64> id, const QByteArray &body)
    {
        if (!m_share)
            return true;
        const qint64 frame = m_share->bytes();
        const qint64 needed = workingMemory(form, frame);
        if (m_share->growTo(needed))
            return true;
        m_share.reset();
        if (!id)
            id = peekRequestId(body);
        send(errorReply(id ? QVariant(*id) : QVariant(), QLatin1String(errorclass::Busy), budgetRefusal(frame, needed)));
        return false;
    }

    static RequestForm formOf(const Request &request)
    {
        if (request.op == QLatin1String(op::Apply))
            return RequestForm::Apply;
        if (request.op == QLatin1String(op::Request))
            return RequestForm::DataRequest;
        return RequestForm::Statement;
    }

    QString budgetRefusal(qint64 frame, qint64 needed) const
    {
        const RequestBudget &budget = *m_context.budget;
        const QString bound = QStringLiteral("the server's memory for requests in flight, %1 MiB (--request-memory)")
                                  .arg(budget.limit() / (1024 * 1024));
        const QString what = needed == frame ? QStringLiteral("the request of %1 bytes was refused").arg(frame)
                                             : QStringLiteral("the request of %1 bytes was refused: answering it takes "
                                                              "about %2 MiB").arg(frame).arg(needed / (1024 * 1024));
        if (needed > budget.limit())
            return QStringLiteral("%1, more than %2").arg(what, bound);
        return QStringLiteral("%1: %2 is taken by other requests now; try again later").arg(what, bound);
    }

    void refuse(const QByteArray &bodyStart)
    {
        const std::optional<qint64> id = peekRequestId(bodyStart);
        send(errorReply(id ? QVariant(*id) : QVariant(), QLatin1String(errorclass::Busy), *m_refusal));
        m_refusal.reset();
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
        return serve(request);
    }

    bool serve(const Request &request)
    {
        if (!m_greeted)
            return hello(request);
        if (request.op == QLatin1String(op::Hello)) {
            send(errorReply(QVariant(), QLatin1String(errorclass::Protocol), QStringLiteral("hello was already made")));
            return true;
        }
        sendFrame(m_handler->handle(request, [this](const QByteArray &part) {
            sendFrame(part);
            return !m_broken;
        }));
        m_repliedAt = std::chrono::steady_clock::now();
        return true;
    }

    bool hello(const Request &request)
    {
        if (request.op != QLatin1String(op::Hello)) {
            send(errorReply(QVariant(request.id), QLatin1String(errorclass::Protocol),
                            QStringLiteral("the first request must be hello, not \"%1\"").arg(excerpt(request.op))));
            return false;
        }
        if (request.server != QLatin1String(ServerProgramId)) {
            send(errorReply(QVariant(), QLatin1String(errorclass::WrongServer),
                            QStringLiteral("this is %1, not %2").arg(QLatin1String(ServerProgramId), excerpt(request.server))));
            return false;
        }
        if (request.version != ProtocolVersion) {
            send(errorReply(QVariant(), QLatin1String(errorclass::WrongServer),
                            QStringLiteral("this server speaks protocol version %1, the client version %2: "
                                           "update the older of the two")
                                .arg(ProtocolVersion).arg(request.version)));
            return false;
        }
        try {
            m_db.emplace(m_context.databasePath, *m_context.clock);
        } catch (const DatabaseError &e) {
            send(errorReply(QVariant(), QLatin1String(errorclass::Execution), e.message()));
            return false;
        }
        // A statement stops when the server stops or its client has left: no one waits for it.
        m_db->watch(m_context.stopping, [this] { return clientGone(); });
        m_db->queueWritersOn(m_context.writers);
        m_handler.emplace(*m_db, m_context.statementTimeout);
        m_greeted = true;
        m_decoder.setLimit(MaxFrameSize);
        send(helloReply());
        return true;
    }

    // True when the client has closed its side or the connection broke: a client of this protocol
    // only closes once it wants no more replies.
    bool clientGone() const
    {
        pollfd p = {m_fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

    void send(const QCborMap &reply) { sendFrame(encodeFrame(reply)); } // small replies only

    // Waits at most PollMs for bytes and hands them to the decoder.
    Received receive()
    {
        const qint64 n = receiveFrameBytes(m_fd, m_decoder, m_quickClient ? RequestSpin : std::chrono::microseconds{});
        if (n > 0 && m_repliedAt) {
            m_quickClient = std::chrono::steady_clock::now() - *m_repliedAt < QuickClient;
            m_repliedAt.reset();
        }
        if (n > 0)
            return Received::Bytes;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return Received::Nothing;
        return Received::Closed;
    }

    // Gives up on a client that takes nothing of the reply for WriteTimeoutMs, or on any client once
    // the server is stopping and the reply does not go out at once; the session then ends.
    void sendFrame(const QByteArray &frame)
    {
        const char *data = frame.constData();
        qsizetype left = frame.size();
        // The clock is read only once a send has timed out: a reply usually goes in one call.
        QDeadlineTimer stalled(QDeadlineTimer::Forever);
        while (left > 0 && !m_broken) {
            const ssize_t n = ::send(m_fd, data, size_t(left), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                left -= n;
                stalled = QDeadlineTimer(QDeadlineTimer::Forever);
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || stopping()
                       || stalled.hasExpired()) {
                ::shutdown(m_fd, SHUT_RDWR);
                m_broken = true;
            } else if (stalled.isForever()) {
                stalled.setRemainingTime(WriteTimeoutMs);
            }
        }
    }

    // Ends the connection so the client still reads the last reply: a close with unread input would
    // reset the connection and could drop the reply on the client's side.
    void closeGracefully()
    {
        ::shutdown(m_fd, SHUT_WR);
        QDeadlineTimer deadline(LingerMs);
        while (!deadline.hasExpired() && !stopping() && receive() != Received::Closed)
            m_decoder = FrameDecoder(); // what a refused client still sends is dropped
    }

    const ServerContext &m_context;
    const int m_fd;
    FrameDecoder m_decoder;
    bool m_greeted = false;
    bool m_broken = false; // a reply could not be written: nothing more is run or sent
    std::optional<Database> m_db;
    std::optional<RequestHandler> m_handler;
    std::optional<std::chrono::steady_clock::time_point> m_repliedAt; // the last reply, until a request follows
    bool m_quickClient = false;
    std::optional<BudgetShare> m_share;  // held by the request being received or served
    std::optional<QString> m_refusal;    // why the request being received is thrown away
};

}

void runSession(qintptr socketDescriptor, const ServerContext &context)
{
    // The edge of the session: whatever escapes it (out of memory, a fault of ours) ends this
    // connection only, and the server goes on serving the others.
    try {
        Session session(socketDescriptor, context);
        session.run();
    } catch (const std::exception &e) {
        logProblem(QStringLiteral("a session ended on an error: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        logProblem(QStringLiteral("a session ended on an unknown error"));
    }
}

}
