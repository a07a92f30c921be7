// A paid document stays paid: whatever a till that still shows it open sends (rows saved, changed or
// deleted, the invoice written again, a second payment), dalsrv refuses it in Russian and keeps
// nothing of the request, stock included; the same requests on an open document go through.

#include "ShopOnServer.h"
#include "TestEnv.h"

using namespace protocol;
using testenv::RawClient;
using testenv::recordValues;
using testenv::ServerProcess;

namespace {

const char kPaidRows[] = "Документ уже оплачен: его строки нельзя изменить";
const char kPaidDocument[] = "Документ уже оплачен";

constexpr int Open = 70; // today's open sale: rows 700, 701
constexpr int Paid = 71; // today's paid sale: rows 710, 711, in invoice 7, its stock moved
constexpr int OfYesterday = 60; // a paid sale of yesterday: row 600

// The invoice write as the workstation sends it.
const char kInvoiceWrite[] =
    "update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, j.idnakl=:idnakl, "
    "j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 - j.amount), g.rest1 = (g.rest1 - j.amount) "
    "where j.idsl =:idsl";
const char kPay[] = "update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl";

const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 5));

QCborMap execute(const QString &sql, const QVariantList &params)
{
    return executeRequest(1, QStringLiteral("provExecute"), sql, params);
}

// An apply as the workstation's saves send it: no error tolerated.
QCborMap apply(const char *provider, const DeltaRecord &record)
{
    return applyRequest(1, QLatin1String(provider), 0, {record});
}

}

// Each data row sends one request through the running server and checks either the refusal and the
// untouched state, or the accepted change.
class TestDalsrvPaid : public QObject
{
    Q_OBJECT

    testenv::ShopOnServer m_shop;

    // The day as the tills left it: the documents open, their rows, then the payments, since a row
    // needs its document and a paid document takes no more rows; the paid one's rows are in invoice
    // 7 and moved the stock.
    static void seed(dalsrv::Database &db)
    {
        for (const char *table : {"Sales", "Journal", "Goods"}) // the documents first: their rows are then free to go
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // The stock is seeded as already moved by sale 71: bread 97 and milk 49 equal the frest of
        // rows 710 and 711.
        db.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, rest1, zak, catnomer) VALUES"
                               " (1, 'Хлеб', 1, 30, 97, 20, 'Х-1'), (2, 'Молоко', 1, 55.5, 49, 40, 'М-2')"));
        // All three documents are inserted unpaid so that their rows can be inserted next.
        db.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) VALUES"
                               " (60, 1, 0, '2026-03-04 00:00:00.000', '2026-03-04 18:00:00.000', 2, 0),"
                               " (70, 1, 0, '2026-03-05 00:00:00.000', '1899-12-30 09:40:00.000', 2, 0),"
                               " (71, 1, 5, '2026-03-05 00:00:00.000', '2026-03-05 09:30:00.000', 2, 0)"));
        db.exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, idnakl, amount, price, zak, catnomer, saletime, frest) VALUES"
                               " (600, 60, 1, 6, 1, 30, 20, 'Х-1', '2026-03-04 18:00:00.000', 98),"
                               " (700, 70, 1, NULL, 2, 30, NULL, NULL, NULL, NULL), (701, 70, 2, NULL, 1, 55.5, NULL, NULL, NULL, NULL),"
                               " (710, 71, 1, 7, 3, 30, 20, 'Х-1', '2026-03-05 09:30:00.000', 97),"
                               " (711, 71, 2, 7, 1, 55.5, 40, 'М-2', '2026-03-05 09:30:00.000', 49)"));
        // The payments come last, as the rows before them would be refused. The "paid" row of the
        // open-document test shows that kPay's done = true reads back as -1, the value written
        // here.
        db.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl IN (60, 71)"));
    }

