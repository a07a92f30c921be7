#include "Apply.h"

#include "Database.h"
#include "protocol/DeltaReader.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>

#include <memory>

namespace dalsrv {

namespace {

enum class Kind { Integer, Float, Text, Boolean, DateTime };

struct Column
{
    QString name;
    Kind kind;
    bool rowid = false; // the table's INTEGER PRIMARY KEY: the rowid under another name
};

// Columns of a table by lower-case name, from the declared types of the schema.
QHash<QString, Column> tableColumns(Database &db, const QString &table)
{
    QHash<QString, Column> columns;
    Statement info(db, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?)"));
    info.bind(1, table);
    int keyColumns = 0;
    QString integerKey;
    while (info.step()) {
        const QString name = info.column(0).toString();
        const QString type = info.column(1).toString();
        Kind kind = Kind::Text;
        if (type.contains(QLatin1String("BOOL")))
            kind = Kind::Boolean;
        else if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
            kind = Kind::DateTime;
        else if (type.contains(QLatin1String("INT")))
            kind = Kind::Integer;
        else if (type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("REAL")))
            kind = Kind::Float;
        columns.insert(name.toLower(), {name, kind});
        if (info.columnInt(2) > 0) {
            ++keyColumns;
            if (type == QLatin1String("INTEGER"))
                integerKey = name.toLower();
        }
    }
    if (columns.isEmpty())
        throw DatabaseError(QStringLiteral("table %1 does not exist").arg(table));
    if (keyColumns == 1 && !integerKey.isEmpty())
        columns[integerKey].rowid = true;
    return columns;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A Boolean column holds Jet's True whatever the client sent for true; every other value is bound
// by the storage rules.
QVariant storedValue(const Column &column, const QVariant &value)
{
    if (column.kind != Kind::Boolean || !value.isValid() || value.isNull())
        return value;
    return value.toBool() ? jet::StoredTrue : 0;
}

// A condition that holds when the column still has the value read (Null equal to Null).
QString sameAs(const Column &column)
{
    const QString c = quoted(column.name);
    switch (column.kind) {
    case Kind::Boolean:
        return QStringLiteral("(%1 <> 0) IS (? <> 0)").arg(c);
    case Kind::Text:
        // A change of letter case is a change too, whatever the column's collation.
        return QStringLiteral("%1 IS ? COLLATE BINARY").arg(c);
    default:
        return QStringLiteral("%1 IS ?").arg(c);
    }
}

class Applier
{
public:
    Applier(Database &db, const QString &table, const QString &key)
        : m_db(db), m_table(table), m_columns(tableColumns(db, table))
    {
        const auto it = m_columns.constFind(key.toLower());
        if (it == m_columns.cend())
            throw DatabaseError(QStringLiteral("table %1 has no column %2").arg(table, key));
        m_key = *it;
    }

    // The key an insert was given; none for a modify or delete.
    std::optional<qint64> apply(const protocol::DeltaRecord &record)
    {
        switch (record.kind) {
        case protocol::DeltaRecord::Insert:
            return insert(record.newValues);
        case protocol::DeltaRecord::Modify:
            modify(record.oldValues, record.newValues);
            break;
        case protocol::DeltaRecord::Delete:
            remove(record.oldValues);
            break;
        }
        return std::nullopt;
    }

private:
    // The fields of a record that are columns of the table, the key left out.
    QList<QPair<Column, QVariant>> columnValues(const QVariantMap &values) const
    {
        QList<QPair<Column, QVariant>> result;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const auto column = m_columns.constFind(it.key().toLower());
            if (column != m_columns.cend() && column->name != m_key.name)
                result.append({*column, storedValue(*column, it.value())});
        }
        return result;
    }

    QVariant keyValue(const QVariantMap &old) const
    {
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            if (it.key().compare(m_key.name, Qt::CaseInsensitive) == 0 && !it.value().isNull())
                return it.value();
        throw DatabaseError(QStringLiteral("the record carries no %1").arg(m_key.name));
    }

