#include "Database.h"

#include "Clock.h"
#include "jet/Jet.h"

#include <QDateTime>
#include <sqlite3.h>

namespace dalsrv {

namespace {
constexpr int BusyTimeoutMs = 20000; // below the client's 30 s wait, so the client hears why
}

Database::Database(const QString &path, const ServerClock &clock)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(QStringLiteral("cannot open database %1: %2").arg(path, message));
    }
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    try {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        jet::registerSqliteExtensions(m_db, [&clock] { return clock.now(); });
        // The server's own clock, for the view SrvrTime.
        sqlite3_create_function_v2(
            m_db, "dalsrv_servertime", 0, SQLITE_UTF8, const_cast<ServerClock *>(&clock),
            [](sqlite3_context *ctx, int, sqlite3_value **) {
                const auto *c = static_cast<const ServerClock *>(sqlite3_user_data(ctx));
                const QByteArray text = jet::storedDateTime(c->now()).toUtf8();
                sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

Database::~Database()
{
    sqlite3_close_v2(m_db);
}

QString Database::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 Database::changes() const
{
    return sqlite3_changes64(m_db);
}

void Database::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Transaction::Transaction(Database &db, Mode mode) : m_db(db)
{
    db.exec(mode == Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (m_open)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

}