private slots:
    void initTestCase()
    {
        // The fixed clock makes Date() in the purge row return 2026-03-05, so sale 60 of
        // 2026-03-04 counts as an earlier day while 70 and 71 do not.
        QVERIFY2(m_shop.start({QStringLiteral("--now"), QStringLiteral("2026-03-05T10:10:00")}), qPrintable(m_shop.errorOutput()));
    }

    // Qt Test calls init() before every test function and before every data row, so each row
    // starts from the same seeded day, and a row's change never reaches the next one.
    void init() { seed(m_shop.db()); }

    void aPaidDocumentRefusesEveryChange_data()
    {
        QTest::addColumn<QCborMap>("request");
        QTest::addColumn<QString>("message");
        const QString rows = QString::fromUtf8(kPaidRows), document = QString::fromUtf8(kPaidDocument);

        // The Insert has no old values; idsl names the paid document, so the row is refused even
        // though idoper is not yet a stored key.
        QTest::newRow("apply: a row added") << apply("provDetails", {DeltaRecord::Insert, {},
            recordValues({{"idoper", -1}, {"idsl", Paid}, {"idgoods", 2}, {"amount", 4.0}, {"price", 55.5}})}) << rows;
        QTest::newRow("apply: a quantity changed") << apply("provDetails", {DeltaRecord::Modify,
            recordValues({{"idoper", 710}, {"idsl", Paid}, {"amount", 3.0}}), recordValues({{"amount", 5.0}})}) << rows;
        QTest::newRow("apply: a row deleted") << apply("provDetails", {DeltaRecord::Delete,
            recordValues({{"idoper", 711}, {"idsl", Paid}, {"amount", 1.0}}), {}}) << rows;
        // Row 700 leaves the open document, but its new idsl is the paid one, so the target side
        // refuses it.
        QTest::newRow("apply: a row moved in") << apply("provDetails", {DeltaRecord::Modify,
            recordValues({{"idoper", 700}, {"idsl", Open}}), recordValues({{"idsl", Paid}})}) << rows;
        // A change to the Sales record itself gets the shorter document message, not the rows
        // message.
        QTest::newRow("apply: the document changed") << apply("provSales", {DeltaRecord::Modify,
            recordValues({{"idsl", Paid}, {"done", true}}), recordValues({{"idpokup", 6}})}) << document;

        // The same kinds of change as the applies, now as statements through provExecute, where a
        // refusal fails the whole call.
        QTest::newRow("a row inserted") << execute(QStringLiteral("insert into Journal(idsl, idgoods, amount, price) "
                                                                  "values(:idsl, :idgoods, :amount, :price)"), {Paid, 2, 4, 55.5})
                                        << rows;
        QTest::newRow("a row changed") << execute(QStringLiteral("update Journal set amount = :amount where idoper = :idoper"), {5, 710})
                                       << rows;
        // The open document's row is written first; the statement keeps none of it.
        QTest::newRow("rows of an open and the paid document changed")
            << execute(QStringLiteral("update Journal set price = :price where idgoods = :idgoods"), {1, 2}) << rows;
        // The reverse move: the target is open, but the row's current document is paid, so the
        // source side refuses it.
        QTest::newRow("a row moved out") << execute(QStringLiteral("update Journal set idsl = :idsl where idoper = :idoper"), {Open, 711})
                                         << rows;
        QTest::newRow("a row deleted") << execute(QStringLiteral("delete * from Journal where idoper = :idoper"), {710}) << rows;
        // The statement names only idsl of the paid document, and the expected rows message shows
        // that it reaches that document's Journal rows.
        QTest::newRow("its rows deleted through SaleDetail")
            << execute(QStringLiteral("delete * from SaleDetail where idsl =:idsl"), {Paid}) << rows;
        // The parameters follow the order in kPay: saletime, idpokup, then idsl.
        QTest::newRow("paid again") << execute(QString::fromLatin1(kPay), {kNow, 6, Paid}) << document;

        // Updates over a join, row by row: a refused row undoes the stock the rows before it moved.
        QTest::newRow("written into the invoice again") << execute(QString::fromLatin1(kInvoiceWrite), {8, kNow, Paid}) << rows;
        // Goods is the updated table here, so rest1 is lowered before the paid row is checked. The
        // unchanged state proves that both stock updates were undone.
        QTest::newRow("the stock moved before each row")
            << execute(QStringLiteral("update Goods g inner join Journal j on g.idgoods = j.idgoods "
                                      "set g.rest1 = (g.rest1 - j.amount), j.frest = (g.rest1 - j.amount) where j.idsl =:idsl"),
                       {Paid})
            << rows;
        // Goods 2 matches row 701 of the open document and row 711 of the paid one. Milk's rest1
        // of 49 must still be 49 afterwards, although row 701 moved it first.
        QTest::newRow("the open document's row moved stock first")
            << execute(QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods "
                                      "set j.frest = (g.rest1 - j.amount), g.rest1 = (g.rest1 - j.amount) where j.idgoods =:idgoods"),
                       {2})
            << rows;
    }

    // The whole shop state is snapshotted before the call, and compared after it, so that any
    // partial write, stock included, fails the row.
    void aPaidDocumentRefusesEveryChange()
    {
        QFETCH(QCborMap, request);
        QFETCH(QString, message);
        const QStringList before = testenv::shopState(m_shop.db());
        // The request's own op field tells the client which reply shape to read.
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_shop.client().call(request, op);
        // An apply that meets the refusal still succeeds as a call: it reports exactly one failed
        // record and carries the message for it.
        if (op == QLatin1String("apply")) {
            QVERIFY2(r.ok, qPrintable(r.errorMessage));
            QCOMPARE(r.errors, 1);
            QCOMPARE(r.messages, QStringList{message});
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.errorClass, QStringLiteral("ExecutionError")); // the till shows it as the server's error
            QCOMPARE(r.errorMessage, message);
        }
        // Equality with the snapshot is what shows that nothing of the refused request was kept.
        QCOMPARE(testenv::shopState(m_shop.db()), before);
    }

    void anOpenDocumentTakesTheSameChanges_data()
    {
        QTest::addColumn<QCborMap>("request");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QStringList>("expected");
        // Each expected row is the selected columns joined by '|', here idgoods|amount in idoper
        // order.
        const QString openRows = QStringLiteral("SELECT idgoods, amount FROM Journal WHERE idsl = 70 ORDER BY idoper");

        // The new row must sort after 701, so the key it receives is larger than those already
        // stored.
        QTest::newRow("apply: a row added") << apply("provDetails", {DeltaRecord::Insert, {},
            recordValues({{"idoper", -1}, {"idsl", Open}, {"idgoods", 2}, {"amount", 4.0}, {"price", 55.5}})})
            << openRows << QStringList{"1|2", "2|1", "2|4"};
        // Row 700 goes from 2 to 5; row 701 is untouched.
        QTest::newRow("apply: a quantity changed") << apply("provDetails", {DeltaRecord::Modify,
            recordValues({{"idoper", 700}, {"idsl", Open}, {"amount", 2.0}}), recordValues({{"amount", 5.0}})})
            << openRows << QStringList{"1|5", "2|1"};
        QTest::newRow("apply: a row deleted") << apply("provDetails", {DeltaRecord::Delete,
            recordValues({{"idoper", 701}, {"idsl", Open}, {"amount", 1.0}}), {}}) << openRows << QStringList{"1|2"};
        QTest::newRow("apply: the document changed") << apply("provSales", {DeltaRecord::Modify,
            recordValues({{"idsl", Open}, {"done", false}}), recordValues({{"idpokup", 6}})})
            << QStringLiteral("SELECT idpokup FROM Sales WHERE idsl = 70") << QStringList{"6"};
        QTest::newRow("a row changed") << execute(QStringLiteral("update Journal set amount = :amount where idoper = :idoper"), {5, 700})
                                       << openRows << QStringList{"1|5", "2|1"};
        // Deleting through SaleDetail for document 70 leaves it with no rows.
        QTest::newRow("its rows deleted through SaleDetail")
            << execute(QStringLiteral("delete * from SaleDetail where idsl =:idsl"), {Open}) << openRows << QStringList{};
        // The parameters map to :idnakl, :saletime and :idsl. Bread: 97 - 2 = 95. Milk: 49 - 1 =
        // 48. Each frest equals the new rest1, because the set list reads rest1 before lowering
        // it.
        QTest::newRow("written into the invoice")
            << execute(QString::fromLatin1(kInvoiceWrite), {8, kNow, Open})
            << QStringLiteral("SELECT j.idnakl, j.frest, g.rest1 FROM Journal j JOIN Goods g ON g.idgoods = j.idgoods WHERE j.idsl = 70 ORDER BY j.idoper")
            << QStringList{"8|95|95", "8|48|48"};
        // saletime comes from the kNow parameter, 10:05, not from the server's 10:10 clock.
        QTest::newRow("paid") << execute(QString::fromLatin1(kPay), {kNow, 6, Open})
                              << QStringLiteral("SELECT done, saletime, idpokup FROM Sales WHERE idsl = 70")
                              << QStringList{"-1|2026-03-05 10:05:00.000|6"};
        // The start-up purge: paid documents of earlier days go, their rows stay as the record of the stock moves.
        QTest::newRow("earlier days purged") << execute(QStringLiteral("delete * from Sales where saledata<Date()"), {})
            << QStringLiteral("SELECT (SELECT group_concat(idsl) FROM (SELECT idsl FROM Sales ORDER BY idsl)), (SELECT count(*) FROM Journal WHERE idsl = 60)")
            << QStringList{"70,71|1"};
    }

    // An accepted change must leave no error count and no messages, and the check query must then
    // return exactly the expected rows.
    void anOpenDocumentTakesTheSameChanges()
    {
        QFETCH(QCborMap, request);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_shop.client().call(request, op);
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(r.errors, 0);
        QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
        QCOMPARE(testenv::queryRows(m_shop.db(), check), expected);
    }

    // A database made by a build without the rule gets it when the server starts on it.
    void anOldDatabaseGetsTheRuleAtStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.db"));
        QStringList before;
        {
            // The inner scope closes this connection before the server process opens the same
            // file.
            dalsrv::Database old(path, m_shop.clock());
            dalsrv::createSchema(old);
            // The rule is whatever triggers the schema puts on Sales and Journal; requiring some
            // proves that dropping them really removes it.
            const QStringList rules = testenv::queryRows(old, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('Sales', 'Journal')"));
            QVERIFY(!rules.isEmpty());
            for (const QString &name : rules)
                old.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
            seed(old);
            // Amount 710 is already 3, so the state stays as seeded, but the statement going
            // through shows the old database lacks the rule.
            old.exec(QStringLiteral("UPDATE Journal SET amount = 3 WHERE idoper = 710")); // nothing stops it yet
            before = testenv::shopState(old);
        }
        ServerProcess server(path, {QStringLiteral("--now"), QStringLiteral("2026-03-05T10:10:00")});
        QVERIFY2(server.start(), qPrintable(server.errorOutput()));
        RawClient client;
        QVERIFY(client.connectTo(server.port()) && client.hello());
        // Paying the paid sale is refused, so the server restored the rule on start.
        const Reply pay = client.call(execute(QString::fromLatin1(kPay), {kNow, 6, Paid}), QStringLiteral("execute"));
        QVERIFY(!pay.ok);
        QCOMPARE(pay.errorMessage, QString::fromUtf8(kPaidDocument));
        // A row added to the paid sale through an apply is refused too, with the rows message.
        const Reply row = client.call(apply("provDetails", {DeltaRecord::Insert, {}, recordValues({{"idoper", -1}, {"idsl", Paid}, {"idgoods", 2}, {"amount", 1.0}})}),
                                      QStringLiteral("apply"));
        QCOMPARE(row.messages, QStringList{QString::fromUtf8(kPaidRows)});
        // The server is stopped before the file is reopened, so the comparison reads what the
        // server left on disk.
        QVERIFY(server.stop());
        dalsrv::Database db(path, m_shop.clock());
        // Neither refused request changed anything compared with the state taken before the server
        // started.
        QCOMPARE(testenv::shopState(db), before);
    }
};

RZ_TEST_MAIN(TestDalsrvPaid)
#include "tst_dalsrv_paid.moc"
