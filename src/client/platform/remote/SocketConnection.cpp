/*
 * TSocketConnection carries requests over one blocking POSIX TCP socket and cuts replies out of
 * the byte stream with a FrameDecoder. Each request goes through call(): it refuses a second
 * request while one runs, drops the rest of an unread result, connects and greets when needed,
 * sends, then checks the reply's id. On a broken connection it tries once more, unless the request
 * may already have taken effect. Open hands back a TReplyRows whose later parts come through a
 * PartStream, which the connection tracks only weakly and cuts loose in Close. A QDeadlineTimer
 * bounds each request, and bound() turns it into socket timeouts.
 */
#include "SocketConnection.h"

#include "platform/remote/RemoteMessages.h"
#include "platform/remote/ReplyRows.h"
#include "protocol/Error.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/RowCodec.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace protocol;

namespace {

// The connection broke (or could not be made); the caller may reconnect once.
struct BrokenConnection
{
    // Already worded for the user by RemoteMessages, ready to become an Exception's text.
    QString reason;
};

// The wait ran out. The reply may still come, so the connection is dropped and nothing is resent.
struct TimedOut
{
};

// How long a wait for a reply looks for it before it blocks: the time the server takes for a small
// request, its own wake-up included. The thread that waits would do nothing else meanwhile.
constexpr std::chrono::microseconds ReplySpin{100};

// Milliseconds left, clamped for poll(): a negative remaining time gives 0, so poll returns at
// once, and anything above INT_MAX is cut to INT_MAX.
int remaining(const QDeadlineTimer &deadline)
{
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

// Keeps one request outstanding per connection.
class BusyGuard
{
public:
    // Throws before touching the flag, so a refused request leaves the running request's flag set.
    // Once the guard is constructed, the destructor clears the flag however the request ends,
    // exceptions included.
    explicit BusyGuard(bool &busy) : m_busy(busy)
    {
        if (m_busy)
            throw Exception(remotemsg::Busy());
        m_busy = true;
    }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_busy;
};

// Maps the protocol's field type to the data set's type; String, and any value outside the listed
// cases, gives String.
TRemoteFieldType remoteType(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return TRemoteFieldType::Integer;
    case FieldType::Float:
        return TRemoteFieldType::Float;
    case FieldType::Boolean:
        return TRemoteFieldType::Boolean;
    case FieldType::DateTime:
        return TRemoteFieldType::DateTime;
    case FieldType::String:
        break;
    }
    return TRemoteFieldType::String;
}

}

// The parts of an open reply that are still to come on the connection. Owned by the result's reader:
// let go before the last part, it drops the connection, whose stream would otherwise hold rows
// taken for the reply to the next request.
struct TSocketConnection::PartStream
{
    // Cleared by Close. After that, next() raises ResultCut instead of reading from a connection
    // that may since be serving other requests.
    TSocketConnection *connection; // none once the connection has been closed
    // The id of the Open request; every part must carry it.
    qint64 id;
    QString host;
    // Set by nextPart once the last part, or an error reply, has arrived. Nothing of the reply is
    // then left in the stream, so destruction leaves the connection open.
    bool finished = false;

    PartStream(TSocketConnection *connection, qint64 id, QString host)
        : connection(connection), id(id), host(std::move(host))
    {
    }
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;
    ~PartStream()
    {
        if (connection && !finished)
            connection->Close();
    }
    // Called through the PartSource of TReplyRows.
    Reply next()
    {
        if (!connection)
            throw Exception(remotemsg::ResultCut(host));
        return connection->nextPart(*this);
    }
};

// m_serverName starts as ServerProgramId, the name the greeting asks for and expects back; the
// decoder exists from the start, so receive never sees it null.
TSocketConnection::TSocketConnection()
    : m_serverName(QLatin1String(ServerProgramId)), m_decoder(std::make_unique<FrameDecoder>())
{
}

TSocketConnection::~TSocketConnection()
{
    Close();
}

// A new host closes the connection, so the next request connects there; setting the same text
// again keeps the connection.
void TSocketConnection::SetHost(const QString &Value)
{
    if (Value != m_host)
        Close();
    m_host = Value;
}

