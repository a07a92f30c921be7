// The shop invoice against a real dalsrv: the day's invoice found, created and cached per key, the
// rows linked to it with the goods' stock moved by the document's kind when the document is paid, in
// one step with the paid mark, and a payment an older version cut short completed.

#include "ShopDocuments.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "data/MidasData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

using testenv::addDocument;
using testenv::addRow;
using testenv::ShopFixture;

namespace {

const QString kNaklad = QStringLiteral("SELECT idnakl, idow, otkogo, komu, idk, done, idprsn FROM Naklad ORDER BY idnakl");
const QString kStock = QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?");
const QString kRows = QStringLiteral("SELECT idnakl, zak, catnomer, frest FROM Journal WHERE idsl = ? ORDER BY idoper");
const QString kStamps = QStringLiteral("SELECT DISTINCT j.saletime, s.saletime FROM Journal j JOIN Sales s ON s.idsl = j.idsl "
                                       "WHERE j.idsl = ?");

QDate storedDate(const QVariant &v)
{
    return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).date();
}

}

class TestInvoice : public QObject
{
    Q_OBJECT

    testenv::OpenShop m_open;
    double stock(int idgoods) { return m_open.shop->scalar(kStock, {idgoods}).toDouble(); }
    int nakladCount() { return m_open.shop->scalar(QStringLiteral("SELECT count(*) FROM Naklad")).toInt(); }
    // The current document written into the invoice and paid, as the payment flow does.
    void writeAndPay()
    {
        m_open.data->WriteNaklad();
        m_open.data->Pay();
    }

private Q_SLOTS:
    void cleanupTestCase() { m_open.close(); }

