// The seller's cash total of the day, each measurement beside a baseline of the same run:
//   1. the cash total read afresh (nothing known yet, as for a new seller's first footer) over a
//      day of N/10 and of N rows of paid cash documents, against the same rows read directly
//      from SQLite, each row's sum made exact from its shortest decimals (std::to_chars) and the
//      sums added: the lean exact way; beside it, the same total asked again with nothing changed;
//   2. a sale at the main window (new sale, three rows, the payment, until the sales list shows it
//      paid and the footer its total) in a workstation whose day holds N rows, against the same
//      sale in one whose day is empty; each workstation a process of its own, the two in turn.
//
//   bench_cashtotal [--rows N] [--runs K]   (defaults: 20000 rows, 5 runs; medians count)
// Exits 1 when a total is wrong.

#include "../BenchSupport.h"
#include "ServerProcess.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridView.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"
#include "windows/Main.h"

#include <sqlite3.h>

#include <QAction>
#include <QCommandLineParser>
#include <QDialog>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr const char *kProgram = "bench_cashtotal";

[[noreturn]] void die(const QString &message)
{
    bench::die(kProgram, message);
}

// --- the generated day ----------------------------------------------------------------------------

constexpr int kRowsPerDocument = 10;

// A shop of 1 000 goods and two sellers; the first seller's day holds `rows` goods rows in
// documents of ten: sales and every tenth a return, nearly all paid in cash, a few to a buyer or
// still open (the total leaves those out). Prices in kopecks, quantities weighed as well as
// counted, so that many rows end in half a kopeck.
void generateShop(const QString &path, int rows)
{
    dalsrv::ServerClock clock;
    dalsrv::Database db(path, clock);
    dalsrv::createSchema(db);
    dalsrv::generateCatalogue(db, 1000);
    dalsrv::Transaction tx(db, dalsrv::Transaction::Immediate);
    for (const char *name : {"Иванова Мария", "Петров Сергей"}) {
        dalsrv::Statement s(db, QStringLiteral("INSERT INTO Person(name) VALUES(?)"));
        s.bindAll({QString::fromUtf8(name)});
        s.run();
    }
    dalsrv::Statement buyer(db, QStringLiteral("INSERT INTO Rekvizit(name, nik, special) VALUES('Покупатель', 'П', 3)"));
    buyer.run();
    // The documents open, their rows, then the payments: a paid document takes no more rows.
    const QDateTime today = clock.now().date().startOfDay();
    dalsrv::Statement sale(db, QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                                              "VALUES(1, ?, ?, ?, ?, 0)"));
    const int documents = (rows + kRowsPerDocument - 1) / kRowsPerDocument;
    for (int d = 0; d < documents; ++d) {
        sale.bindAll({d % 13 == 12 ? 1 : 0, today, QDateTime(QDate(1899, 12, 30), QTime(8, 0).addSecs(d * 7 % 36000)),
                      d % 10 == 9 ? 6 : 2});
        sale.run();
    }
    const double quantities[] = {1, 2, 0.5, 1.25, 0.333, 3, 0.75};
    dalsrv::Statement row(db, QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES(?, ?, ?, ?)"));
    quint32 random = 20260101u;
    for (int i = 0; i < rows; ++i) {
        random = random * 1664525u + 1013904223u;
        row.bindAll({1 + i / kRowsPerDocument, 1 + int(random % 1000u), quantities[(random >> 10) % 7],
                     double((random >> 12) % 500000) / 100.0});
        row.run();
    }
    db.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE (idsl - 1) % 17 <> 16"));
    tx.commit();
}