// Splits m_host into host and port: "db:5000" gives db and 5000, and "[::1]:5000" gives ::1 and
// 5000. "::1" has more than one colon, so it is taken whole as the host, with m_port. A port that
// is empty or not a number, as in "db:", becomes 0 and so fails the range check.
TSocketConnection::Endpoint TSocketConnection::endpoint() const
{
    const QString text = m_host.trimmed();
    if (text.isEmpty())
        throw Exception(remotemsg::NoServerName());
    QString host = text;
    QString port;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) { // [v6-address] or [v6-address]:port
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // No closing bracket, as in "[::1".
        if (close < 0)
            throw Exception(remotemsg::BadServerName(m_host));
        host = text.mid(1, close - 1);
        if (text.size() > close + 1) {
            // Anything after the bracket must start with a colon, so "[::1]x" is refused.
            if (text.at(close + 1) != QLatin1Char(':'))
                throw Exception(remotemsg::BadServerName(m_host));
            port = text.mid(close + 2);
            hasPort = true;
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        host = text.section(QLatin1Char(':'), 0, 0);
        port = text.section(QLatin1Char(':'), 1);
        hasPort = true;
    }
    int number = m_port;
    if (hasPort) {
        bool ok = false;
        number = port.toInt(&ok);
        if (!ok)
            number = 0;
    }
    // Also catches "[]" and ":5000", whose host is empty, and a port such as 70000.
    if (number < 1 || number > 65535 || host.isEmpty())
        throw Exception(remotemsg::BadServerName(m_host));
    return {host, quint16(number)};
}

// A socket that is still being greeted does not count, so call() connects again rather than send a
// request before the greeting.
bool TSocketConnection::Connected() const
{
    return m_socket >= 0 && m_greeted;
}

void TSocketConnection::SetConnected(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

// Connects within RequestTimeoutMs. Internal breaks and timeouts become Exception after closing.
// EServerError from the greeting passes through as raised, with the socket already closed by
// connectAndGreet.
void TSocketConnection::Open()
{
    if (Connected())
        return;
    const QDeadlineTimer deadline(RequestTimeoutMs);
    try {
        connectAndGreet(deadline);
    } catch (const BrokenConnection &e) {
        Close();
        throw Exception(e.reason);
    } catch (const TimedOut &) {
        Close();
        throw Exception(remotemsg::NoAnswer(m_host));
    }
}

void TSocketConnection::Close()
{
    if (const std::shared_ptr<PartStream> stream = m_stream.lock())
        stream->connection = nullptr;
    m_stream.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    m_boundMs = 0;
    m_decoder = std::make_unique<FrameDecoder>();
    m_greeted = false;
}

void TSocketConnection::connectAndGreet(const QDeadlineTimer &deadline)
{
    const Endpoint at = endpoint();
    // The old socket goes only after endpoint() has accepted the name, so a bad name leaves the
    // old connection as it was.
    Close();
    connectSocket(at, deadline);
    send(encodeFrame(helloRequest(m_serverName)), deadline);
    const Reply hello = decode(receive(deadline), QLatin1String(op::Hello));
    // Any rejected greeting closes the socket before one of the errors below is raised. The checks
    // run from the most specific: server busy, server refused, same server with another protocol
    // version, and last any other server or failure.
    if (!hello.ok || hello.server != m_serverName || hello.version != ProtocolVersion)
        Close();
    if (!hello.ok && hello.errorClass == QLatin1String(errorclass::Busy))
        throw EServerError(remotemsg::ServerBusy(m_host, hello.errorMessage));
    if (!hello.ok && hello.errorClass == QLatin1String(errorclass::WrongServer))
        throw EServerError(remotemsg::Refused(m_host, hello.errorMessage));
    // Example: an ok greeting from the expected server whose version differs from ProtocolVersion
    // gives OtherVersion with both numbers.
    if (hello.ok && hello.server == m_serverName && hello.version != ProtocolVersion)
        throw EServerError(remotemsg::OtherVersion(m_host, hello.version, ProtocolVersion));
    if (!hello.ok || hello.server != m_serverName) {
        // An ok greeting from another server is described by that server's name and version; a
        // failed greeting is described by the server's message.
        const QString detail = hello.ok ? remotemsg::ServerVersion(hello.server, hello.version) : hello.errorMessage;
        throw EServerError(remotemsg::WrongServer(m_host, m_serverName, detail));
    }
    // Only from here on does Connected() report true.
    m_greeted = true;
}

// The socket is used by one thread only, one request at a time, so it is a plain blocking socket
// of the system: a round trip costs one send() and one recv(), with no poll and no event loop.
void TSocketConnection::connectSocket(const Endpoint &at, const QDeadlineTimer &deadline)
{
    // A literal address needs no lookup. A name is resolved by QHostInfo::fromName, which blocks
    // and takes no deadline.
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(at.host)) {
        addresses << literal;
    } else {
        const QHostInfo info = QHostInfo::fromName(at.host);
        addresses = info.addresses();
        if (addresses.isEmpty())
            throw BrokenConnection{remotemsg::CannotConnect(at.host, at.port, info.errorString())};
    }
    QString error;
    // Addresses are tried in order and the first that connects is kept; error holds the reason of
    // the last failure, reported if none connects.
    for (const QHostAddress &address : addresses) {
        sockaddr_storage where = {};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *in = reinterpret_cast<sockaddr_in *>(&where);
            in->sin_family = AF_INET;
            in->sin_port = htons(at.port);
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof *in;
        } else {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&where);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(at.port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            // A scope such as %eth0 or %2 becomes the interface index, read as a number or looked
            // up through if_nametoindex.
            if (!address.scopeId().isEmpty()) {
                bool numeric = false;
                in6->sin6_scope_id = address.scopeId().toUInt(&numeric);
                if (!numeric)
                    in6->sin6_scope_id = ::if_nametoindex(address.scopeId().toLocal8Bit().constData());
            }
            length = sizeof *in6;
        }
        // The socket is non-blocking only while connecting, so that the wait for the handshake can
        // be bounded by poll and the deadline.
        const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = remotemsg::SocketReason(errno);
            continue;
        }
        int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&where), length);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd writable = {fd, POLLOUT, 0};
            int ready;
            do
                ready = ::poll(&writable, 1, remaining(deadline));
            while (ready < 0 && errno == EINTR);
            // Out of time: the remaining addresses are not tried.
            if (ready == 0) {
                ::close(fd);
                throw TimedOut{};
            }
            // SO_ERROR gives the outcome of the pending connect. It is put into errno so that the
            // reason below names it.
            int failure = 0;
            socklen_t size = sizeof failure;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
            result = failure == 0 ? 0 : -1;
            errno = failure;
        }
        if (result != 0) {
            error = remotemsg::SocketReason(errno);
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // requests go out at once
        m_socket = fd;
        m_boundMs = 0;
        return;
    }
    throw BrokenConnection{
        remotemsg::CannotConnect(at.host, at.port, error)};
}

