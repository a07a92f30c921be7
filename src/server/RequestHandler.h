#pragma once
// Answers the requests of one connection after its hello: open, execute, apply, the data request and
// a batch of statements, each through a named provider, on the connection's own database.

#include "protocol/Messages.h"

#include <QCborMap>

#include <chrono>
#include <functional>

namespace dalsrv {

class Database;

// No statement of a shop comes near it: the largest, the goods list of a big catalogue, takes a
// fraction of a second. It stays below the time a till waits for another's write lock (20 s).
inline constexpr std::chrono::seconds DefaultStatementTimeout{10};

class RequestHandler
{
public:
    explicit RequestHandler(Database &db, std::chrono::milliseconds statementTimeout = DefaultStatementTimeout)
        : m_db(db), m_statementTimeout(statementTimeout)
    {
    }
    // Sends one frame of a reply that comes in parts before it returns (the bytes are good for the
    // call only); false when the client can no longer be reached.
    using FrameSink = std::function<bool(const QByteArray &frame)>;

    // The reply to the request as a whole frame, or for an open its last frame after the parts that
    // went to `sink`; every failure becomes an error reply (after a part, in place of the next one),
    // nothing is thrown.
    QByteArray handle(const protocol::Request &request, const FrameSink &sink);

private:
    QByteArray open(const protocol::Request &request, const FrameSink &sink);
    QCborMap execute(const protocol::Request &request);
    QByteArray apply(const protocol::Request &request);
    QCborMap batch(const protocol::Request &request);

    // `what` names the work stopped: "the statement", "the apply".
    QString interruptedMessage(const QString &message, const QString &what) const;

    Database &m_db;
    std::chrono::milliseconds m_statementTimeout;
};

}
