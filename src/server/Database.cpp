/*
 * Wraps one SQLite connection, opened in WAL mode with full sync, and a Watch that stops
 * statements when the server stops, a deadline passes or the client leaves. The progress and busy
 * handlers both consult the Watch; StatementDeadline arms its deadline and clears an old stop
 * reason, and DeadlinePause and writer waits push the deadline back by the time spent waiting.
 * RequestTime fixes now() to one value for a request. Transaction takes the optional writer queue
 * before BEGIN IMMEDIATE and leaves it on commit, on failure or on destruction.
 */
#include "Database.h"

#include "Clock.h"
#include "WriteQueue.h"
#include "jet/Jet.h"

#include <QDateTime>
#include <sqlite3.h>

#include <thread>

namespace dalsrv {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {
constexpr milliseconds BusyTimeout{20000}; // below the client's 30 s wait, so the client hears why
constexpr milliseconds ProbeInterval{50};  // how often a running statement asks whether the client left
constexpr int ProgressSteps = 1000;        // virtual machine steps between two looks at the watch
}

struct Database::Watch
{
    const std::atomic<bool> *stopping = nullptr;
    std::function<bool()> clientGone;
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point nextProbe;
    Clock::time_point busySince;
    // Stays set once a reason is found, until StatementDeadline clears it.
    Interruption why = Interruption::None;

    // True once the statements are to stop; notes why. Once stopped, the rest of the request stops too.
    bool stopNow(bool countDeadline)
    {
        // A stop is sticky, so later statements in the same request stop at once.
        if (why != Interruption::None)
            return true;
        if (stopping && stopping->load(std::memory_order_relaxed)) {
            why = Interruption::Stopping;
            return true;
        }
        const Clock::time_point now = Clock::now();
        // The deadline is checked first; the client is asked at most once per ProbeInterval.
        if (countDeadline && now >= deadline)
            why = Interruption::Deadline;
        else if (clientGone && now >= nextProbe) {
            nextProbe = now + ProbeInterval;
            if (clientGone())
                why = Interruption::ClientGone;
        }
        return why != Interruption::None;
    }

    // A nonzero return makes SQLite interrupt the running statement.
    static int progress(void *watch) { return static_cast<Watch *>(watch)->stopNow(true) ? 1 : 0; }