// Sets the socket's receive and send timeouts to the time left. Example with SlackMs 2: timeouts
// of 5000 ms are kept with 4999 ms left, so a wait may end at most 2 ms past the deadline; with
// 4000 ms left they are set again. left is at least 1 because a zero timeval would mean no timeout
// at all.
void TSocketConnection::bound(const QDeadlineTimer &deadline)
{
    // Set again only when the timeouts would end before the deadline or more than a moment after
    // it: a run of requests of one kind then costs no extra system call.
    constexpr qint64 SlackMs = 2;
    const qint64 left = qMax<qint64>(1, deadline.remainingTime());
    if (m_boundMs >= left && m_boundMs <= left + SlackMs)
        return;
    // For example, 2500 ms becomes 2 s and 500000 µs.
    const timeval wait = {time_t(left / 1000), suseconds_t(left % 1000 * 1000)};
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    m_boundMs = left;
}

namespace {
bool interrupted() { return errno == EINTR; }
// How a blocking send or recv reports that SO_SNDTIMEO or SO_RCVTIMEO ran out.
bool timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }
}

// Loops because send may take only part of the frame; the timeouts are renewed before each try as
// the deadline nears. MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
void TSocketConnection::send(const QByteArray &frame, const QDeadlineTimer &deadline)
{
    const char *data = frame.constData();
    qsizetype left = frame.size();
    while (left > 0) {
        bound(deadline);
        const ssize_t n = ::send(m_socket, data, size_t(left), MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            left -= n;
        } else if (n < 0 && timedOut()) {
            // A timeout that ended before the deadline, which is possible within bound()'s slack,
            // is retried.
            if (deadline.hasExpired())
                throw TimedOut{};
        } else if (n == 0 || !interrupted()) {
            throw BrokenConnection{remotemsg::SocketReason(errno)};
        }
    }
}

// Returns a frame the decoder already holds before reading again, so several frames that arrived
// in one read cost no further system call.
QByteArray TSocketConnection::receive(const QDeadlineTimer &deadline)
{
    for (;;) {
        try {
            if (auto body = m_decoder->nextBody())
                return *body;
        } catch (const FrameError &e) {
            // Bytes that do not form a frame drop the connection, along with whatever the decoder
            // had buffered.
            Close();
            throw Exception(remotemsg::NotProtocol(m_host, e.message()));
        }
        bound(deadline);
        // Reads what arrives into the decoder, passing ReplySpin; a return of 0 is taken as the
        // server's close.
        const qint64 n = receiveFrameBytes(m_socket, *m_decoder, ReplySpin);
        if (n > 0 || (n < 0 && interrupted()))
            continue;
        if (n == 0)
            throw BrokenConnection{remotemsg::PeerClosed()};
        if (!timedOut())
            throw BrokenConnection{remotemsg::SocketReason(errno)};
        // A receive timeout that ends before the deadline, within bound()'s slack, just waits
        // again.
        if (deadline.hasExpired())
            throw TimedOut{};
    }
}

