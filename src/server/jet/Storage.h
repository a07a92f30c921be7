#pragma once
// How values are stored in SQLite, and the guards around statements: one set of rules for the
// statements the front end compiles and for the server's own (schema, apply, seeding).
//
// - A date-time is text "yyyy-MM-dd HH:mm:ss.zzz" in local wall-clock time, so text order is time
//   order; a date is its day at midnight; a time of day sits on Jet's day zero, 1899-12-30.
// - A Boolean is -1 (Jet's True) or 0.
// - Integers are 64-bit; an unsigned value beyond the signed range is stored as a float, as SQLite
//   stores such a number written in a statement.
// - Bytes are a blob; any other value is its text; Null is Null.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace jet {

inline constexpr int StoredTrue = -1;

QString storedDateTime(const QDateTime &value);
// The stored text of a date-time read back ("yyyy-MM-dd", with " HH:mm:ss" and ".zzz" optional);
// nothing for any other text.
std::optional<QDateTime> readStoredDateTime(const char *text, int length);
// True for text of the full stored form (how a value of a column of no declared type is known).
bool isStoredDateTime(const char *text, int length);

// Throws ExecutionError with SQLite's last message on the connection.
[[noreturn]] void raiseError(sqlite3 *db);

// Binds one value by the rules above (index 1-based). Throws ExecutionError.
void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value);

// A connection that keeps the statements it has prepared, by their text, to use them again: on a
// table with triggers, preparing a statement compiles the triggers too and costs more than running
// it. keepStatements before its first statement; dropStatements before it closes.
void keepStatements(sqlite3 *db);
void dropStatements(sqlite3 *db);

// A prepared statement, finalized by its destructor (on a connection that keeps its statements,
// reset and kept for the next one of the same text). Each call throws ExecutionError with SQLite's
// message; a failed step also resets the statement, so it can run again.
class PreparedStatement
{
public:
    PreparedStatement(sqlite3 *db, const QByteArray &sql);
    PreparedStatement(sqlite3 *db, const QString &sql) : PreparedStatement(db, sql.toUtf8()) {}
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    operator sqlite3_stmt *() const { return m_stmt; }

    void bind(int index, const QVariant &value) { bindValue(m_db, m_stmt, index, value); }
    void bindAll(const QVariantList &values); // to ?1, ?2... in order
    bool step();  // true while a row is ready
    void run();   // steps to the end, then resets for the next use
    void reset(); // the bindings stay
    int columnCount() const;
    QVariant column(int index) const; // 0-based, as stored: Null, integer, float or text
    qint64 columnInt(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QByteArray m_text; // on a connection that keeps its statements: the text it is kept under
};

// Writes that must land all or none: a savepoint nests in the caller's transaction and makes one of
// its own when there is none; it is rolled back by the destructor unless release() ran.
class Savepoint
{
public:
    explicit Savepoint(sqlite3 *db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();

private:
    sqlite3 *m_db;
    bool m_released = false;
};

}
