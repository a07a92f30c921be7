#pragma once
// Answers the requests of one connection after its hello: open, execute, apply and the data request,
// each through a named provider, on the connection's own database.

#include "protocol/Messages.h"

#include <QCborMap>

namespace dalsrv {

class Database;

class RequestHandler
{
public:
    explicit RequestHandler(Database &db) : m_db(db) {}
    // The reply to the request as a whole frame; every failure becomes an error reply, nothing is
    // thrown.
    QByteArray handle(const protocol::Request &request);

private:
    QByteArray open(const protocol::Request &request);
    QCborMap execute(const protocol::Request &request);
    QCborMap apply(const protocol::Request &request);

    Database &m_db;
};

}
