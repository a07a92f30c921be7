#pragma once
// The front end of the Access (Jet) SQL dialect that the workstation speaks: one statement of the
// supported subset is compiled into a plan for SQLite and run on a connection. Parameters (":name")
// are bound by position, never pasted into the text.
//
// Date-time values are stored as text "yyyy-MM-dd HH:mm:ss.zzz" (local wall-clock time), so that
// text order is time order; Boolean columns hold -1 for true and 0 for false.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>

struct sqlite3;

namespace jet {

// A statement outside the subset or with a syntax error; nothing of it has run.
class SyntaxError : public std::runtime_error
{
public:
    SyntaxError(const QString &message, int position);
    int position() const { return m_position; } // 1-based character position in the SQL text
    QString message() const { return m_message; }

private:
    QString m_message;
    int m_position;
};

// A failure while running a compiled statement (constraint, busy, I/O...).
class ExecutionError : public std::runtime_error
{
public:
    explicit ExecutionError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

enum class ColumnType { Integer, Float, String, Boolean, DateTime };

struct Column
{
    QString name;
    ColumnType type = ColumnType::String;
    int size = 0; // declared length of a text column, 0 when unknown or not text
    // The table column a plain column reads (through views too); empty for a computed one.
    QString originTable;
    QString originColumn;
};

struct Result
{
    QList<Column> columns;     // select only
    QList<QVariantList> rows;  // select only; Null is an invalid QVariant, date-times QDateTime
    qint64 rowsAffected = 0;   // insert, update, delete
};

class Plan; // opaque: the compiled statement

// Compiles one statement. Throws SyntaxError.
std::shared_ptr<const Plan> compileForSqlite(const QString &sql);
// Number of positional parameters the statement names.
int parameterCount(const Plan &plan);
// Throws SyntaxError, at the place of the first table or view the statement names that `reachable`
// refuses; a server uses it to keep statements to the tables they are meant for.
void checkTables(const Plan &plan, const std::function<bool(const QString &name)> &reachable);
bool isQuery(const Plan &plan);

// Registers what compiled statements need on a connection: the case-insensitive collation "JET"
// (right for Cyrillic as for Latin), Like, Date(), Now() on the given clock, and the rest.
void registerSqliteExtensions(sqlite3 *db, std::function<QDateTime()> clock);

// Runs a plan with its parameters inside the caller's transaction. Throws ExecutionError, or
// SyntaxError when the parameter count does not match.
Result execute(sqlite3 *db, const Plan &plan, const QVariantList &params);

// Runs a query plan and counts the rows it returns, reading none of them. Throws as execute does,
// and ExecutionError for a plan that is not a query.
qint64 countRows(sqlite3 *db, const Plan &plan, const QVariantList &params);

// Receives the values of a query's rows as they are read, so a large result need not be held as
// variants first. Text arrives as UTF-8 straight from the database.
class RowVisitor
{
public:
    virtual ~RowVisitor() = default;
    // Before the first row: `columns` gives the result's columns as they stand when it is called,
    // valid until the query ends. It also settles their types from then on (a column that no value
    // has typed yet stays text), for a visitor that hands the columns on before the last row.
    // `typesKnown` tells, as long, whether every column's type is known yet, so that a visitor can
    // wait for that before it settles them.
    virtual void columnsReady(const std::function<QList<Column>()> &columns, const std::function<bool()> &typesKnown)
    {
        Q_UNUSED(columns)
        Q_UNUSED(typesKnown)
    }
    virtual void beginRow(int columnCount) = 0;
    virtual void null() = 0;
    virtual void integer(qint64 value) = 0;
    virtual void real(double value) = 0;
    virtual void boolean(bool value) = 0;
    virtual void text(const char *utf8, int length) = 0;
    virtual void dateTime(const QDateTime &value) = 0;
};

// Runs a query plan, handing each value to the visitor; returns the columns, whose types the
// first values settle where neither schema nor statement does. Throws as execute does, and
// ExecutionError for a plan that is not a query.
QList<Column> executeQuery(sqlite3 *db, const Plan &plan, const QVariantList &params, RowVisitor &visitor);

}
