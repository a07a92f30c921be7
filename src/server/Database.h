#pragma once
// One SQLite connection of the server, set up for a shop's data: WAL journal, full synchronous writes
// (a paid sale survives a power cut), a busy writer waits instead of failing (for a bounded time, in
// the server's queue of writers when it has one), statements that can be stopped, and the functions
// and collation of the SQL front end registered. Plus the statement and transaction guards the
// server uses around it.

#include "jet/Jet.h"
#include "jet/Storage.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace dalsrv {

class ServerClock;
class WriteQueue;

// A failure of the database: the same error the front end reports.
using DatabaseError = jet::ExecutionError;

// Why the statements of a request were stopped.
enum class Interruption { None, Deadline, Stopping, ClientGone };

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

    // What stops a running statement and ends a wait for another connection's write lock: the
    // server stopping (`stopping` set), or the client gone (`clientGone` says so; asked at most
    // every 50 ms while a statement runs or waits).
    void watch(const std::atomic<bool> *stopping, std::function<bool()> clientGone);
    // Why the statements since the last StatementDeadline began were stopped, if they were.
    Interruption interruption() const;
    // Between the statements of a request made of many (an apply): throws DatabaseError once they
    // are to stop, for the reasons a running statement stops; interruption() then says which.
    void checkStop();
    // Write transactions of this connection first wait their turn in `queue`, shared by the server's
    // connections.
    void queueWritersOn(WriteQueue *queue) { m_writers = queue; }

    // The time behind Date(), Now() and the view SrvrTime: the server's clock, except while a
    // RequestTime lives, when every statement sees the one time read first.
    QDateTime now();

private:
    friend class RequestTime;
    friend class Transaction;
    // Waits for the turn to write; throws DatabaseError after the busy timeout or when stopped.
    void enterWriters();
    void leaveWriters();

    friend class StatementDeadline;
    friend class DeadlinePause;
    struct Watch;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<Watch> m_watch;
    WriteQueue *m_writers = nullptr;
    const ServerClock &m_clock;
    bool m_timeFixed = false;
    std::optional<QDateTime> m_requestTime;
};

// The statements of one request see one time: the rows a payment stamps and the document it marks
// paid carry the same time, however long the work between them takes.
class RequestTime
{
public:
    explicit RequestTime(Database &db);
    ~RequestTime();
    RequestTime(const RequestTime &) = delete;
    RequestTime &operator=(const RequestTime &) = delete;

private:
    Database &m_db;
};

// The statements of one request get `limit` of work from now: past it a running statement is
// interrupted. Time spent waiting for another connection's write lock does not count, so a
// runaway writer is stopped before the tills that wait for it give up.
class StatementDeadline
{
public:
    StatementDeadline(Database &db, std::chrono::milliseconds limit);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

private:
    Database &m_db;
};

// While one lives, the time does not count against the statement deadline (see StatementDeadline).
class DeadlinePause
{
public:
    explicit DeadlinePause(Database &db);
    ~DeadlinePause();
    DeadlinePause(const DeadlinePause &) = delete;
    DeadlinePause &operator=(const DeadlinePause &) = delete;

private:
    Database &m_db;
    std::chrono::steady_clock::time_point m_start;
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
    bool m_writer = false; // holds the turn in the server's queue of writers
};

}
