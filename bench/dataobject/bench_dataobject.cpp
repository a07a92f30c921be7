// The data object against a generated shop, each measurement beside a baseline from the same run:
//   1. NewTerminalData (connection, purge, sellers, lists, goods, units, documents and rows, the
//      seller dialog answered at once) against the same statements prepared and run directly on
//      SQLite in this process, their rows read lean into plain column storage (LeanRead.h);
//   2. the goods refresh of the five-minute timer against the goods query read lean;
//   3. a goods search against the search query read lean;
//   4. the memory of everything the data sets built (rows, orders, search maps, computed fields,
//      lookup caches) against the raw bytes of the rows (integer 4, float and date 8, Boolean 1,
//      text 2 per character); bench_windows measures the workstation's from outside.
//
//   bench_dataobject [--goods N] [--documents N] [--rows N] [--runs K]
//   (defaults: 100000 goods, 2000 of today's documents, 20000 journal rows, 5 runs; medians count)
//   With --goods 1000000 it is the line of the largest catalogue: the goods list then passes what
//   one frame may hold, and the start-up must still work.

#include "../BenchSupport.h"
#include "../LeanRead.h"
#include "ServerProcess.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "data/Person.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Options
{
    int goods = 100000;
    int documents = 2000;
    int rows = 20000;
    int runs = 5;
};

[[noreturn]] void die(const QString &message)
{
    bench::die("bench_dataobject", message);
}

// --- the generated shop -------------------------------------------------------------------------

void generateShop(const QString &path, const Options &o)
{
    dalsrv::ServerClock clock;
    dalsrv::Database db(path, clock);
    dalsrv::createSchema(db);
    dalsrv::generateCatalogue(db, o.goods);
    dalsrv::Transaction tx(db, dalsrv::Transaction::Immediate);
    for (const char *name : {"Иванова Мария", "Петров Сергей", "Сидоренко Ольга", "Ковалёв Дмитрий"}) {
        dalsrv::Statement s(db, QStringLiteral("INSERT INTO Person(name) VALUES(?)"));
        s.bindAll({QString::fromUtf8(name)});
        s.run();
    }
    dalsrv::Statement rekvizit(db, QStringLiteral("INSERT INTO Rekvizit(name, nik, special) VALUES(?, ?, ?)"));
    for (int i = 1; i <= 200; ++i) {
        rekvizit.bindAll({QStringLiteral("Контрагент %1").arg(i), QStringLiteral("К-%1").arg(i), i % 4 == 0 ? 1 : 3});
        rekvizit.run();
    }
    // Today's documents of the four sellers, born open; the first seller's are the ones the
    // workstation shows.
    const QDateTime today = clock.now().date().startOfDay();
    dalsrv::Statement sale(db, QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                                              "VALUES(?, ?, ?, ?, ?, 0)"));
    for (int i = 0; i < o.documents; ++i) {
        sale.bindAll({1 + i % 4, i % 3 == 0 ? 4 * (i % 50) + 1 : 0, today,
                      QDateTime(QDate(1899, 12, 30), QTime(8, 0).addSecs(i * 13 % 36000)), i % 10 == 9 ? 6 : 2});
        sale.run();
    }
    // Their rows, then the payments: a paid document takes no more rows.
    dalsrv::Statement row(db, QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES(?, ?, ?, ?)"));
    quint32 random = 20261212u;
    for (int i = 0; i < o.rows; ++i) {
        random = random * 1664525u + 1013904223u;
        row.bindAll({1 + i % std::max(1, o.documents), 1 + int(random % quint32(std::max(1, o.goods))),
                     1 + (random >> 8) % 5, (random >> 12) % 100000 / 100.0});
        row.run();
    }
    db.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE (idsl - 1) % 5 <> 0"));
    tx.commit();
}

// --- the baseline: the same statements straight on SQLite --------------------------------------