// A generated shop of its own with its own server.
struct Shop
{
    Shop(const QTemporaryDir &dir, int rows)
        : path(dir.filePath(QStringLiteral("shop%1.db").arg(++made))), server((generateShop(path, rows), path))
    {
        if (!server.start())
            die(QStringLiteral("dalsrv did not start: %1").arg(server.errorOutput()));
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    QString path;
    testenv::ServerProcess server;
    static inline int made = 0;
};

// --- the lean exact baseline ----------------------------------------------------------------------

// A double as the shortest decimal that reads back to it: digits x 10^exponent.
struct ShortDecimal
{
    qint64 digits = 0;
    int exponent = 0;
};

ShortDecimal shortest(double value)
{
    char text[32]; // -d.dddde-xxx
    const char *const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char *lead = text + (text[0] == '-' ? 1 : 0);
    const char *const e = std::find(lead, end, 'e');
    ShortDecimal d;
    d.digits = *lead - '0';
    if (lead[1] == '.') { // the digits after the point, read as one number
        qint64 fraction = 0;
        std::from_chars(lead + 2, e, fraction);
        const int places = int(e - (lead + 2));
        for (int i = 0; i < places; ++i)
            d.digits *= 10;
        d.digits += fraction;
        d.exponent = -places;
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    d.exponent += exponent;
    if (text[0] == '-')
        d.digits = -d.digits;
    return d;
}

// price x quantity in whole kopecks, an exact half away from zero. The generated day stays far
// below where 64 bits would not hold the product.
qint64 rowKopecks(double price, double amount)
{
    const ShortDecimal p = shortest(price), a = shortest(amount);
    qint64 product = p.digits * a.digits;
    int shift = p.exponent + a.exponent + 2;
    for (; shift > 0; --shift)
        product *= 10;
    if (shift == 0)
        return product;
    qint64 divisor = 1;
    for (; shift < 0; ++shift)
        divisor *= 10;
    const qint64 whole = product / divisor, rest = product % divisor;
    return whole + (2 * rest >= divisor ? 1 : 2 * rest <= -divisor ? -1 : 0);
}

// The seller's paid cash rows of the day straight from SQLite: sales less returns, in kopecks.
class DirectCashTotal
{
public:
    explicit DirectCashTotal(const QString &path) : m_database(path, m_clock)
    {
        const char *sql = "SELECT s.idkind, j.price, j.amount FROM Sales s JOIN Journal j ON s.idsl = j.idsl "
                          "WHERE s.saledata = ?1 AND s.idpokup = 0 AND s.done AND s.idkind IN (2, 6) AND s.idprsn = 1";
        if (sqlite3_prepare_v3(m_database.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            die(QString::fromUtf8(sqlite3_errmsg(m_database.handle())));
        const QByteArray today =
            m_clock.now().date().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        sqlite3_bind_text(m_stmt, 1, today.constData(), int(today.size()), SQLITE_TRANSIENT);
    }
    ~DirectCashTotal() { sqlite3_finalize(m_stmt); }
    DirectCashTotal(const DirectCashTotal &) = delete;
    DirectCashTotal &operator=(const DirectCashTotal &) = delete;

    qint64 kopecks()
    {
        qint64 total = 0;
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(m_stmt, 1) == SQLITE_NULL || sqlite3_column_type(m_stmt, 2) == SQLITE_NULL)
                continue;
            const qint64 row = rowKopecks(sqlite3_column_double(m_stmt, 1), sqlite3_column_double(m_stmt, 2));
            total += sqlite3_column_int(m_stmt, 0) == 6 ? -row : row;
        }
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            die(QString::fromUtf8(sqlite3_errmsg(m_database.handle())));
        return total;
    }

private:
    dalsrv::ServerClock m_clock;
    dalsrv::Database m_database;
    sqlite3_stmt *m_stmt = nullptr;
};

qint64 kopecksOf(double amount)
{
    return qRound64(amount * 100);
}

// 1. The cash total read afresh against the lean exact baseline; the total asked again beside it.
void measureCashTotal(const QTemporaryDir &dir, int rows, int runs)
{
    const Shop shop(dir, rows);
    SetServerName(shop.address());
    testenv::AcceptSellerDialogAtOnce();
    const auto data = std::dynamic_pointer_cast<TMidasData>(NewTerminalData());
    if (!data)
        die(QStringLiteral("the data object was not created"));
    DirectCashTotal direct(shop.path);
    qint64 expected = 0;
    double total = 0;
    const QString what = QStringLiteral("cash total of %1 rows").arg(rows);
    bench::compare(qPrintable(what), runs, 1.3, "lean exact", "data object", [&] { expected = direct.kopecks(); },
                   [&] {
                       data->ForgetCashSum();
                       total = data->GetCashSum();
                   });
    if (kopecksOf(total) != expected || expected == 0)
        die(QStringLiteral("%1: %2 in the data object, %3 kopecks directly").arg(what).arg(total).arg(expected));
    bench::compare(qPrintable(what + QStringLiteral(", asked again")), runs, 0, "lean exact", "data object",
                   [&] { expected = direct.kopecks(); }, [&] { total = data->GetCashSum(); });
    if (kopecksOf(total) != expected)
        die(QStringLiteral("%1 asked again: %2").arg(what).arg(total));
}

// --- a workstation in a process of its own --------------------------------------------------------
// The child starts its main window against the server it is given and says "ready FOOTER"; for each
// "sale" line it makes a sale of three rows, pays it, waits until the sales list shows it paid and
// says "sold FOOTER" (the footer's figure, blanks taken out); it ends with its input.

// Three rows of 58,26 together: 0,5 x 45,25 is 22,625, a half kopeck.
const double kSaleRows[][2] = {{45.25, 0.5}, {10.0, 2.0}, {15.63, 1.0}};
constexpr qint64 kSaleKopecks = 2263 + 2000 + 1563;

QString footer(const TfrmMain &window)
{
    return window.grvwSales->Summary().FooterSummaryValues.value(0).toString().remove(QLatin1Char(' '));
}

void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(30000))
            die(QStringLiteral("a sale did not finish"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void sellAtTheWindow(TfrmMain &window, TMidasData &data)
{
    TClientDataSet &sales = *data.DataSetByName(QStringLiteral("cdstSales"));
    TClientDataSet &details = *data.DataSetByName(QStringLiteral("cdstDetails"));
    window.actNewSale->trigger();
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            window.actNewRow->trigger();
        details.FieldByName(QStringLiteral("idgoods"))->SetAsInteger(1 + i);
        details.FieldByName(QStringLiteral("price"))->SetAsFloat(kSaleRows[i][0]);
        details.FieldByName(QStringLiteral("amount"))->SetAsFloat(kSaleRows[i][1]);
        details.Post();
    }
    // The payment dialog offers the sum as cash: accepted as soon as it shows, no change to give.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    window.actPay->trigger();
    // The sales list learns of the payment from its refresh; the footer follows.
    waitFor([&] { return !data.SalesTimer()->isActive() && sales.FieldByName(QStringLiteral("done"))->AsBoolean(); });
    QCoreApplication::processEvents();
    window.repaint();
}

int workstationChild(const QString &address)
{
    const testenv::SkinOn skin; // the window as the seller sees it
    SetServerName(address);
    testenv::AcceptSellerDialogAtOnce();
    std::shared_ptr<ITerminalData> data = NewTerminalData();
    if (!data)
        die(QStringLiteral("the data object was not created"));
    SetCurrentTerminalData(data);
    {
        TfrmMain window;
        window.StartTimer()->start(0);
        window.show();
        waitFor([&] { return window.Started(); });
        QCoreApplication::processEvents();
        std::printf("ready %s\n", qPrintable(footer(window)));
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (QByteArray(line).trimmed() != "sale")
                continue;
            sellAtTheWindow(window, *std::dynamic_pointer_cast<TMidasData>(data));
            std::printf("sold %s\n", qPrintable(footer(window)));
            std::fflush(stdout);
        }
    }
    SetCurrentTerminalData(nullptr);
    return 0;
}

class Workstation
{
public:
    explicit Workstation(const QString &address)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workstation"), address});
        footer = answer("ready");
    }
    ~Workstation()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000) || m_process.exitCode() != 0)
            die(QStringLiteral("a workstation did not end cleanly"));
    }
    Workstation(const Workstation &) = delete;
    Workstation &operator=(const Workstation &) = delete;

    void sell()
    {
        m_process.write("sale\n");
        footer = answer("sold");
        ++sold;
    }

    QString footer;
    int sold = 0;