// An Open frame is read only up to its rows, as the first part or a later one according to which.
// Other operations try readSimpleReply first and fall back to decoding the whole body. Any
// malformed reply drops the connection.
Reply TSocketConnection::decode(const QByteArray &body, const QString &op, OpenFrame which)
{
    try {
        if (op == QLatin1String(op::Open))
            return readOpenHead(body, which); // the rows are checked as TReplyRows reads them
        if (std::optional<Reply> reply = readSimpleReply(body, op))
            return *reply;
        return readReply(decodeFrameBody(body), op);
    } catch (const ProtocolError &e) {
        Close();
        throw Exception(remotemsg::NotProtocol(m_host, e.message()));
    }
}

Reply TSocketConnection::call(const std::function<QByteArray(qint64)> &request, const QString &op, int timeoutMs,
                              Resend resend)
{
    // Taken before anything else, so a second request made while one is in progress fails without
    // touching the socket.
    BusyGuard busy(m_busy);
    // The unread parts of an open reply are still coming on the socket; closing cuts the old
    // reader loose so that this reply is not mixed with them.
    if (!m_stream.expired()) // the rest of a result nobody reads any more
        Close();
    const QDeadlineTimer deadline(timeoutMs);
    QString reason;
    // At most two tries; after a broken connection, the second runs on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool sent = false;
        try {
            // A server that went away while we were idle has left the socket readable (its close).
            // Worth the extra system call only where a lost request must not be sent again.
            if (resend == Resend::NotAfterSending && m_socket >= 0) {
                pollfd readable = {m_socket, POLLIN, 0};
                if (::poll(&readable, 1, 0) > 0)
                    Close();
            }
            if (!Connected())
                connectAndGreet(deadline);
            // Ids rise across tries and requests, and the reply must echo this one.
            const qint64 id = m_nextId++;
            QByteArray frame;
            try {
                // A request that cannot be encoded is raised as Exception and is never retried.
                frame = request(id);
            } catch (const ProtocolError &e) {
                throw Exception(e.message());
            }
            send(frame, deadline);
            sent = true;
            const Reply reply = decode(receive(deadline), op);
            if (reply.id != id) {
                Close();
                throw Exception(remotemsg::WrongReply(m_host));
            }
            if (reply.ok)
                return reply;
            // Always throws; that error, like any Exception, leaves the loop with no retry.
            raiseServerError(reply);
        } catch (const BrokenConnection &e) {
            Close();
            reason = e.reason;
            // Example: an Execute whose connection breaks after its frame went out is not sent
            // again, since it may have run. An Open, sent with Resend::Safe, is sent again on a
            // new connection.
            if (sent && resend == Resend::NotAfterSending)
                throw Exception(remotemsg::OutcomeUnknown(m_host, reason));
            // No time is left for a second try.
            if (deadline.hasExpired())
                break;
        } catch (const TimedOut &) {
            // A timeout is never retried.
            Close();
            throw Exception(remotemsg::Timeout(m_host, timeoutMs / 1000.0));
        }
    }
    // Reached after two broken connections, or after one once the deadline has passed; it reports
    // the last reason.
    throw Exception(remotemsg::NoConnection(m_host, reason));
}

// UnknownProvider and UnknownOperation become EOleException, Conflict becomes EServerConflict, and
// every other class becomes EServerError.
void TSocketConnection::raiseServerError(const Reply &reply)
{
    if (reply.errorClass == QLatin1String(errorclass::UnknownProvider)
        || reply.errorClass == QLatin1String(errorclass::UnknownOperation))
        throw EOleException(reply.errorMessage);
    if (reply.errorClass == QLatin1String(errorclass::Conflict))
        throw EServerConflict(reply.errorMessage);
    throw EServerError(reply.errorMessage);
}

