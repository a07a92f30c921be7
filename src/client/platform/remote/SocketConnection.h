#pragma once
// The socket connection to the shop's application server: the remote server of the client data sets.
// Each call is one request on the connection, waited for on the socket without running the event
// loop, so no timer can start a second request meanwhile. The connection check waits at most 2 s,
// every other request at most 30 s. A broken connection is reconnected once; a statement or apply
// whose request had already gone out (a batch too) is not sent again, since the server may have run it.
// The rows of an open come in parts: the result hands them to its reader as they arrive, each
// part waited for at most 30 s, and the connection serves nothing else meanwhile. A connection
// that breaks during the parts is not tried again (the rows read are lost anyway); a result let go
// before its last part drops the connection, and the next request connects afresh.

#include "platform/Exception.h"
#include "platform/dataset/RemoteServer.h"
#include "protocol/Messages.h"

#include <QCborMap>
#include <QString>

#include <memory>

namespace protocol { class FrameDecoder; }
class QDeadlineTimer;

// The server refused a request, or the connection, and said why: the message is the server's.
RZ_DECLARE_EXCEPTION(EServerError, Exception);
// The server has no such provider or operation (a failed call on the server object).
RZ_DECLARE_EXCEPTION(EOleException, EServerError);
// A batch came to other rows than it expected, so the server kept nothing of it.
RZ_DECLARE_EXCEPTION(EServerConflict, EServerError);

class TSocketConnection : public IRemoteServer
{
public:
    static constexpr int DefaultPort = 211;
    static constexpr int DataRequestTimeoutMs = 2000;
    static constexpr int RequestTimeoutMs = 30000;

    TSocketConnection();
    ~TSocketConnection() override;
    TSocketConnection(const TSocketConnection &) = delete;
    TSocketConnection &operator=(const TSocketConnection &) = delete;

    QString Name() const { return m_name; }
    void SetName(const QString &Value) { m_name = Value; }
    // "host" or "host:port" ("[v6-address]:port" for IPv6); a port here wins over Port.
    void SetHost(const QString &Value);
    int Port() const { return m_port; }
    void SetPort(int Value) { m_port = Value; }
    // Program id of the server to reach; a server that answers another id is refused.
    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString &Value) { m_serverName = Value; }
    void SetSupportCallbacks(bool) {} // the protocol has no callbacks

    bool Connected() const;
    void SetConnected(bool Value);
    void Open();  // connects and greets; raises Exception when that fails
    void Close();

    TRemoteResult Open(const QString &Provider, const QString &Sql, const QVariantList &Params) override;
    int Execute(const QString &Provider, const QString &Sql, const QVariantList &Params) override;
    TApplyResult ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors,
                              const QString &Token) override;
    QVariant DataRequest(const QString &Provider, const QVariant &Data) override;
    QList<qint64> ExecuteBatch(const QString &Provider, const QList<TBatchStatement> &Statements) override;

private:
    struct Endpoint
    {
        QString host;
        quint16 port;
    };
    enum class Resend { Safe, NotAfterSending };

    Endpoint endpoint() const;
    void connectAndGreet(const QDeadlineTimer &deadline);
    void connectSocket(const Endpoint &at, const QDeadlineTimer &deadline);
    // Lets the next blocking send or receive wait no longer than the deadline allows.
    void bound(const QDeadlineTimer &deadline);
    void send(const QByteArray &frame, const QDeadlineTimer &deadline);
    QByteArray receive(const QDeadlineTimer &deadline); // the body of the next frame
    protocol::Reply decode(const QByteArray &body, const QString &op,
                           protocol::OpenFrame which = protocol::OpenFrame::First);
    struct PartStream;
    protocol::Reply nextPart(PartStream &stream);
    [[noreturn]] static void raiseServerError(const protocol::Reply &reply);
    // One request and its reply, with the one reconnect. `op` names the reply's form. Raises the
    // server's error.
    protocol::Reply call(const std::function<QByteArray(qint64 id)> &request, const QString &op, int timeoutMs,
                         Resend resend);

    QString m_name;
    QString m_host;
    int m_port = DefaultPort;
    QString m_serverName;
    int m_socket = -1;   // a blocking socket, its waits bounded by its send and receive timeouts
    qint64 m_boundMs = 0; // the timeouts it has now
    std::unique_ptr<protocol::FrameDecoder> m_decoder; // bytes of the reply being read
    bool m_greeted = false;
    bool m_busy = false;
    std::weak_ptr<PartStream> m_stream; // the parts of an open still to come
    qint64 m_nextId = 1;
};
