// Functions and the collation that give SQLite the Jet semantics the emitted statements rely on:
// case-insensitive text order right for Cyrillic, Like with % and _, text made by &, and the
// server clock behind Date() and Now().

#include "Jet.h"
#include "Like.h"
#include "Storage.h"
#include "collation/Collation.h"

#include <sqlite3.h>

#include <QDateTime>

#include <memory>

namespace jet {

namespace {

int compareJet(void *, int n1, const void *s1, int n2, const void *s2)
{
    return collation::compareUtf8(static_cast<const char *>(s1), n1, static_cast<const char *>(s2), n2);
}

// The pattern is prepared once and kept with the statement while the pattern argument stays the
// same (a bound parameter or a literal), so each row only folds its own value, or not even that.
// SQLite may free the kept pattern at once, so it is handed over only after its last use here.
void like(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto matches = [argv](const LikePattern &pattern) {
        if (pattern.matchesEveryValue()) // unread: an integer is not even made a text
            return true;
        const auto *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[0])); // the text first, then its length
        return pattern.matches(value, sqlite3_value_bytes(argv[0]));
    };
    if (const auto *kept = static_cast<const LikePattern *>(sqlite3_get_auxdata(ctx, 1)))
        return sqlite3_result_int(ctx, matches(*kept) ? 1 : 0);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    auto pattern = std::make_unique<LikePattern>(text, sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(ctx, matches(*pattern) ? 1 : 0);
    sqlite3_set_auxdata(ctx, 1, pattern.release(), [](void *p) { delete static_cast<LikePattern *>(p); });
}

// Jet's text of a value, less the final CAST(... AS TEXT) that the emitted text adds: Null is
// empty and a whole float has no ".0". Integers and texts pass through untouched, which lets
// SQLite's own cast turn the integers into text (far cheaper than a text result made here).
void text(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    case SQLITE_FLOAT: {
        const QByteArray s = QByteArray::number(sqlite3_value_double(argv[0]), 'g', 15);
        return sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_result_value(ctx, argv[0]);
    }
}

using Clock = std::function<QDateTime()>;

void resultDateTime(sqlite3_context *ctx, const QDateTime &t)
{
    const QByteArray s = storedDateTime(t).toUtf8();
    sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
}

void now(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultDateTime(ctx, (*static_cast<Clock *>(sqlite3_user_data(ctx)))());
}

void date(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QDateTime t = (*static_cast<Clock *>(sqlite3_user_data(ctx)))();
    resultDateTime(ctx, QDateTime(t.date(), QTime(0, 0)));
}

void deleteClock(void *p)
{
    delete static_cast<Clock *>(p);
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK)
        throw ExecutionError(QStringLiteral("Cannot register %1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

}

void registerSqliteExtensions(sqlite3 *db, std::function<QDateTime()> clock)
{
    if (!clock)
        clock = [] { return QDateTime::currentDateTime(); };
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(db, sqlite3_create_collation_v2(db, "JET", SQLITE_UTF8, nullptr, compareJet, nullptr), "JET");
    check(db, sqlite3_create_function_v2(db, "jet_like", 2, pure, nullptr, like, nullptr, nullptr, nullptr), "jet_like");
    check(db, sqlite3_create_function_v2(db, "jet_text", 1, pure, nullptr, text, nullptr, nullptr, nullptr), "jet_text");
    // Each function owns its copy of the clock, freed when the connection closes. They read the
    // clock but change nothing, so views (the server time) may use them.
    const int clockFlags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    check(db, sqlite3_create_function_v2(db, "jet_now", 0, clockFlags, new Clock(clock), now, nullptr, nullptr, deleteClock),
          "jet_now");
    check(db, sqlite3_create_function_v2(db, "jet_date", 0, clockFlags, new Clock(clock), date, nullptr, nullptr, deleteClock),
          "jet_date");
}

}
