// Opening the goods list and searching it through the Jet front end, against the same queries
// written for SQLite by hand and read into the same rows of variants, the two run in turn in the
// same run; each pair must find the same number of rows.
//
//   bench_jet [--rows N] [--runs K]     (defaults: 100000 goods, 7 runs; medians count)
// Exits 1 when the two sides of a pair find different numbers of rows.

#include "../BenchSupport.h"
#include "server/jet/Jet.h"
#include "server/jet/SqliteEmitter.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void generate(sqlite3 *db, int count)
{
    check(db, sqlite3_exec(db,
                           "CREATE TABLE Goods (idgoods INTEGER PRIMARY KEY, mark VARCHAR(100) COLLATE JET, "
                           "ided INTEGER, price REAL, hidden BOOLEAN, rest1 REAL, zak REAL, "
                           "catnomer VARCHAR(30) COLLATE JET)",
                           nullptr, nullptr, nullptr));
    static const char *nouns[] = {"Краска", "Гвозди", "Молоток", "Шуруп", "Кабель", "Лампа", "Розетка",
                                  "Клей", "Лента", "Дрель", "Ёмкость", "Перчатки"};
    static const char *adjectives[] = {"белая", "синий", "медный", "строительный", "малый", "большой",
                                       "усиленный", "лёгкий"};
    QRandomGenerator random(42);
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *insert = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO Goods VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &insert, nullptr));
    for (int i = 1; i <= count; ++i) {
        const QByteArray mark = QStringLiteral("%1 %2 №%3")
                                    .arg(QString::fromUtf8(nouns[random.bounded(12)]),
                                         QString::fromUtf8(adjectives[random.bounded(8)]))
                                    .arg(random.bounded(1000))
                                    .toUtf8();
        const QByteArray catnomer = QByteArray("C-") + QByteArray::number(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, mark.constData(), int(mark.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, 1 + random.bounded(5));
        if (i % 50 == 0)
            sqlite3_bind_null(insert, 4);
        else
            sqlite3_bind_double(insert, 4, random.bounded(100000) / 100.0);
        sqlite3_bind_int(insert, 5, i % 20 == 0 ? -1 : 0);
        sqlite3_bind_double(insert, 6, random.bounded(500));
        sqlite3_bind_double(insert, 7, random.bounded(50000) / 100.0);
        sqlite3_bind_text(insert, 8, catnomer.constData(), int(catnomer.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// The hand-written baseline: prepare, bind texts, read every row into variants by storage class.
qsizetype direct(sqlite3 *db, const char *sql, const QStringList &params)
{
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray text = params.at(i).toUtf8();
        sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    QList<QVariantList> rows;
    const int count = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(qlonglong(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c)));
            }
        }
        rows.append(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows.size();
}

qsizetype viaJet(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    return jet::execute(db, *jet::compileForSqlite(sql), params).rows.size();
}

// The two sides run in turn (after a warm-up of each) and must find the same number of rows.
void compare(const char *name, int runs, double target, const std::function<qsizetype()> &baseline,
             const std::function<qsizetype()> &jetWork)
{
    qsizetype baseRows = 0, jetRows = 0;
    bench::compare(name, runs, target, "direct", "jet", [&] { baseRows = baseline(); }, [&] { jetRows = jetWork(); });
    if (baseRows != jetRows) {
        std::fprintf(stderr, "bench_jet: %s: %lld rows directly, %lld through Jet\n", name,
                     static_cast<long long>(baseRows), static_cast<long long>(jetRows));
        std::exit(1);
    }
    std::printf("    (%lld rows each)\n", static_cast<long long>(jetRows));
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    int runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--rows")
            rows = args.at(i + 1).toInt();
        else if (args.at(i) == u"--runs")
            runs = args.at(i + 1).toInt();
    }
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    jet::registerSqliteExtensions(db, [] { return QDateTime::currentDateTime(); });
    generate(db, rows);

    // Held to the server's own targets for the goods open and the search: the front end is a part of them.
    compare("goods open", runs, 1.5,
            [&] {
                return direct(db,
                              "SELECT idgoods, mark, ided, price, CAST(idgoods AS TEXT) AS ID FROM Goods "
                              "WHERE NOT hidden ORDER BY idgoods",
                              {});
            },
            [&] {
                return viaJet(db,
                              "select idgoods, mark, ided, price, [idgoods] & \"\" as ID from Goods where not hidden "
                              "order by idgoods",
                              {});
            });

    // Text order: the goods by name under Jet's collation, against SQLite's own byte order.
    compare("order by text", runs, 0,
            [&] { return direct(db, "SELECT idgoods, mark FROM Goods ORDER BY mark COLLATE BINARY, idgoods", {}); },
            [&] { return viaJet(db, "select idgoods, mark from Goods order by mark, idgoods", {}); });

    const QString searchTemplate = QStringLiteral(
        "select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest from Goods where (not hidden) "
        "and ([idgoods] & \"\" Like :ID) and (mark Like :mark) and (((price >=(%1 - 0.01)) and "
        "(price<=(%2 + 0.01))) or IsNull(price))");
    const QString search = searchTemplate.arg(QStringLiteral("0"), QStringLiteral("10000000"));
    compare("goods search", runs, 1.5,
            [&] {
                return direct(db,
                              "SELECT idgoods, CAST(idgoods AS TEXT) AS ID, mark, ided, price, rest1 AS rest FROM Goods "
                              "WHERE (NOT hidden) AND (CAST(idgoods AS TEXT) LIKE ?1) AND (mark LIKE ?2) AND "
                              "(((price >= (0 - 0.01)) AND (price <= (10000000 + 0.01))) OR price IS NULL)",
                              {QStringLiteral("1%"), QStringLiteral("%Краска%")});
            },
            [&] { return viaJet(db, search, {QStringLiteral("1%"), QStringLiteral("%краска%")}); });

    // Each price makes a new text, so every compile below misses the plan cache. The baseline is
    // SQLite preparing the compiled text, which every execution does anyway; each compile is
    // followed by the prepare of what it made.
    const int compiles = std::max(50, runs * 100);
    qint64 compileNs = 0, prepareNs = 0;
    QElapsedTimer timer;
    for (int i = 0; i < compiles; ++i) {
        const QString price = QString::number(1 + i * 0.01, 'f', 2);
        timer.start();
        const QByteArray sql = jet::compileForSqlite(searchTemplate.arg(price, price))->sql;
        compileNs += timer.nsecsElapsed();
        timer.start();
        sqlite3_stmt *stmt = nullptr;
        check(db, sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr));
        sqlite3_finalize(stmt);
        prepareNs += timer.nsecsElapsed();
    }
    const double compileUs = double(compileNs) / 1e3 / compiles;
    const double prepareUs = double(prepareNs) / 1e3 / compiles;
    bench::printRatio(QStringLiteral("search compile"), QString::asprintf("sqlite prepare %6.1f us   jet compile %6.1f us", prepareUs, compileUs),
                      compileUs / prepareUs, 0);
    sqlite3_close(db);
    return 0;
}
