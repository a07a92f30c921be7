// 10-row cash sales paid through the command bus (new sale, ten rows typed, the payment with its
// dialog answered at once) against the same work done directly on SQLite in this process: the
// statements the flow makes the server run, each prepared once, with the same durability settings
// and the same transactions (the stock move and the paid mark in one); the two run in turn. Afterwards both databases must hold what the sales wrote: every document
// paid, every row moved into the invoice, each goods' stock down by exactly what was sold.
//
//   bench_payment [--sales N] [--runs K]   (defaults: 20 sales per run, 5 runs; medians count)
// Exits 1 when either database does not hold what the sales wrote.

#include "../BenchSupport.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/DataListener.h"
#include "data/MidasData.h"
#include "platform/dataset/ClientDataSet.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 10;
constexpr double kStock = 100000;

// Accepts the next modal dialog as soon as the loop that shows it runs.
void acceptNextDialog()
{
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
}

void paySale(TMidasData &data)
{
    TClientDataSet &details = *data.DataSetByName(QStringLiteral("cdstDetails"));
    SendCommand(cmdNewSale);
    for (int i = 0; i < kRows; ++i) {
        if (i > 0)
            SendCommand(cmdNewRow);
        details.FieldByName(QStringLiteral("idgoods"))->SetAsInteger(100 + i);
        details.FieldByName(QStringLiteral("price"))->SetAsFloat(10.0 + i);
        details.FieldByName(QStringLiteral("amount"))->SetAsFloat(1);
        details.Post();
    }
    acceptNextDialog(); // the payment dialog with the sum as cash: no change
    if (SendCommandStatus(cmdPaySale) != 1) {
        std::fprintf(stderr, "bench_payment: the payment failed\n");
        std::exit(1);
    }
}

