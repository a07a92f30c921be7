/*
 * Shared SQLite plumbing for the Jet layer. Connection errors are turned into ExecutionError, and
 * date-times are written as local-time text "yyyy-MM-dd HH:mm:ss.zzz" and read back. Qt variants
 * are bound as parameters. A process-wide pool keeps prepared statements per connection, keyed by
 * SQL text: PreparedStatement takes an idle statement from the pool when it can and gives it back
 * on destruction. A connection takes part only between keepStatements and dropStatements.
 * Savepoint rolls back any work that is not released.
 */
#include "Storage.h"

#include "Jet.h"

#include <sqlite3.h>

#include <cctype>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>

namespace jet {

namespace {

// Jet keeps a time of day on its day zero.
const QDate DayZero(1899, 12, 30);

// The two halves of the stored text; storedDateTime, bindValue and the QTime case all build it
// from these, so every bound date-time has the same shape.
QString dateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
QString timeText(const QTime &time) { return time.toString(QStringLiteral("HH:mm:ss.zzz")); }

// Assumes the caller has already checked that each character is a digit; here n is at most 4.
int digits(const char *s, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i)
        value = value * 10 + (s[i] - '0');
    return value;
}

}

void raiseError(sqlite3 *db)
{
    throw ExecutionError(QString::fromUtf8(sqlite3_errmsg(db)));
}

QString storedDateTime(const QDateTime &value)
{
    // The value is converted to local time and the offset is dropped, so reading the text back
    // gives a local QDateTime.
    const QDateTime local = value.toLocalTime();
    return dateText(local.date()) + QLatin1Char(' ') + timeText(local.time());
}

bool isStoredDateTime(const char *text, int length)
{
    // Only the full 23-character shape matches: 'd' stands for any digit and every other character
    // must match exactly. A text of 10 or 19 characters is not recognised here, although
    // readStoredDateTime accepts it.
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (length != int(sizeof shape) - 1)
        return false;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (shape[i] == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(shape[i]))
            return false;
    }
    return true;
}

std::optional<QDateTime> readStoredDateTime(const char *s, int n)
{
    // The k >= n check keeps a short text from being read past its end.
    auto allDigits = [&](int from, int count) {
        for (int k = from; k < from + count; ++k) {
            if (k >= n || !std::isdigit(static_cast<unsigned char>(s[k])))
                return false;
        }
        return true;
    };
    // Three lengths are accepted: 10 for a date only, 19 with seconds, and 23 with milliseconds.
    // Only the digit positions are checked, never the separators.
    if ((n != 10 && n != 19 && n != 23) || !allDigits(0, 4) || !allDigits(5, 2) || !allDigits(8, 2))
        return std::nullopt;
    const QDate date(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
    QTime time(0, 0);
    // When the time fields are not all digits, the time stays at midnight instead of failing.
    if (n >= 19 && allDigits(11, 2) && allDigits(14, 2) && allDigits(17, 2))
        time = QTime(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2), n == 23 ? digits(s + 20, 3) : 0);
    // A date such as month 13 fails here and yields no value.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &v)
{
    auto bindText = [&](const QString &s) {
        const QByteArray utf8 = s.toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    int rc = SQLITE_OK;
    // Both an invalid variant and a null one bind NULL.
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            // true is stored as StoredTrue and false as 0.
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? StoredTrue : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // An unsigned value above the qint64 maximum cannot be bound as an integer, so it goes
            // in as a double and loses precision beyond 2^53.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
            else
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        // Bound in the stored text form so it compares with stored values as text.
        case QMetaType::QDateTime:
            rc = bindText(storedDateTime(v.toDateTime()));
            break;
        case QMetaType::QDate: // the day at midnight, written as such even where midnight is skipped
            rc = bindText(dateText(v.toDate()) + QStringLiteral(" 00:00:00.000"));
            break;
        // A time alone is placed on Jet's day zero.
        case QMetaType::QTime:
            rc = bindText(dateText(DayZero) + QLatin1Char(' ') + timeText(v.toTime()));
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is freed when
            // this case ends.
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Any other type is bound as its toString text.
            rc = bindText(v.toString());
        }
    }
    if (rc != SQLITE_OK)
        raiseError(db);
}