// A statement prepared once and read lean (LeanRead.h) as often as asked.
class DirectQuery
{
public:
    DirectQuery(sqlite3 *db, const char *sql, const QVariantList &params = {})
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            die(QString::fromUtf8(sqlite3_errmsg(db)));
        for (int i = 0; i < params.size(); ++i) {
            if (params[i].typeId() == QMetaType::QString) {
                const QByteArray text = params[i].toString().toUtf8();
                sqlite3_bind_text(m_stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(m_stmt, i + 1, params[i].toLongLong());
            }
        }
    }
    ~DirectQuery() { sqlite3_finalize(m_stmt); }
    DirectQuery(const DirectQuery &) = delete;
    DirectQuery &operator=(const DirectQuery &) = delete;

    const bench::LeanRows &read()
    {
        if (!bench::readLean(m_stmt, m_rows))
            die(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
        return m_rows;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    bench::LeanRows m_rows;
};

const char kGoodsSql[] = "SELECT idgoods, mark, ided, price, CAST(idgoods AS TEXT) AS ID FROM Goods WHERE NOT hidden "
                         "ORDER BY idgoods";
const char kFindSql[] = "SELECT idgoods, CAST(idgoods AS TEXT) AS ID, mark, ided, price, rest1 AS rest FROM Goods "
                        "WHERE (NOT hidden) AND (CAST(idgoods AS TEXT) LIKE ?1) AND (mark LIKE ?2) AND "
                        "(((price >= (0 - 0.01)) AND (price <= (10000000 + 0.01))) OR price IS NULL)";

// What the opening reads, statement for statement; the raw bytes of every row kept.
class DirectOpening
{
public:
    explicit DirectOpening(const QString &path) : m_database(path, m_clock)
    {
        const QString today = QDate::currentDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        sqlite3 *db = m_database.handle();
        add(db, "DELETE FROM Sales WHERE saledata < ?1", {today});
        add(db, "SELECT idprsn FROM Person");
        add(db, "SELECT idprsn, trim(name) AS name FROM Person ORDER BY name");
        add(db, "SELECT idr, trim(name) AS name FROM Rekvizit WHERE special = 1 ORDER BY name");
        add(db, "SELECT idr, nik FROM Rekvizit WHERE special = 3 ORDER BY nik");
        add(db, kGoodsSql);
        add(db, "SELECT e.ed, g.idgoods FROM Edizm e INNER JOIN Goods g ON e.ided = g.ided");
        add(db, "SELECT idsl, idprsn, idpokup, saledata, saletime, idkind, done FROM Sales "
                "WHERE saledata = ?1 AND idprsn = ?2", {today, 1});
        add(db, "SELECT j.idoper, j.idsl, j.idgoods, j.idnakl, j.amount, j.price FROM Journal AS j "
                "INNER JOIN Sales AS s ON s.idsl = j.idsl");
    }

    size_t run()
    {
        size_t raw = 0;
        for (const auto &query : m_queries)
            raw += query->read().rawBytes;
        return raw;
    }

private:
    void add(sqlite3 *db, const char *sql, const QVariantList &params = {})
    {
        m_queries.push_back(std::make_unique<DirectQuery>(db, sql, params));
    }

    // The server's own wrapper: it registers the collation that orders names.
    dalsrv::ServerClock m_clock;
    dalsrv::Database m_database;
    std::vector<std::unique_ptr<DirectQuery>> m_queries;
};

// --- measuring ----------------------------------------------------------------------------------

double compare(const char *what, int runs, double target, const std::function<void()> &baseline,
               const std::function<void()> &measured, const std::function<void()> &between = {})
{
    return bench::compare(what, runs, target, "direct", "data object", baseline, measured, between);
}

std::shared_ptr<TMidasData> openDataObject()
{
    testenv::AcceptSellerDialogAtOnce();
    auto data = std::dynamic_pointer_cast<TMidasData>(NewTerminalData());
    if (!data)
        die(QStringLiteral("the data object was not created"));
    return data;
}

// Everything the sets built: rows, orders, search maps, computed fields, lookup caches.
size_t setMemory(const TMidasData &data)
{
    std::vector<const TClientDataSet *> sets;
    for (const char *name : {"cdstSelect", "cdstPersn", "cdstTrader", "cdstPokup", "cdstGoods", "cdstEdizm",
                             "cdstSales", "cdstDetails", "cdstFind"})
        sets.push_back(data.DataSetByName(QLatin1String(name)));
    return TClientDataSet::MemoryBytes(sets);
}

}

int main(int argc, char **argv)
{
    testenv::PrepareProcess(); // the server name is written into a throw-away profile
    TApplication app(argc, argv);
    MediatorStartup(); // the search tells the window side what it found
    QCommandLineParser parser;
    const QCommandLineOption goods(QStringLiteral("goods"), QStringLiteral("Catalogue size."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption documents(QStringLiteral("documents"), QStringLiteral("Today's documents."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Journal rows."), QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per measurement."), QStringLiteral("K"), QStringLiteral("5"));
    parser.addOptions({goods, documents, rows, runs});
    parser.process(app);
    Options o;
    o.goods = parser.value(goods).toInt();
    o.documents = parser.value(documents).toInt();
    o.rows = parser.value(rows).toInt();
    o.runs = std::max(1, parser.value(runs).toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    generateShop(path, o);
    testenv::ServerProcess server(path);
    if (!server.start())
        die(QStringLiteral("dalsrv did not start: %1").arg(server.errorOutput()));
    SetServerName(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    std::printf("%d goods, %d documents, %d journal rows\n", o.goods, o.documents, o.rows);

    size_t rawBytes = 0;
    std::shared_ptr<TMidasData> data;
    DirectOpening direct(path);
    compare("opening (NewTerminalData)", o.runs, 2.0, [&] { rawBytes = direct.run(); },
            [&] { data = openDataObject(); }, [&] { data.reset(); });

    dalsrv::ServerClock clock;
    dalsrv::Database database(path, clock);
    sqlite3 *db = database.handle();
    TClientDataSet *goodsSet = data->DataSetByName(QStringLiteral("cdstGoods"));
    size_t directGoods = 0;
    DirectQuery goodsQuery(db, kGoodsSql);
    compare("goods refresh", o.runs, 1.5, [&] { directGoods = goodsQuery.read().rows; },
            [&] {
                if (!data->IsConnected())
                    die(QStringLiteral("connection lost"));
                goodsSet->Refresh();
            });
    if (size_t(goodsSet->RecordCount()) != directGoods)
        die(QStringLiteral("goods: %1 directly, %2 in the data object").arg(directGoods).arg(goodsSet->RecordCount()));

    TClientDataSet *findSet = data->DataSetByName(QStringLiteral("cdstFind"));
    size_t directFound = 0;
    DirectQuery findQuery(db, kFindSql, {QStringLiteral("%"), QStringLiteral("%Молоко%")});
    compare("search by name", o.runs, 1.5, [&] { directFound = findQuery.read().rows; },
            [&] { data->Find(QVariant(), QStringLiteral("Молоко"), QVariant()); });
    if (size_t(findSet->RecordCount()) != directFound)
        die(QStringLiteral("search: %1 directly, %2 in the data object").arg(directFound).arg(findSet->RecordCount()));
    std::printf("    (%zu goods found)\n", directFound);

    const size_t memory = setMemory(*data);
    const double ratio = double(memory) / double(rawBytes);
    bench::printRatio(QStringLiteral("memory of all the data sets built"),
                      QString::asprintf("%9.1f MB   raw %9.1f MB", double(memory) / 1048576.0, double(rawBytes) / 1048576.0),
                      ratio, 3.0);
    data.reset();
    MediatorShutdown();
    return 0;
}
