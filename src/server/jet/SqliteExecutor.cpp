// Runs compiled plans on a SQLite connection: binds the parameters, reads rows into variants
// typed as Jet would type them, and carries out an update over a join row by row.

#include "Jet.h"
#include "SqliteEmitter.h"
#include "Storage.h"

#include <algorithm>
#include <sqlite3.h>

#include <QRegularExpression>

#include <cstdlib>
#include <memory>
#include <vector>

namespace jet {

namespace {

// Binds the statement's parameters ?N to the caller's values by position; internal parameters
// (named :rz_...) are left to the caller.
void bindParameters(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    // SQLite reports a parameter written ?N under the name "?N", so the digits after the mark give
    // the caller's position: "?3" takes params[2]. A named :rz_ parameter, or a nameless ? (whose
    // name is null), is skipped. A position outside 1..params.size() is left unbound, which SQLite
    // reads as NULL.
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        if (!name || name[0] != '?')
            continue;
        const int position = std::atoi(name + 1);
        if (position >= 1 && position <= params.size())
            bindValue(db, stmt, i, params.at(position - 1));
    }
}

// --- result columns ------------------------------------------------------------------------

std::optional<ColumnType> typeFromDeclaration(const char *declared, int *size)
{
    // No declaration (an expression or a view's computed column) gives no type. The checks run in
    // order and the first match wins, so "BOOLEAN" is Boolean before INT is looked for, and
    // "BIGINT" is Integer. Only the text types write *size: "VARCHAR(40)" gives String with size
    // 40, while "TEXT" leaves the caller's size as it was.
    if (!declared)
        return std::nullopt;
    const QString decl = QString::fromUtf8(declared).trimmed().toUpper();
    // Static, so the pattern is compiled once and not on every column of every query.
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    if (decl.startsWith(u"BOOL"))
        return ColumnType::Boolean;
    if (decl.startsWith(u"DATE") || decl.startsWith(u"TIME"))
        return ColumnType::DateTime;
    if (decl.contains(u"INT"))
        return ColumnType::Integer;
    if (decl.contains(u"REAL") || decl.contains(u"FLOA") || decl.contains(u"DOUB") || decl.contains(u"NUMERIC")
        || decl.contains(u"DECIMAL") || decl.contains(u"CURRENCY") || decl.contains(u"MONEY"))
        return ColumnType::Float;
    if (decl.contains(u"CHAR") || decl.contains(u"TEXT") || decl.contains(u"CLOB")) {
        if (const auto m = sized.match(decl); m.hasMatch())
            *size = m.captured(1).toInt();
        return ColumnType::String;
    }
    return std::nullopt;
}

// The declared type of a column that a computed result takes its type from (Trim(name)).
const char *declaredTypeOf(sqlite3 *db, const ColumnHint &hint)
{
    // The tables are tried in the order of sourceTables, and the first one where SQLite finds the
    // column gives its declared type. A null schema name lets SQLite search every attached
    // database. When no table has the column, nullptr makes typeFromDeclaration report no type.
    for (const QString &table : hint.sourceTables) {
        const char *declared = nullptr;
        if (sqlite3_table_column_metadata(db, nullptr, table.toUtf8().constData(),
                                          hint.sourceColumn.toUtf8().constData(), &declared, nullptr,
                                          nullptr, nullptr, nullptr)
            == SQLITE_OK)
            return declared;
    }
    return nullptr;
}

// A result column as described, plus whether its type is settled; while typeKnown is false,
// readValue settles it from the first value that is not null.
struct ColumnReader
{
    Column column;
    bool typeKnown = false;
};

// A date-time column's stored text; a text that is not one is handed on as text.
void readDateTime(sqlite3_stmt *stmt, int i, RowVisitor &visitor)
{
    // The text is fetched before its byte count, so the length is that of the converted text.
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    const int length = sqlite3_column_bytes(stmt, i);
    if (const std::optional<QDateTime> value = readStoredDateTime(text, length))
        return visitor.dateTime(*value);
    visitor.text(text, length);
}

void readValue(sqlite3_stmt *stmt, int i, ColumnReader &reader, RowVisitor &visitor)
{
    // A null never settles the type, so a column whose first rows are null stays open until a
    // value arrives.
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return visitor.null();
    if (!reader.typeKnown) {
        // Neither the schema nor the statement says (a view's computed column): the first value does.
        reader.typeKnown = true;
        // Integer storage gives Integer, float storage gives Float, and text of the exact
        // 23-character stored date-time shape gives DateTime; any other text, or a blob, gives
        // String. Every later row is then read through the accessor of that type, which lets
        // SQLite convert it.
        if (storage == SQLITE_INTEGER)
            reader.column.type = ColumnType::Integer;
        else if (storage == SQLITE_FLOAT)
            reader.column.type = ColumnType::Float;
        else if (isStoredDateTime(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i)))
            reader.column.type = ColumnType::DateTime;
        else
            reader.column.type = ColumnType::String;
    }
    switch (reader.column.type) {
    case ColumnType::Integer:
        return visitor.integer(sqlite3_column_int64(stmt, i));
    case ColumnType::Float:
        return visitor.real(sqlite3_column_double(stmt, i));
    case ColumnType::Boolean:
        return visitor.boolean(sqlite3_column_int64(stmt, i) != 0);
    case ColumnType::DateTime:
        // A DateTime column that holds a number instead of text is handed on as that number.
        if (storage == SQLITE_TEXT)
            return readDateTime(stmt, i, visitor);
        return visitor.real(sqlite3_column_double(stmt, i));
    case ColumnType::String:
        break;
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    visitor.text(text, sqlite3_column_bytes(stmt, i));
}

// Collects the rows as variants, for the callers that want a Result.
class VariantRows : public RowVisitor
{
public:
    // The rows are kept by reference, so the caller's list fills directly. Each value is appended
    // to the last row, which means beginRow must come before the values of that row.
    explicit VariantRows(QList<QVariantList> &rows) : m_rows(rows) {}
    void beginRow(int columnCount) override
    {
        m_rows.append(QVariantList());
        m_rows.last().reserve(columnCount);
    }
    void null() override { m_rows.last().append(QVariant()); }
    void integer(qint64 value) override { m_rows.last().append(QVariant(qlonglong(value))); }
    void real(double value) override { m_rows.last().append(QVariant(value)); }
    void boolean(bool value) override { m_rows.last().append(QVariant(value)); }
    void text(const char *utf8, int length) override { m_rows.last().append(QString::fromUtf8(utf8, length)); }
    void dateTime(const QDateTime &value) override { m_rows.last().append(QVariant(value)); }

private:
    QList<QVariantList> &m_rows;
};

// Name, type and size of each result column: the declared type of a plain column first, then
// what the statement says (an & is text, Sum a float), then the column a Trim or Min reads.
std::vector<ColumnReader> describeColumns(sqlite3 *db, sqlite3_stmt *stmt, const Plan &plan)
{
    // Hints are used only when there is exactly one per column; a * leaves plan.hints empty, and
    // then only the declared types count. A declared type comes first; otherwise hint.type, and
    // then the source column's type. For Trim(name) over VARCHAR(40), with no declared type, the
    // result is String with size 40. A column still untyped is read as String but left open for
    // readValue to settle.
    const int count = sqlite3_column_count(stmt);
    std::vector<ColumnReader> readers(static_cast<size_t>(count));
    const bool hinted = plan.hints.size() == size_t(count);
    for (int i = 0; i < count; ++i) {
        ColumnReader &r = readers[size_t(i)];
        r.column.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        r.column.originTable = QString::fromUtf8(sqlite3_column_table_name(stmt, i));
        r.column.originColumn = QString::fromUtf8(sqlite3_column_origin_name(stmt, i));
        int size = 0;
        std::optional<ColumnType> type = typeFromDeclaration(sqlite3_column_decltype(stmt, i), &size);
        if (hinted) {
            const ColumnHint &hint = plan.hints[size_t(i)];
            if (!hint.sourceColumn.isEmpty()) {
                int sourceSize = 0;
                const auto sourceType = typeFromDeclaration(declaredTypeOf(db, hint), &sourceSize);
                if (!type)
                    type = hint.type ? hint.type : sourceType;
                // Even when the statement declares a String, a String source column supplies the
                // size.
                if (type == ColumnType::String && sourceType == ColumnType::String)
                    size = sourceSize;
            } else if (!type) {
                type = hint.type;
            }
        }
        r.typeKnown = type.has_value();
        r.column.type = type.value_or(ColumnType::String);
        r.column.size = r.column.type == ColumnType::String ? size : 0;
    }
    return readers;
}

QList<Column> runQuery(sqlite3 *db, const Plan &plan, const QVariantList &params, RowVisitor &visitor)
{
    // The parameters are bound before the columns are described, and describing reads declared
    // types from the prepared statement. Each call to columns copies the readers as they are at
    // that moment, so the list reflects any types that readValue has settled by then.
    PreparedStatement stmt(db, plan.sql);
    bindParameters(db, stmt, params);
    std::vector<ColumnReader> readers = describeColumns(db, stmt, plan);
    const auto columns = [&readers] {
        QList<Column> list;
        for (const ColumnReader &r : readers)
            list.append(r.column);
        return list;
    };
    // The visitor gets two callbacks. The first fixes every open column as it stands (String)
    // before returning the list, so no type is inferred later. The second tells whether every type
    // is already settled.
    visitor.columnsReady(
        [&readers, &columns] {
            for (ColumnReader &r : readers)
                r.typeKnown = true;
            return columns();
        },
        [&readers] { return std::all_of(readers.cbegin(), readers.cend(), [](const ColumnReader &r) { return r.typeKnown; }); });
    const int count = int(readers.size());
    while (stmt.step()) {
        visitor.beginRow(count);
        for (int i = 0; i < count; ++i)
            readValue(stmt, i, readers[size_t(i)], visitor);
    }
    // Read after the rows, so the list includes the types that were settled by the first values.
    return columns();
}

Result runCommand(sqlite3 *db, const Plan &plan, const QVariantList &params)
{
    // Every row is stepped through and discarded. sqlite3_changes64 then gives the rows changed by
    // this statement, not counting changes made by triggers.
    PreparedStatement stmt(db, plan.sql);
    bindParameters(db, stmt, params);
    while (stmt.step()) {
    }
    Result result;
    result.rowsAffected = sqlite3_changes64(db);
    return result;
}

void bindRow(sqlite3 *db, sqlite3_stmt *stmt, const char *name, sqlite3_int64 rowid)
{
    // A name the statement lacks has index 0, and binding to index 0 fails, which raises the
    // connection's error.
    if (sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, name), rowid) != SQLITE_OK)
        raiseError(db);
}