    void cashSalesShareOneCachedInvoice()
    {
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addDocument(shop, 2, 1, 2, 0, false);
            addDocument(shop, 3, 1, 2, 5, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
            addRow(shop, 11, 1, 2, 1.0, 55.5);
            addRow(shop, 20, 2, 1, 3.0, 30.0);
            addRow(shop, 30, 3, 3, 1.0, 80.0);
        }));

        // First cash sale: no invoice yet, one is inserted for the server's day, found and used.
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 1));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
        m_open.data->WriteNaklad();
        QCOMPARE(m_open.shop->rows(kNaklad), (QList<QVariantList>{{1, 1, 1, 0, 2, -1, 1}}));
        QCOMPARE(stock(1), 100.0); // the stock moves with the payment, not before
        m_open.data->Pay();
        QCOMPARE(storedDate(m_open.shop->scalar(QStringLiteral("SELECT data FROM Naklad"))), QDate::currentDate());
        QCOMPARE(m_open.shop->rows(kRows, {1}), (QList<QVariantList>{{1, 20.0, QStringLiteral("C-1"), 98.0},
                                                                {1, 40.0, QStringLiteral("C-2"), 49.0}}));
        QCOMPARE(stock(1), 98.0);
        QCOMPARE(stock(2), 49.0);
        // The rows and the document carry the one time of the server's step.
        const QList<QVariantList> stamps = m_open.shop->rows(kStamps, {1});
        QCOMPARE(stamps.size(), 1);
        QCOMPARE(stamps[0][0], stamps[0][1]);
        const QDateTime stamped = QDateTime::fromString(stamps[0][0].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTime().addSecs(5));

        // Second cash sale: the cached id, no statement to Naklad (the row removed meanwhile stays away).
        m_open.shop->exec(QStringLiteral("DELETE FROM Naklad"));
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 2));
        writeAndPay();
        QCOMPARE(nakladCount(), 0);
        QCOMPARE(m_open.shop->rows(kRows, {2}), (QList<QVariantList>{{1, 20.0, QStringLiteral("C-1"), 95.0}}));
        QCOMPARE(stock(1), 95.0);

        // A sale to buyer 5: another key, another invoice.
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 3));
        QCOMPARE(m_open.data->Pokup(), 5);
        writeAndPay();
        const QList<QVariantList> naklad = m_open.shop->rows(kNaklad);
        QCOMPARE(naklad.size(), 1);
        QVERIFY(naklad[0][0].toInt() > 1);
        QCOMPARE(naklad[0].mid(1), (QVariantList{1, 1, 5, 2, -1, 1}));
        QCOMPARE(m_open.shop->rows(kRows, {3}), (QList<QVariantList>{{naklad[0][0], 60.0, QStringLiteral("C-3"), 19.0}}));
    }

    // Two tills of one seller write their first cash sale of the day at once: both search, find no
    // invoice and insert one. The later insert fails on the invoice's unique key, and that till
    // takes the invoice the other made: one invoice, both sales on it.
    void tillsOfOneSellerShareTheDaysInvoice()
    {
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addDocument(shop, 2, 1, 2, 0, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
            addRow(shop, 20, 2, 2, 1.0, 55.5);
        }));
        const std::shared_ptr<TMidasData> otherTill = testenv::OpenDataObject(0); // the same seller
        QVERIFY(otherTill);
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 1));
        QVERIFY(otherTill->DataSetByName(QStringLiteral("cdstSales"))->Locate(QStringLiteral("idsl"), 2));
        // The other till writes its sale after this till's search and before its insert.
        const auto interposer = testenv::Interposer::Between(*m_open.data->DataSetByName(QStringLiteral("cdstExec")));
        interposer->executePrefix = QStringLiteral("insert into Naklad");
        interposer->beforeExecute = [&] {
            otherTill->WriteNaklad();
            otherTill->Pay();
        };
        writeAndPay();

        QCOMPARE(nakladCount(), 1);
        const int idnakl = m_open.shop->scalar(QStringLiteral("SELECT idnakl FROM Naklad")).toInt();
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT idsl, idnakl FROM Journal ORDER BY idsl")),
                 (QList<QVariantList>{{1, idnakl}, {2, idnakl}}));
        QCOMPARE(stock(1), 98.0);
        QCOMPARE(stock(2), 49.0);
    }

    void counterpartiesAndStockByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buyer");
        QTest::addColumn<QVariantList>("counterparties"); // otkogo, komu
        QTest::addColumn<QVariantList>("stockAfter");      // goods 1 (rest 100, 2 moved), goods 3 (rest 20, 0.5 moved)
        QTest::newRow("sale to buyer 5") << 2 << 5 << QVariantList{1, 5} << QVariantList{98.0, 19.5};
        QTest::newRow("cash sale") << 2 << 0 << QVariantList{1, 0} << QVariantList{98.0, 19.5};
        QTest::newRow("return from buyer 5") << 6 << 5 << QVariantList{5, 1} << QVariantList{102.0, 20.5};
        QTest::newRow("write-off, buyer ignored") << 7 << 5 << QVariantList{1, 0} << QVariantList{98.0, 19.5};
        QTest::newRow("write-off") << 7 << 0 << QVariantList{1, 0} << QVariantList{98.0, 19.5};
    }

    void counterpartiesAndStockByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, buyer);
        QFETCH(QVariantList, counterparties);
        QFETCH(QVariantList, stockAfter);
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, kind, buyer, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
            addRow(shop, 11, 1, 3, 0.5, 80.0);
        }));
        writeAndPay();
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT otkogo, komu, idk FROM Naklad")),
                 (QList<QVariantList>{counterparties + QVariantList{kind}}));
        QCOMPARE((QVariantList{stock(1), stock(3)}), stockAfter);
        // Each row remembers the stock left after its move.
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT frest FROM Journal ORDER BY idoper")),
                 (QList<QVariantList>{{stockAfter[0]}, {stockAfter[1]}}));
    }

    void invoiceOfAnEarlierRunIsReused()
    {
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addRow(shop, 10, 1, 1, 1.0, 30.0);
            shop.exec(QStringLiteral("INSERT INTO Naklad(idnakl, data, idow, otkogo, komu, idk, done, idprsn) "
                                        "VALUES (77, ?, 1, 1, 0, 2, -1, 1)"),
                         {QDate::currentDate().startOfDay()});
        }));
        writeAndPay();
        QCOMPARE(nakladCount(), 1);
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT idnakl FROM Journal")).toInt(), 77);
    }

    void kindOutsideTheRangeSendsNothing_data()
    {
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("kind 8") << QVariant(8) << QStringLiteral("Значение idkind(8) выходит за допустимые пределы");
        QTest::newRow("no kind") << QVariant() << QStringLiteral("Значение idkind(0) выходит за допустимые пределы");
    }

    void kindOutsideTheRangeSendsNothing()
    {
        QFETCH(QVariant, kind);
        QFETCH(QString, message);
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, kind, 0, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
        }));
        try {
            m_open.data->WriteNaklad();
            QFAIL("no exception");
        } catch (const EIdkindInvalid &e) {
            QCOMPARE(e.Message(), message);
        }
        QCOMPARE(nakladCount(), 0);
        QCOMPARE(stock(1), 100.0);
        QVERIFY(m_open.shop->scalar(QStringLiteral("SELECT idnakl FROM Journal")).isNull());
    }

    // An older version moved the stock and marked the document paid in two steps, and a cut between
    // them left documents open with rows moved. Paying such a document again moves the rows that
    // have not moved, once, and marks it paid.
    void aPaymentCutShortByAnOlderVersionIsCompleted()
    {
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
            addRow(shop, 11, 1, 2, 1.0, 55.5);
            shop.exec(QStringLiteral("INSERT INTO Naklad(idnakl, data, idow, otkogo, komu, idk, done, idprsn) "
                                     "VALUES (1, ?, 1, 1, 0, 2, -1, 1)"),
                      {QDate::currentDate().startOfDay()});
            shop.exec(QStringLiteral("UPDATE Journal SET idnakl = 1, frest = 98 WHERE idoper = 10"));
            shop.exec(QStringLiteral("UPDATE Goods SET rest1 = 98 WHERE idgoods = 1"));
        }));
        writeAndPay();
        QCOMPARE(stock(1), 98.0);
        QCOMPARE(stock(2), 49.0);
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT idnakl, frest FROM Journal ORDER BY idoper")),
                 (QList<QVariantList>{{1, 98.0}, {1, 49.0}}));
        QCOMPARE(nakladCount(), 1);
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT done FROM Sales WHERE idsl = 1")).toInt(), -1);
    }

    void payStoresTheServerTimeAndBuyer()
    {
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addRow(shop, 10, 1, 1, 2.0, 30.0);
        }));
        m_open.data->SetPokup(6);
        writeAndPay();
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT done, idpokup FROM Sales")), (QList<QVariantList>{{-1, 6}}));
        const QList<QVariantList> stamps = m_open.shop->rows(kStamps, {1});
        QCOMPARE(stamps.size(), 1);
        QCOMPARE(stamps[0][0], stamps[0][1]);
        QVERIFY(m_open.data->SalesTimer()->isActive());
        QVERIFY(!m_open.sales->FieldByName(QStringLiteral("done"))->AsBoolean());
        // The list learns of it from the refresh that follows.
        QTRY_VERIFY_WITH_TIMEOUT(m_open.sales->FieldByName(QStringLiteral("done"))->AsBoolean(), 5000);
        QVERIFY(!m_open.data->SalesTimer()->isActive());
        QCOMPARE(m_open.sales->FieldByName(QStringLiteral("idpokup"))->AsInteger(), 6);
    }
};

RZ_TEST_MAIN(TestInvoice)
#include "tst_invoice.moc"