private:
    QString answer(const char *word)
    {
        QByteArray line;
        while (!line.endsWith('\n') && (m_process.canReadLine() || m_process.waitForReadyRead(120000)))
            line += m_process.readLine();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.value(0) != word)
            die(QStringLiteral("a workstation answered \"%1\"").arg(QString::fromUtf8(line)));
        return QString::fromUtf8(parts.value(1));
    }

    QProcess m_process;
};

// The footer's figure ("итого1234,56") in kopecks.
qint64 footerKopecks(const QString &footer)
{
    QString figure = footer;
    figure.remove(QStringLiteral("итого")).replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(figure.toDouble() * 100);
}

// 2. A sale at the main window over a full day against the same over an empty day.
void measureSale(const QTemporaryDir &dir, int rows, int runs)
{
    const Shop full(dir, rows), empty(dir, 0);
    qint64 fullDay = 0;
    {
        DirectCashTotal direct(full.path);
        fullDay = direct.kopecks();
    }
    Workstation emptyTill(empty.address()), fullTill(full.address());
    if (footerKopecks(fullTill.footer) != fullDay || footerKopecks(emptyTill.footer) != 0)
        die(QStringLiteral("footers at the start: %1 and %2, %3 kopecks expected")
                .arg(emptyTill.footer, fullTill.footer)
                .arg(fullDay));
    bench::compare(qPrintable(QStringLiteral("a sale at the window, a day of %1 rows").arg(rows)), runs, 1.1,
                   "empty day", "full day", [&] { emptyTill.sell(); }, [&] { fullTill.sell(); });
    if (footerKopecks(emptyTill.footer) != emptyTill.sold * kSaleKopecks
        || footerKopecks(fullTill.footer) != fullDay + fullTill.sold * kSaleKopecks)
        die(QStringLiteral("footers after the sales: %1 and %2").arg(emptyTill.footer, fullTill.footer));
}

} // namespace

int main(int argc, char **argv)
{
    testenv::PrepareProcess(); // the server name is written into a throw-away profile
    TApplication app(argc, argv);
    MediatorStartup();
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the full day."), QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per measurement."), QStringLiteral("K"), QStringLiteral("5"));
    const QCommandLineOption childOption(QStringLiteral("workstation"), QStringLiteral("Internal: one workstation of the sale."), QStringLiteral("ADDRESS"));
    parser.addOptions({rowsOption, runsOption, childOption});
    parser.process(app);
    if (parser.isSet(childOption)) {
        const int code = workstationChild(parser.value(childOption));
        MediatorShutdown();
        return code;
    }
    const int rows = std::max(10, parser.value(rowsOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir dir;
    measureCashTotal(dir, rows / 10, runs);
    measureCashTotal(dir, rows, runs);
    measureSale(dir, rows, runs);
    MediatorShutdown();
    return 0;
}