namespace {

// The statements kept per connection, free for use, by their text. A connection is used by one
// thread at a time; the lock is for the map of connections.
struct KeptStatements
{
    // A connection keeps at most this many, each of a text no longer than LargestKept: the ones a
    // till sends again and again are short, and a long one is not worth its memory.
    static constexpr int MaxPerConnection = 128;
    static constexpr qsizetype LargestKept = 16 * 1024;
    struct Connection
    {
        // Maps each SQL text to its idle statements. count is the total across every text and is
        // capped by MaxPerConnection.
        QHash<QByteArray, std::vector<sqlite3_stmt *>> free;
        int count = 0;
    };
    // The mutex guards the map and every Connection inside it.
    std::mutex mutex;
    std::unordered_map<sqlite3 *, Connection> connections;
};

KeptStatements &kept()
{
    // A function-local static, created on first use with thread-safe initialisation.
    static KeptStatements statements;
    return statements;
}

}

void keepStatements(sqlite3 *db)
{
    std::lock_guard lock(kept().mutex);
    // A second call leaves an existing pool as it is.
    kept().connections.try_emplace(db);
}

void dropStatements(sqlite3 *db)
{
    std::lock_guard lock(kept().mutex);
    const auto it = kept().connections.find(db);
    if (it == kept().connections.end())
        return;
    // Only idle statements are in the map. A statement in use when its connection is dropped is
    // not found on its destruction and is finalised directly.
    for (const std::vector<sqlite3_stmt *> &statements : std::as_const(it->second.free))
        for (sqlite3_stmt *statement : statements)
            sqlite3_finalize(statement);
    kept().connections.erase(it);
}

PreparedStatement::PreparedStatement(sqlite3 *db, const QByteArray &sql) : m_db(db)
{
    {
        std::lock_guard lock(kept().mutex);
        const auto connection = kept().connections.find(db);
        // A statement is pooled only when its connection is registered and its text is at most
        // LargestKept. A non-null m_text marks it for return to the pool, even when a fresh one
        // has to be prepared.
        if (connection != kept().connections.end() && sql.size() <= KeptStatements::LargestKept) {
            m_text = sql;
            const auto it = connection->second.free.find(sql);
            if (it != connection->second.free.end() && !it->empty()) {
                // Takes the most recently returned idle statement.
                m_stmt = it->back();
                it->pop_back();
                --connection->second.count;
                return;
            }
        }
    }
    // The lock is released before preparing. SQLITE_PREPARE_PERSISTENT tells SQLite the statement
    // will live long.
    const unsigned flags = m_text.isNull() ? 0 : SQLITE_PREPARE_PERSISTENT;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), flags, &m_stmt, nullptr) != SQLITE_OK)
        raiseError(db);
}

PreparedStatement::~PreparedStatement()
{
    if (!m_stmt)
        return;
    if (!m_text.isNull()) {
        // Reset and cleared before pooling, so the next user starts with no pending step and no
        // stale values.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        std::lock_guard lock(kept().mutex);
        const auto connection = kept().connections.find(m_db);
        // When the connection has been dropped or its pool is full, the statement is finalised.
        if (connection != kept().connections.end() && connection->second.count < KeptStatements::MaxPerConnection) {
            connection->second.free[m_text].push_back(m_stmt);
            ++connection->second.count;
            return;
        }
    }
    sqlite3_finalize(m_stmt);
}

void PreparedStatement::bindAll(const QVariantList &values)
{
    // values[i] is bound to parameter i + 1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool PreparedStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is taken before the reset, since the reset may replace it. Resetting before the
    // throw leaves the statement usable, and poolable, afterwards.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw ExecutionError(message);
}

void PreparedStatement::run()
{
    // Steps to the end, discarding rows, then resets so the statement can run again.
    while (step()) {
    }
    reset();
}

void PreparedStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int PreparedStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QVariant PreparedStatement::column(int index) const
{
    // Maps the storage class of the current row's value to a variant; text is the default case.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, index)),
                                   sqlite3_column_bytes(m_stmt, index)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index)),
                                          sqlite3_column_bytes(m_stmt, index)));
    }
}

qint64 PreparedStatement::columnInt(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

Savepoint::Savepoint(sqlite3 *db) : m_db(db)
{
    // The name is fixed, so a nested Savepoint works: ROLLBACK TO and RELEASE act on the most
    // recent savepoint of that name.
    if (sqlite3_exec(db, "SAVEPOINT jet_savepoint", nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseError(db);
}

Savepoint::~Savepoint()
{
    if (!m_released) {
        // Errors are ignored here because a destructor must not throw.
        sqlite3_exec(m_db, "ROLLBACK TO jet_savepoint", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE jet_savepoint", nullptr, nullptr, nullptr);
    }
}

void Savepoint::release()
{
    if (sqlite3_exec(m_db, "RELEASE jet_savepoint", nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseError(m_db);
    // Set only after RELEASE succeeds, so a failed release still leaves the destructor to roll
    // back.
    m_released = true;
}

}
