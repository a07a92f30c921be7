#pragma once
// Answers the requests of one connection after its hello: open, execute, apply and the data request,
// each through a named provider, on the connection's own database.

#include "protocol/Messages.h"

#include <QCborMap>

#include <chrono>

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
    // The reply to the request as a whole frame; every failure becomes an error reply, nothing is
    // thrown.
    QByteArray handle(const protocol::Request &request);

private:
    QByteArray open(const protocol::Request &request);
    QCborMap execute(const protocol::Request &request);
    QByteArray apply(const protocol::Request &request);

    // `what` names the work stopped: "the statement", "the apply".
    QString interruptedMessage(const QString &message, const QString &what) const;

    Database &m_db;
    std::chrono::milliseconds m_statementTimeout;
};

}
