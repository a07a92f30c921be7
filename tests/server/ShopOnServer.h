#pragma once
// A shop database of a test's own, a dalsrv serving it and a client it has greeted; the test looks at
// the file itself beside what the server does.

#include "ServerProcess.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testenv {

// The rows of a query, each its values joined by "|", Null as NULL.
inline QStringList queryRows(dalsrv::Database &db, const QString &sql)
{
    dalsrv::Statement s(db, sql);
    QStringList result;
    while (s.step()) {
        QStringList cells;
        for (int i = 0; i < s.columnCount(); ++i)
            cells << (s.column(i).isNull() ? QStringLiteral("NULL") : s.column(i).toString());
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

// Everything a request could have changed: the documents, their rows and the stock.
inline QStringList shopState(dalsrv::Database &db)
{
    return queryRows(db, QStringLiteral("SELECT * FROM Sales ORDER BY idsl"))
        + queryRows(db, QStringLiteral("SELECT * FROM Journal ORDER BY idoper"))
        + queryRows(db, QStringLiteral("SELECT idgoods, rest1 FROM Goods ORDER BY idgoods"));
}

class ShopOnServer
{
public:
    // Makes the schema, starts the server on it with `serverArgs` and greets it.
    bool start(const QStringList &serverArgs)
    {
        const QString path = m_dir.filePath(QStringLiteral("shop.db"));
        m_db = std::make_unique<dalsrv::Database>(path, m_clock);
        dalsrv::createSchema(*m_db);
        m_server = std::make_unique<ServerProcess>(path, serverArgs);
        return m_server->start() && m_client.connectTo(m_server->port()) && m_client.hello();
    }
    dalsrv::Database &db() { return *m_db; }
    RawClient &client() { return m_client; }
    ServerProcess &server() { return *m_server; }
    const dalsrv::ServerClock &clock() const { return m_clock; }
    QString errorOutput() { return m_server ? m_server->errorOutput() : QString(); }

private:
    QTemporaryDir m_dir;
    dalsrv::ServerClock m_clock;
    std::unique_ptr<dalsrv::Database> m_db;
    std::unique_ptr<ServerProcess> m_server;
    RawClient m_client;
};

}