    std::optional<qint64> insert(const QVariantMap &values)
    {
        const auto fields = columnValues(values);
        QStringList names, marks;
        QVariantList params;
        for (const auto &f : fields) {
            names << quoted(f.first.name);
            marks << QStringLiteral("?");
            params << f.second;
        }
        const QString sql = fields.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
            : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(quoted(m_table), names.join(QLatin1String(", ")),
                                                                   marks.join(QLatin1String(", ")));
        Statement &statement = prepared(sql);
        statement.bindAll(params);
        statement.run();
        // The key of every table that applies is its INTEGER PRIMARY KEY, the row's id.
        return m_key.rowid ? std::optional<qint64>(m_db.lastInsertId()) : std::nullopt;
    }

    // The WHERE clause that finds the row as it was read; its parameters are appended to params.
    QString originalRow(const QVariantMap &old, QVariantList &params) const
    {
        QStringList conditions{QStringLiteral("%1 = ?").arg(quoted(m_key.name))};
        params << keyValue(old);
        for (const auto &f : columnValues(old)) {
            conditions << sameAs(f.first);
            params << f.second;
        }
        return conditions.join(QLatin1String(" AND "));
    }

    void modify(const QVariantMap &old, const QVariantMap &values)
    {
        const auto fields = columnValues(values);
        QStringList assignments;
        QVariantList params;
        for (const auto &f : fields) {
            assignments << QStringLiteral("%1 = ?").arg(quoted(f.first.name));
            params << f.second;
        }
        if (assignments.isEmpty()) // nothing of the table changed; still the row must be as read
            assignments << QStringLiteral("%1 = %1").arg(quoted(m_key.name));
        const QString where = originalRow(old, params);
        Statement &statement =
            prepared(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(m_table), assignments.join(QLatin1String(", ")), where));
        statement.bindAll(params);
        statement.run();
        if (m_db.changes() == 0)
            throw DatabaseError(notAsRead(old));
    }

    void remove(const QVariantMap &old)
    {
        QVariantList params;
        const QString where = originalRow(old, params);
        Statement &statement = prepared(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(m_table), where));
        statement.bindAll(params);
        statement.run();
        if (m_db.changes() == 0)
            throw DatabaseError(notAsRead(old));
    }

    // The records of a change log mostly carry the same fields, so their statements repeat: each is
    // prepared once. A log of many shapes keeps only the latest few.
    Statement &prepared(const QString &sql)
    {
        static constexpr qsizetype Kept = 16;
        if (const auto it = m_statements.constFind(sql); it != m_statements.cend())
            return **it;
        if (m_statements.size() >= Kept)
            m_statements.clear();
        return **m_statements.insert(sql, std::make_shared<Statement>(m_db, sql));
    }

    QString notAsRead(const QVariantMap &old) const
    {
        const QVariant key = keyValue(old);
        Statement exists(m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(quoted(m_table), quoted(m_key.name)));
        exists.bind(1, key);
        exists.step();
        const QString where = QStringLiteral("%1 %2 = %3").arg(m_table, m_key.name, key.toString());
        return exists.columnInt(0) == 0 ? QStringLiteral("Record not found: %1 was deleted by another user").arg(where)
                                        : QStringLiteral("Record changed by another user: %1").arg(where);
    }

    Database &m_db;
    QString m_table;
    QHash<QString, Column> m_columns;
    Column m_key;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
};

// The outcome of a kept apply as the server keeps it under its token.
QString encodedOutcome(const ApplyOutcome &outcome)
{
    QCborArray messages, failed, keys;
    for (const QString &m : outcome.messages)
        messages.append(m);
    for (int i : outcome.failed)
        failed.append(i);
    for (const std::optional<qint64> &k : outcome.keys)
        keys.append(k ? QCborValue(*k) : QCborValue(QCborValue::Null));
    const QCborMap map{{QStringLiteral("errors"), outcome.errors}, {QStringLiteral("messages"), messages},
                       {QStringLiteral("failed"), failed}, {QStringLiteral("keys"), keys}};
    return QString::fromLatin1(QCborValue(map).toCbor().toBase64());
}

