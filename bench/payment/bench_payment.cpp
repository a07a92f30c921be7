// A 10-row cash sale paid through the command bus (new sale, ten rows typed, the payment with its
// dialog answered at once) against the same work done directly on SQLite in this process: the
// statements the flow makes the server run, with the same durability settings.
//
//   bench_payment [--sales N] [--runs K]   (defaults: 20 sales per run, 5 runs; the median counts)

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
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRows = 10;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

// The same work on SQLite directly: the statements the flow runs on the server, in its order.
class DirectShop
{
public:
    explicit DirectShop(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    ~DirectShop() { sqlite3_close(m_db); }

    void paySale()
    {
        // the new document, applied and read back
        exec("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
             "VALUES (1, 0, date('now','localtime') || ' 00:00:00.000', '1899-12-30 12:00:00.000', 2, 0)");
        const qint64 idsl = sqlite3_last_insert_rowid(m_db);
        readAll("SELECT idsl, idprsn, idpokup, saledata, saletime, idkind, done FROM Sales "
                "WHERE saledata = date('now','localtime') || ' 00:00:00.000' AND idprsn = 1");
        // the rows, applied in one transaction and read back
        exec("BEGIN");
        for (int i = 0; i < kRows; ++i)
            exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES (%1, %2, 1, %3)")
                     .arg(idsl).arg(100 + i).arg(10.0 + i).toUtf8());
        exec("COMMIT");
        readAll("SELECT j.idoper, j.idsl, j.idgoods, j.idnakl, j.amount, j.price FROM Journal j "
                "JOIN Sales s ON s.idsl = j.idsl");
        // the invoice: found after the first sale
        readAll("SELECT idnakl FROM Naklad WHERE data = date('now','localtime') || ' 00:00:00.000' AND idow = 1 "
                "AND otkogo = 1 AND komu = 0 AND idk = 2 AND done AND idprsn = 1");
        if (!m_invoice) {
            exec("INSERT INTO Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                 "VALUES (date('now','localtime') || ' 00:00:00.000', 1, 1, 0, 2, -1, 1)");
            m_invoice = sqlite3_last_insert_rowid(m_db);
        }
        readAll("SELECT strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
        // the journal update, row by row, then the payment mark and the refreshed list
        exec("BEGIN");
        for (int i = 0; i < kRows; ++i) {
            exec(QStringLiteral("UPDATE Journal SET idnakl = %1, zak = (SELECT zak FROM Goods WHERE idgoods = %2), "
                                "frest = (SELECT rest1 - 1 FROM Goods WHERE idgoods = %2) "
                                "WHERE idsl = %3 AND idgoods = %2")
                     .arg(m_invoice).arg(100 + i).arg(idsl).toUtf8());
            exec(QStringLiteral("UPDATE Goods SET rest1 = rest1 - 1 WHERE idgoods = %1").arg(100 + i).toUtf8());
        }
        exec("COMMIT");
        exec(QStringLiteral("UPDATE Sales SET done = -1, saletime = '2026-01-01 12:00:00.000', idpokup = 0 "
                            "WHERE idsl = %1").arg(idsl).toUtf8());
        readAll("SELECT idsl, idprsn, idpokup, saledata, saletime, idkind, done FROM Sales "
                "WHERE saledata = date('now','localtime') || ' 00:00:00.000' AND idprsn = 1");
    }

private:
    void exec(const QByteArray &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "bench_payment: %s\n", error);
            std::exit(1);
        }
    }
    void readAll(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        std::vector<QVariant> values;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                values.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c))));
        sqlite3_finalize(statement);
    }

    sqlite3 *m_db = nullptr;
    qint64 m_invoice = 0;
};

void seedGoods(testenv::ShopFixture &shop)
{
    shop.seedSmallShop();
    for (int i = 0; i < kRows; ++i)
        shop.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak) "
                                 "VALUES (?, ?, 1, ?, 0, 100000, 5)"),
                  {100 + i, QStringLiteral("Товар %1").arg(i), 10.0 + i});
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

    std::vector<double> flow, plain;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < sales; ++i)
            paySale(*data);
        flow.push_back(t.nsecsElapsed() / 1e6 / sales);
        t.restart();
        for (int i = 0; i < sales; ++i)
            baseline.paySale();
        plain.push_back(t.nsecsElapsed() / 1e6 / sales);
    }
    const double a = median(flow), b = median(plain);
    std::printf("10-row cash sale through the command bus: %.2f ms; directly on SQLite: %.2f ms; ratio %.2f (target <= 3)\n",
                a, b, a / b);
    listener.reset();
    SetCurrentTerminalData(nullptr);
    data.reset();
    MediatorShutdown();
    return 0;
}
