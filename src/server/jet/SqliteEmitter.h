#pragma once
// Turns a syntax tree into SQLite text and a plan the executor runs. Jet semantics that SQLite
// lacks come from functions and the collation registered by registerSqliteExtensions.

#include "Jet.h"
#include "Syntax.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace jet {

// What the statement itself tells about one result column; the declared type of a plain column
// comes from SQLite at run time.
struct ColumnHint
{
    std::optional<ColumnType> type;
    QString sourceColumn;   // a column whose declared type and size the result takes (Trim(x), Min(x))
    QStringList sourceTables; // tables that may hold sourceColumn, most likely first
};

class Plan
{
public:
    enum Kind {
        Query,       // select: one SQLite statement returning rows
        Command,     // insert, delete, single-table update
        JoinedUpdate // update over an inner join, run row by row
    };

    // One table written by a joined update: "UPDATE t SET a = ?1, b = ?2 WHERE rowid = ?3".
    struct TableWrite
    {
        QByteArray sql;
        std::vector<int> valueColumns; // columns of the values query, bound in order as ?1, ?2...
        int rowSlot = 0;               // 0: the first table's rowid, 1: the joined table's
    };

    Kind kind = Query;
    int parameterCount = 0;
    std::vector<TableName> tables; // what the statement names, for a caller that limits its reach
    QByteArray sql;                // Query, Command; for JoinedUpdate the query of row pairs
    std::vector<ColumnHint> hints; // Query: one per result column; empty when a * hides them
    QByteArray valuesSql;          // JoinedUpdate: new values of one row pair, :rz_row0/:rz_row1
    std::vector<TableWrite> writes;
};

// Throws SyntaxError for what the tree allows but SQLite cannot be given (for example a column
// of an update over a join without its table).
Plan emitSqlite(const Statement &statement);

// The type a Jet expression has whatever its operands hold, when that follows from the tree alone.
std::optional<ColumnType> staticType(const Expr &e);

}
