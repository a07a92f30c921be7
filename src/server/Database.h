#pragma once
// One SQLite connection of the server, set up for a shop's data: WAL journal, full synchronous writes
// (a paid sale survives a power cut), a busy writer waits instead of failing, and the functions and
// collation of the SQL front end registered. Plus the statement and transaction guards the server
// uses around it.

#include "jet/Jet.h"
#include "jet/Storage.h"

#include <QString>

struct sqlite3;

namespace dalsrv {

class ServerClock;

// A failure of the database: the same error the front end reports.
using DatabaseError = jet::ExecutionError;

class Database
{
public:
    Database(const QString &path, const ServerClock &clock);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const QString &sql);
    QString lastError() const;
    qint64 lastInsertId() const;
    qint64 changes() const; // rows changed by the last statement

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement of the server's own SQL (schema, apply, seeding), bound and stored by the
// same rules as the front end's.
class Statement : public jet::PreparedStatement
{
public:
    Statement(Database &db, const QString &sql) : jet::PreparedStatement(db.handle(), sql) {}
};

// BEGIN on construction, ROLLBACK in the destructor unless commit() ran.
class Transaction
{
public:
    enum Mode { Deferred, Immediate };
    Transaction(Database &db, Mode mode);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_open = true;
};

}