ApplyOutcome decodedOutcome(const QString &text)
{
    const QCborMap map = QCborValue::fromCbor(QByteArray::fromBase64(text.toLatin1())).toMap();
    ApplyOutcome outcome;
    outcome.errors = int(map.value(QStringLiteral("errors")).toInteger());
    for (const QCborValue &m : map.value(QStringLiteral("messages")).toArray())
        outcome.messages << m.toString();
    for (const QCborValue &i : map.value(QStringLiteral("failed")).toArray())
        outcome.failed << int(i.toInteger());
    for (const QCborValue &k : map.value(QStringLiteral("keys")).toArray())
        outcome.keys << (k.isInteger() ? std::optional<qint64>(k.toInteger()) : std::nullopt);
    return outcome;
}

std::optional<ApplyOutcome> keptOutcome(Database &db, const QString &token)
{
    Statement kept(db, QStringLiteral("SELECT outcome FROM DalsrvApplies WHERE token = ?"));
    kept.bind(1, token);
    if (!kept.step())
        return std::nullopt;
    return decodedOutcome(kept.column(0).toString());
}

void keepOutcome(Database &db, const QString &token, const ApplyOutcome &outcome)
{
    Statement keep(db, QStringLiteral("INSERT INTO DalsrvApplies(token, outcome, at) VALUES (?, ?, datetime('now'))"));
    keep.bindAll({token, encodedOutcome(outcome)});
    keep.run();
}

}

ApplyOutcome applyDelta(Database &db, const QString &table, const QString &key, protocol::DeltaReader &delta,
                        int maxErrors, const std::function<void(const ApplyOutcome &)> &beforeCommit, const QString &token)
{
    Transaction tx(db, Transaction::Immediate);
    // Asked in the write transaction: the first sending may still be running on a connection the
    // server has not yet seen go, and the writers take their turns.
    if (!token.isEmpty()) {
        if (std::optional<ApplyOutcome> kept = keptOutcome(db, token)) {
            if (beforeCommit)
                beforeCommit(*kept);
            return *kept;
        }
    }
    ApplyOutcome outcome;
    Applier applier(db, table, key);
    protocol::DeltaRecord record;
    for (int i = 0; delta.next(record); ++i) {
        // Each record is a statement too short for the running statement's own checks: the apply
        // as a whole stops at the request's deadline, when the server stops or the client leaves.
        db.checkStop();
        try {
            outcome.keys << applier.apply(record);
        } catch (const DatabaseError &e) {
            if (db.interruption() != Interruption::None)
                throw; // the whole apply was stopped, not this record
            outcome.keys << std::nullopt;
            ++outcome.errors;
            if (outcome.messages.size() < protocol::MaxApplyMessages)
                outcome.messages << e.message();
            outcome.failed << i;
            if (maxErrors >= 0 && outcome.errors > maxErrors) {
                outcome.failed.clear();
                for (qint64 j = 0; j < delta.count(); ++j)
                    outcome.failed << int(j);
                outcome.keys.clear(); // nothing was kept
                if (beforeCommit)
                    beforeCommit(outcome);
                return outcome; // the guard rolls everything back
            }
        }
    }
    if (!token.isEmpty())
        keepOutcome(db, token, outcome);
    if (beforeCommit)
        beforeCommit(outcome);
    tx.commit();
    return outcome;
}

ApplyOutcome applyDelta(Database &db, const QString &table, const QString &key,
                        const QList<protocol::DeltaRecord> &delta, int maxErrors)
{
    protocol::DeltaReader reader(delta);
    return applyDelta(db, table, key, reader, maxErrors);
}

}