// The same work on SQLite directly, each statement prepared once: what the flow makes the server
// run, in its order, one transaction where the server uses one.
class DirectShop
{
public:
    explicit DirectShop(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            fail("cannot open the baseline's database");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        m_begin = prepare("BEGIN IMMEDIATE");
        m_commit = prepare("COMMIT");
        m_insertSale = prepare("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                               "VALUES (1, 0, ?1, ?2, 2, 0)");
        m_sales = prepare("SELECT idsl, idprsn, idpokup, saledata, saletime, idkind, done FROM Sales "
                          "WHERE saledata = ?1 AND idprsn = 1");
        m_insertRow = prepare("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES (?1, ?2, 1, ?3)");
        m_findInvoice = prepare("SELECT idnakl FROM Naklad WHERE data = ?1 AND idow = 1 AND otkogo = 1 AND komu = 0 "
                                "AND idk = 2 AND done AND idprsn = 1");
        m_insertInvoice = prepare("INSERT INTO Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                  "VALUES (?1, 1, 1, 0, 2, -1, 1)");
        m_unmoved = prepare("SELECT j.idoper, j.amount, g.idgoods, g.zak, g.catnomer FROM Journal j "
                            "JOIN Goods g ON g.idgoods = j.idgoods WHERE j.idsl = ?1 AND j.idnakl IS NULL");
        m_moveRow = prepare("UPDATE Journal SET zak = ?2, idnakl = ?3, catnomer = ?4, saletime = ?5, frest = ?6 "
                            "WHERE idoper = ?1");
        m_moveStock = prepare("UPDATE Goods SET rest1 = ?2 WHERE idgoods = ?1");
        m_stock = prepare("SELECT rest1 FROM Goods WHERE idgoods = ?1");
        m_pay = prepare("UPDATE Sales SET done = -1, saletime = ?2, idpokup = 0 WHERE idsl = ?1");
        m_docState = prepare("SELECT done FROM Sales WHERE idsl = ?1");
        m_kept = prepare("SELECT outcome FROM DalsrvApplies WHERE token = ?1");
        m_keep = prepare("INSERT INTO DalsrvApplies(token, outcome, at) VALUES (?1, ?2, datetime('now'))");
        m_docRows = prepare("SELECT s.done, s.revision, j.idoper, j.idgoods, j.amount, j.price FROM Sales s "
                            "LEFT JOIN Journal j ON j.idsl = s.idsl WHERE s.idsl = ?1");
    }
    ~DirectShop()
    {
        for (sqlite3_stmt *s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    void paySale()
    {
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8() + " 00:00:00.000";
        // the new document, of the server's day (its clock read once in a while, not for every
        // document), applied under its token (its key comes with the answer)
        run(m_begin);
        keptUnder();
        bindText(m_insertSale, 1, today);
        bindText(m_insertSale, 2, "1899-12-30 12:00:00.000");
        run(m_insertSale);
        const qint64 idsl = sqlite3_last_insert_rowid(m_db);
        keepUnder();
        run(m_commit);
        // the payment asks whether the document is still open; the rows, applied in one transaction
        // under their token
        sqlite3_bind_int64(m_docState, 1, idsl);
        readAll(m_docState);
        run(m_begin);
        keptUnder();
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int64(m_insertRow, 1, idsl);
            sqlite3_bind_int64(m_insertRow, 2, 100 + i);
            sqlite3_bind_double(m_insertRow, 3, 10.0 + i);
            run(m_insertRow);
        }
        keepUnder();
        run(m_commit);
        // the document's rows and revision, compared with the rows shown before the payment dialog
        sqlite3_bind_int64(m_docRows, 1, idsl);
        readAll(m_docRows);
        // the day's invoice, made by the first sale
        if (!m_invoice) {
            bindText(m_findInvoice, 1, today);
            readAll(m_findInvoice);
            bindText(m_insertInvoice, 1, today);
            run(m_insertInvoice);
            m_invoice = sqlite3_last_insert_rowid(m_db);
            bindText(m_findInvoice, 1, today);
            readAll(m_findInvoice);
        }
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        // one step: each row moves its goods' stock, one after the other, and the document is marked
        // paid, in one transaction
        run(m_begin);
        sqlite3_bind_int64(m_unmoved, 1, idsl);
        struct Unmoved
        {
            qint64 idoper, idgoods;
            double amount, zak;
            QByteArray catnomer;
        };
        std::vector<Unmoved> rows;
        while (step(m_unmoved))
            rows.push_back({sqlite3_column_int64(m_unmoved, 0), sqlite3_column_int64(m_unmoved, 2),
                            sqlite3_column_double(m_unmoved, 1), sqlite3_column_double(m_unmoved, 3),
                            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_unmoved, 4)))});
        sqlite3_reset(m_unmoved);
        for (const Unmoved &row : rows) {
            // the stock as the rows before this one left it
            sqlite3_bind_int64(m_stock, 1, row.idgoods);
            step(m_stock);
            const double rest = sqlite3_column_double(m_stock, 0) - row.amount;
            sqlite3_reset(m_stock);
            sqlite3_bind_int64(m_moveRow, 1, row.idoper);
            sqlite3_bind_double(m_moveRow, 2, row.zak);
            sqlite3_bind_int64(m_moveRow, 3, m_invoice);
            bindText(m_moveRow, 4, row.catnomer);
            bindText(m_moveRow, 5, now);
            sqlite3_bind_double(m_moveRow, 6, rest);
            run(m_moveRow);
            sqlite3_bind_int64(m_moveStock, 1, row.idgoods);
            sqlite3_bind_double(m_moveStock, 2, rest);
            run(m_moveStock);
        }
        sqlite3_bind_int64(m_pay, 1, idsl);
        bindText(m_pay, 2, now);
        run(m_pay);
        run(m_commit);
        // the documents read again
        bindText(m_sales, 1, today);
        readAll(m_sales);
    }

private:
    // An apply is looked up, and kept, under the token its till gave it.
    void keptUnder()
    {
        m_token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        bindText(m_kept, 1, m_token);
        readAll(m_kept);
    }
    void keepUnder()
    {
        bindText(m_keep, 1, m_token);
        bindText(m_keep, 2, "oWVlcnJvcnMA");
        run(m_keep);
    }