Result runJoinedUpdate(sqlite3 *db, const Plan &plan, const QVariantList &params)
{
    // If anything below throws, the savepoint is never released and its destructor rolls back, so
    // no write of this update survives.
    Savepoint savepoint(db);
    // The pairs are read in full first: writing a table while a query over it is pending would
    // let the query see rows move.
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> pairs;
    {
        PreparedStatement list(db, plan.sql);
        bindParameters(db, list, params);
        while (list.step())
            pairs.emplace_back(sqlite3_column_int64(list, 0), sqlite3_column_int64(list, 1));
    }
    // The values statement and the writes are prepared once and reused for every pair. The
    // caller's parameters are bound only once, because reset keeps bindings.
    PreparedStatement values(db, plan.valuesSql);
    bindParameters(db, values, params);
    std::vector<std::unique_ptr<PreparedStatement>> writes;
    for (const Plan::TableWrite &w : plan.writes)
        writes.push_back(std::make_unique<PreparedStatement>(db, w.sql));

    for (const auto &[row0, row1] : pairs) {
        bindRow(db, values, ":rz_row0", row0);
        bindRow(db, values, ":rz_row1", row1);
        if (!values.step()) { // a row deleted by a trigger of an earlier write
            values.reset();
            continue;
        }
        // Each write binds its value columns in order as ?1, ?2, and so on, then the rowid as the
        // next index. With valueColumns {0, 2}, ?1 takes column 0, ?2 takes column 2 and ?3 takes
        // the rowid. Everything is bound before values.reset(), because the column values last
        // only until the reset. After the reset no read is pending while the tables are written.
        for (size_t w = 0; w < writes.size(); ++w) {
            const Plan::TableWrite &write = plan.writes[w];
            sqlite3_stmt *stmt = *writes[w];
            int index = 1;
            for (int column : write.valueColumns) {
                if (sqlite3_bind_value(stmt, index++, sqlite3_column_value(values, column)) != SQLITE_OK)
                    raiseError(db);
            }
            if (sqlite3_bind_int64(stmt, index, write.rowSlot == 0 ? row0 : row1) != SQLITE_OK)
                raiseError(db);
        }
        values.reset();
        for (auto &write : writes) {
            // Each write is reset after its step so it can be bound again for the next pair; a
            // failing step throws.
            write->step();
            write->reset();
        }
    }
    savepoint.release();
    Result result;
    // The count is the number of pairs read, which includes any pair skipped above.
    result.rowsAffected = qint64(pairs.size());
    return result;
}

}

