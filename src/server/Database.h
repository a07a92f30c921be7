#pragma once
// One SQLite connection of the server, set up for a shop's data: WAL journal, full synchronous writes
// (a paid sale survives a power cut), a busy writer waits instead of failing, and the functions and
// collation of the SQL front end registered. Plus the RAII guards the server uses around it.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace dalsrv {

class ServerClock;

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// How date-times are stored: text in local wall-clock time, so text order is time order.
QString storedDateTime(const QDateTime &value);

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

// A prepared statement of the server's own SQL (schema, apply, seeding). Values bind by position:
// Booleans as -1/0, date-times as stored text.
class Statement
{
public:
    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QVariantList &values);
    bool step();          // true while a row is available
    void run();           // steps to the end, then resets for the next use
    void reset();
    int columnCount() const;
    QVariant column(int index) const; // 0-based
    qint64 columnInt(int index) const;

private:
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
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