    [[noreturn]] void fail(const char *what) const
    {
        std::fprintf(stderr, "bench_payment: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(1);
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            fail(sql);
        m_statements.push_back(statement);
        return statement;
    }
    void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
    {
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    bool step(sqlite3_stmt *statement)
    {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(sqlite3_sql(statement));
        return rc == SQLITE_ROW;
    }
    void run(sqlite3_stmt *statement)
    {
        while (step(statement)) {
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    // Every value of every row into plain storage, as a client would keep it.
    void readAll(sqlite3_stmt *statement)
    {
        m_values.clear();
        m_texts.clear();
        while (step(statement)) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: m_values.push_back(double(sqlite3_column_int64(statement, c))); break;
                case SQLITE_FLOAT: m_values.push_back(sqlite3_column_double(statement, c)); break;
                case SQLITE_NULL: m_values.push_back(0); break;
                default:
                    m_texts.append(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                   sqlite3_column_bytes(statement, c));
                }
            }
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
    sqlite3_stmt *m_begin, *m_commit, *m_insertSale, *m_sales, *m_insertRow, *m_findInvoice,
        *m_insertInvoice, *m_unmoved, *m_moveRow, *m_stock, *m_moveStock, *m_pay, *m_docState, *m_docRows, *m_kept, *m_keep;
    QByteArray m_token;
    std::vector<double> m_values;
    QByteArray m_texts;
    qint64 m_invoice = 0;
};

// What a run of paid sales must have written: every document paid, every row of it moved into the
// day's invoice with the stock it left, and each goods' stock down by exactly what was sold.
void checkShop(testenv::ShopFixture &shop, const char *who, int paid)
{
    const auto failed = [who](const QString &what) {
        std::fprintf(stderr, "bench_payment: %s: %s\n", who, qPrintable(what));
        std::exit(1);
    };
    const int documents = shop.scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE done <> 0")).toInt();
    if (documents != paid || shop.scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE done = 0")).toInt() != 0)
        failed(QStringLiteral("%1 documents paid of %2").arg(documents).arg(paid));
    const int moved = shop.scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idnakl IS NOT NULL AND frest IS NOT NULL")).toInt();
    const int rows = shop.scalar(QStringLiteral("SELECT count(*) FROM Journal")).toInt();
    if (rows != paid * kRows || moved != rows)
        failed(QStringLiteral("%1 rows moved of %2, %3 expected").arg(moved).arg(rows).arg(paid * kRows));
    for (int i = 0; i < kRows; ++i) {
        const double rest = shop.scalar(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?"), {100 + i}).toDouble();
        // Each row saw the stock the rows before it left: paid distinct values down to the last.
        const QList<QVariantList> seen = shop.rows(
            QStringLiteral("SELECT count(DISTINCT frest), min(frest), max(frest) FROM Journal WHERE idgoods = ?"), {100 + i});
        if (rest != kStock - paid || seen.value(0).value(0).toInt() != paid || seen.value(0).value(1).toDouble() != rest
            || seen.value(0).value(2).toDouble() != kStock - 1)
            failed(QStringLiteral("goods %1: stock %2 after %3 sales of one").arg(100 + i).arg(rest).arg(paid));
    }
}

void seedGoods(testenv::ShopFixture &shop)
{
    shop.seedSmallShop();
    for (int i = 0; i < kRows; ++i)
        shop.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak) "
                                 "VALUES (?, ?, 1, ?, 0, ?, 5)"),
                  {100 + i, QStringLiteral("Товар %1").arg(i), 10.0 + i, kStock});
}

} // namespace

int main(int argc, char **argv)
{
    testenv::PrepareProcess();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"sales", "sales per run", "N", "20"}, {"runs", "runs", "K", "5"}});
    parser.process(app);
    const int sales = parser.value("sales").toInt();
    const int runs = parser.value("runs").toInt();

    // A second database of the same shop, for the baseline; made first, since starting a server
    // points the workstation's settings at it.
    testenv::ShopFixture direct;
    if (!direct.start() || !direct.stop())
        return 1;
    seedGoods(direct);
    testenv::ShopFixture shop;
    if (!shop.start()) {
        std::fprintf(stderr, "bench_payment: dalsrv did not start\n");
        return 1;
    }
    seedGoods(shop);

    MediatorStartup();
    auto data = testenv::OpenDataObject(0);
    if (!data) {
        std::fprintf(stderr, "bench_payment: no data object\n");
        return 1;
    }
    SetCurrentTerminalData(data);
    auto listener = NewDataListener();
    listener->SetData(data);
    GetMediator()->Attach(listener.get());
    DirectShop baseline(direct.databasePath());

    int flowPaid = 0, directPaid = 0;
    bench::compare(
        qPrintable(QStringLiteral("%1 cash sales of %2 rows").arg(sales).arg(kRows)), runs, 3.0, "direct", "flow",
        [&] {
            for (int i = 0; i < sales; ++i, ++directPaid)
                baseline.paySale();
        },
        [&] {
            for (int i = 0; i < sales; ++i, ++flowPaid)
                paySale(*data);
        });
    checkShop(shop, "the flow", flowPaid);
    checkShop(direct, "the baseline", directPaid);
    listener.reset();
    SetCurrentTerminalData(nullptr);
    data.reset();
    MediatorShutdown();
    return 0;
}