    // SQLite's own busy wait, pause for pause, but one that gives up when the watch says so.
    static int busy(void *data, int count)
    {
        // Pauses in milliseconds; from the thirteenth call on, every pause is 100 ms.
        static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        auto *watch = static_cast<Watch *>(data);
        const Clock::time_point now = Clock::now();
        if (count == 0)
            watch->busySince = now;
        const milliseconds waited = std::chrono::duration_cast<milliseconds>(now - watch->busySince);
        // Returning 0 makes SQLite give up with SQLITE_BUSY. The deadline is not counted here
        // because it is pushed back by the wait below.
        if (watch->stopNow(false) || waited >= BusyTimeout)
            return 0;
        const milliseconds pause{count < int(std::size(pauses)) ? pauses[count] : pauses[std::size(pauses) - 1]};
        // The pause never runs past BusyTimeout: after 19990 ms waited, a 100 ms pause shrinks to
        // 10 ms.
        std::this_thread::sleep_for(std::min(pause, BusyTimeout - waited));
        if (watch->deadline != Clock::time_point::max()) // waiting for another writer is not this statement's work
            watch->deadline += Clock::now() - now;
        return 1;
    }
};

Database::Database(const QString &path, const ServerClock &clock) : m_clock(clock)
{
    // NOMUTEX leaves SQLite's connection unserialized, so one thread at a time must use it.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even on failure; its message is more specific than the one
        // for the bare code.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(QStringLiteral("cannot open database %1: %2").arg(path, message));
    }
    jet::keepStatements(m_db);
    // The handlers get this pointer; the heap object keeps its address for the connection's life.
    m_watch = std::make_unique<Watch>();
    sqlite3_busy_handler(m_db, &Watch::busy, m_watch.get());
    sqlite3_progress_handler(m_db, ProgressSteps, &Watch::progress, m_watch.get());
    try {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // The Jet extensions read time through now(), so they follow the server clock and any
        // fixed request time.
        jet::registerSqliteExtensions(m_db, [this] { return now(); });
        // The server's own clock, for the view SrvrTime.
        sqlite3_create_function_v2(
            m_db, "dalsrv_servertime", 0, SQLITE_UTF8, this,
            [](sqlite3_context *ctx, int, sqlite3_value **) {
                auto *db = static_cast<Database *>(sqlite3_user_data(ctx));
                const QByteArray text = jet::storedDateTime(db->now()).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, which is freed when the lambda
                // returns.
                sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the setup is undone here.
        jet::dropStatements(m_db);
        sqlite3_close(m_db);
        throw;
    }
}

Database::~Database()
{
    jet::dropStatements(m_db);
    sqlite3_close_v2(m_db);
}

QDateTime Database::now()
{
    // Outside RequestTime each call reads the clock; inside, the first call fixes the time and
    // later calls return it.
    if (!m_timeFixed)
        return m_clock.now();
    if (!m_requestTime)
        m_requestTime = m_clock.now();
    return *m_requestTime;
}

RequestTime::RequestTime(Database &db) : m_db(db)
{
    m_db.m_timeFixed = true;
    // Cleared so the request's first now() reads a fresh time.
    m_db.m_requestTime.reset();
}

RequestTime::~RequestTime()
{
    m_db.m_timeFixed = false;
    m_db.m_requestTime.reset();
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

void Database::watch(const std::atomic<bool> *stopping, std::function<bool()> clientGone)
{
    m_watch->stopping = stopping;
    m_watch->clientGone = std::move(clientGone);
}

Interruption Database::interruption() const
{
    return m_watch->why;
}

void Database::checkStop()
{
    // Uses the word "interrupted", and the reason stays in the Watch, so callers can tell a stop
    // from a record's own error.
    if (m_watch->stopNow(true))
        throw DatabaseError(QStringLiteral("interrupted"));
}

StatementDeadline::StatementDeadline(Database &db, milliseconds limit) : m_db(db)
{
    Database::Watch &watch = *db.m_watch;
    // Clears a reason left by an earlier request so a new statement is not stopped by it.
    watch.why = Interruption::None;
    watch.deadline = Clock::now() + limit;
    watch.nextProbe = Clock::now() + ProbeInterval;
}

StatementDeadline::~StatementDeadline()
{
    m_db.m_watch->deadline = Clock::time_point::max();
}

DeadlinePause::DeadlinePause(Database &db) : m_db(db), m_start(Clock::now()) {}

DeadlinePause::~DeadlinePause()
{
    Clock::time_point &deadline = m_db.m_watch->deadline;
    // Without an armed deadline the pause changes nothing.
    if (deadline != Clock::time_point::max())
        deadline += Clock::now() - m_start;
}

void Database::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message, and it is freed with sqlite3_free; without one the
        // connection's message is used.
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

void Database::enterWriters()
{
    // Without a queue, writers are left to SQLite's busy handler.
    if (!m_writers)
        return;
    const Clock::time_point since = Clock::now();
    // Waits up to BusyTimeout, giving up early when the Watch reports a stop.
    const bool entered = m_writers->enter(BusyTimeout, [this] { return m_watch->stopNow(false); });
    if (m_watch->deadline != Clock::time_point::max()) // waiting for other writers is not this request's work
        m_watch->deadline += Clock::now() - since;
    if (!entered) // the words SQLite uses when its own wait runs out
        throw DatabaseError(m_watch->why == Interruption::None ? QStringLiteral("database is locked")
                                                               : QStringLiteral("interrupted"));
}

void Database::leaveWriters()
{
    if (m_writers)
        m_writers->leave();
}

Transaction::Transaction(Database &db, Mode mode) : m_db(db)
{
    // The queue is entered before SQLite's write lock is asked for.
    if (mode == Immediate) {
        db.enterWriters();
        m_writer = true;
    }
    try {
        db.exec(mode == Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } catch (...) {
        // A failed BEGIN must not keep the queue held.
        if (m_writer)
            db.leaveWriters();
        throw;
    }
}

Transaction::~Transaction()
{
    if (m_open)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_writer)
        m_db.leaveWriters();
}

void Transaction::commit()
{
    // If COMMIT throws, the transaction stays open, and the destructor rolls it back and leaves
    // the queue.
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
    if (m_writer) { // the next writer need not wait for the rest of this request
        m_writer = false;
        m_db.leaveWriters();
    }
}

}