// Waits for the next frame of an open reply under its own RequestTimeoutMs deadline. The BusyGuard
// keeps it from overlapping a request on the same socket.
Reply TSocketConnection::nextPart(PartStream &stream)
{
    BusyGuard busy(m_busy);
    const QDeadlineTimer deadline(RequestTimeoutMs);
    try {
        const Reply part = decode(receive(deadline), QLatin1String(op::Open), OpenFrame::Part);
        if (part.id != stream.id) {
            Close();
            throw Exception(remotemsg::WrongReply(m_host));
        }
        // The last part, or an error in place of one, ends the stream. The connection forgets the
        // stream, so neither the stream's destructor nor the next call() closes the connection.
        if (!part.ok || !part.more) {
            stream.finished = true;
            m_stream.reset();
        }
        if (!part.ok)
            raiseServerError(part);
        return part;
    } catch (const BrokenConnection &e) {
        Close();
        // Unlike call(), this never retries: the rest of the reply is lost with the connection.
        throw Exception(remotemsg::ResultBroken(m_host, e.reason));
    } catch (const TimedOut &) {
        Close();
        throw Exception(remotemsg::Timeout(m_host, RequestTimeoutMs / 1000.0));
    }
}

TRemoteResult TSocketConnection::Open(const QString &Provider, const QString &Sql, const QVariantList &Params)
{
    // With Resend::Safe, a lost Open may be sent again.
    Reply r = call([&](qint64 id) { return encodeFrame(openRequest(id, Provider, Sql, Params)); }, QLatin1String(op::Open),
                   RequestTimeoutMs, Resend::Safe);
    TRemoteResult result;
    result.Fields.reserve(r.fields.size());
    for (const FieldInfo &f : r.fields)
        result.Fields.append({f.name, remoteType(f.type), f.size, f.key});
    TReplyRows::PartSource next;
    // Only a reply with more parts gets a stream. The lambda's shared_ptr keeps the stream alive
    // as long as the reader's PartSource, while m_stream watches it weakly. Without more parts,
    // next stays empty and TReplyRows reads just this part.
    if (r.more) {
        auto stream = std::make_shared<PartStream>(this, r.id, m_host);
        m_stream = stream;
        next = [stream] { return stream->next(); };
    }
    result.Reader = std::make_shared<TReplyRows>(std::move(r), m_host, std::move(next));
    return result;
}

int TSocketConnection::Execute(const QString &Provider, const QString &Sql, const QVariantList &Params)
{
    // Not resent once sent; the server's rowsAffected is narrowed to int.
    return int(call([&](qint64 id) { return encodeFrame(executeRequest(id, Provider, Sql, Params)); }, QLatin1String(op::Execute),
                    RequestTimeoutMs, Resend::NotAfterSending)
                   .rowsAffected);
}

TApplyResult TSocketConnection::ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors,
                                             const QString &Token)
{
    QList<DeltaRecord> delta;
    delta.reserve(Delta.size());
    // Kinds are converted by their numeric value, so the two enums must keep the same numbering.
    for (const TDeltaRecord &d : Delta)
        delta.append({DeltaRecord::Kind(d.kind), d.Old, d.New});
    const Reply r = call([&](qint64 id) { return encodeFrame(applyRequest(id, Provider, MaxErrors, delta, Token)); },
                         QLatin1String(op::Apply), RequestTimeoutMs, Resend::NotAfterSending);
    return {r.errors, r.messages, r.failed, r.keys};
}

QList<qint64> TSocketConnection::ExecuteBatch(const QString &Provider, const QList<TBatchStatement> &Statements)
{
    QList<BatchStatement> statements;
    statements.reserve(Statements.size());
    for (const TBatchStatement &s : Statements)
        statements.append({s.Sql, s.Params, s.ExpectedRows});
    const Reply r = call([&](qint64 id) { return encodeFrame(batchRequest(id, Provider, statements)); },
                         QLatin1String(op::Batch), RequestTimeoutMs, Resend::NotAfterSending);
    // One count per statement is expected; any other number is a malformed reply and drops the
    // connection.
    if (r.rowsAffectedEach.size() != Statements.size()) {
        Close();
        throw Exception(remotemsg::NotProtocol(m_host, QStringLiteral("a batch of %1 statements answered with %2 counts")
                                                            .arg(Statements.size()).arg(r.rowsAffectedEach.size())));
    }
    return r.rowsAffectedEach;
}

QVariant TSocketConnection::DataRequest(const QString &Provider, const QVariant &Data)
{
    // Has its own DataRequestTimeoutMs and may be resent; its frame comes from dataRequestFrame
    // rather than encodeFrame.
    return call([&](qint64 id) { return dataRequestFrame(id, Provider, Data); }, QLatin1String(op::Request), DataRequestTimeoutMs,
                Resend::Safe)
        .data;
}