namespace {
void checkParameterCount(const Plan &plan, const QVariantList &params)
{
    // The count must match exactly, for example "The statement takes 2 parameter(s), 3 given".
    if (params.size() != plan.parameterCount)
        throw SyntaxError(QStringLiteral("The statement takes %1 parameter(s), %2 given")
                              .arg(plan.parameterCount)
                              .arg(params.size()),
                          1);
}
}

// Streams rows to the visitor; only a Query plan is accepted.
QList<Column> executeQuery(sqlite3 *db, const Plan &plan, const QVariantList &params, RowVisitor &visitor)
{
    checkParameterCount(plan, params);
    if (plan.kind != Plan::Query)
        throw ExecutionError(QStringLiteral("the statement returns no rows; send it with execute"));
    return runQuery(db, plan, params, visitor);
}

// Steps through every row without reading any column.
qint64 countRows(sqlite3 *db, const Plan &plan, const QVariantList &params)
{
    checkParameterCount(plan, params);
    if (plan.kind != Plan::Query)
        throw ExecutionError(QStringLiteral("the statement returns no rows"));
    PreparedStatement stmt(db, plan.sql);
    bindParameters(db, stmt, params);
    qint64 count = 0;
    while (stmt.step())
        ++count;
    return count;
}

// A Query collects its rows through VariantRows; the other kinds return only rowsAffected.
Result execute(sqlite3 *db, const Plan &plan, const QVariantList &params)
{
    checkParameterCount(plan, params);
    switch (plan.kind) {
    case Plan::Query: {
        Result result;
        VariantRows rows(result.rows);
        result.columns = runQuery(db, plan, params, rows);
        return result;
    }
    case Plan::Command:
        return runCommand(db, plan, params);
    case Plan::JoinedUpdate:
        return runJoinedUpdate(db, plan, params);
    }
    return Result();
}

}
