// Keys at the counter while the program refreshes its lists: a seller (or a scanner) types the next
// sale's rows straight after a payment, or while the goods list is read again, and every key lands
// in the cell it was typed into. Real tills on a real server; what counts is what the server holds.

#include "CounterSupport.h"
#include "TestEnv.h"

#include <QtTest>

using namespace counter;

namespace {

// The rows typed into the next sale, and what the server must hold of them.
const QString kTyped = QStringLiteral("3|0,125|11|0,5|19|2|");
const QStringList kShown{QStringLiteral("0|3|Сахар|0,125|80,00|10,00"), QStringLiteral("1|11|Масло|0,5|120,00|60,00"),
                         QStringLiteral("2|19|Яйца|2|9,50|19,00")};
const QStringList kStored{QStringLiteral("3 x 0.125"), QStringLiteral("11 x 0.5"), QStringLiteral("19 x 2")};
const QList<QVariantList> kStockWhenPaid{{3, 19.875}, {11, 39.5}, {19, 298.0}};

// Codes of two and three digits, so that a key that strays into the next cell makes another goods item.
void addGoods(ShopFixture &shop)
{
    shop.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                             "(11, 'Масло', 1, 120.0, 0, 40, 90.0, 'C-11'), (19, 'Яйца', 1, 9.5, 0, 300, 7.0, 'C-19'), "
                             "(25, 'Чай', 1, 70.0, 0, 30, 50.0, 'C-25'), (125, 'Кофе', 1, 310.0, 0, 10, 250.0, 'C-125')"));
}

QVariant lastDocument(ShopFixture &shop) { return shop.scalar(QStringLiteral("SELECT max(idsl) FROM Sales")); }

// The rest of each goods item the rows of kTyped take.
QList<QVariantList> stockOfTyped(ShopFixture &shop)
{
    return shop.rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods WHERE idgoods IN (3, 11, 19) ORDER BY idgoods"));
}

} // namespace

class TestCounterKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;

    bool startShop()
    {
        m_shop = startedSmallShop();
        if (m_shop)
            addGoods(*m_shop);
        return m_shop != nullptr;
    }

    // Settles the focused document as the seller does (the exact sum; a write-off has no dialog)
    // and waits for the payment's end.
    static bool pay(TillProcess &till, const QString &document)
    {
        const int number = till.send(QStringLiteral("action actPay"));
        if (document != QLatin1String("actNewBrak")) {
            if (till.nextModal() != QStringLiteral("frmPay Оплата|"))
                return false;
            till.send(QStringLiteral("click btnPay"));
            // The main window is active again: keys reach it.
            if (till.nextModal() != QStringLiteral("none"))
                return false;
        }
        return till.finish(number);
    }

private Q_SLOTS:
    void cleanup() { m_shop.reset(); }

    // The document is paid (the list is read again 200 ms later), and at once the next sale is
    // begun and its rows typed at a seller's or a scanner's pace.
    void keysRightAfterAPayment_data()
    {
        QTest::addColumn<QString>("document"); // the action that makes the document paid first
        QTest::addColumn<int>("pace");         // milliseconds between keys
        QTest::newRow("a sale, a scanner's pace") << "actNewSale" << 10;
        QTest::newRow("a sale, a seller's pace") << "actNewSale" << 35;
        QTest::newRow("a return, a scanner's pace") << "actNewVozvrat" << 10;
        QTest::newRow("a write-off, a scanner's pace") << "actNewBrak" << 10;
    }
    void keysRightAfterAPayment()
    {
        QFETCH(QString, document);
        QFETCH(int, pace);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        QVERIFY2(till.run(QStringLiteral("action ") + document), qPrintable(till.transcript()));
        QVERIFY2(typeRows(till, QStringLiteral("1|1|")), qPrintable(till.transcript()));
        const QVariant paid = lastDocument(*m_shop);

        QVERIFY2(pay(till, document), qPrintable(till.failure() + till.transcript()));
        till.send(QStringLiteral("action actNewSale"));
        QVERIFY2(till.finish(till.send(QStringLiteral("type %1 %2").arg(pace).arg(kTyped))), qPrintable(till.transcript()));
        const QVariant next = lastDocument(*m_shop);
        QVERIFY(next != paid);

        // The list shows the first document paid, the new one focused and open.
        QTRY_COMPARE_WITH_TIMEOUT(till.read(QStringLiteral("sales"), QStringLiteral("sale ")),
                                  (QStringList{QStringLiteral("0|1|%1|0").arg(document == QLatin1String("actNewSale") ? 2
                                                                              : document == QLatin1String("actNewVozvrat") ? 6 : 7),
                                               QStringLiteral("1|0|2|1")}),
                                  5000);
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")).mid(0, 3), kShown);

        QVERIFY2(pay(till, QStringLiteral("actNewSale")), qPrintable(till.failure() + till.transcript()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(journalRows(*m_shop, next), kStored);
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT done FROM Sales WHERE idsl = ?"), {next}).toInt(), -1);
        QCOMPARE(stockOfTyped(*m_shop), kStockWhenPaid);
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The goods list is read again (every five minutes; here the test makes its timer fire at a
    // chosen moment) while the seller types a sale's rows; the server has new goods and prices by
    // then. Whatever cell the refresh finds open, every key stays where it was typed.
    void keysAcrossAGoodsRefresh_data()
    {
        QTest::addColumn<int>("after"); // milliseconds into the typing
        QTest::addColumn<int>("pace");
        for (int after : {0, 15, 35, 55, 75, 120, 160})
            QTest::addRow("%d ms into a scanner's keys", after) << after << 10;
        QTest::newRow("a seller's keys") << 100 << 35;
    }
    void keysAcrossAGoodsRefresh()
    {
        QFETCH(int, after);
        QFETCH(int, pace);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
        m_shop->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                                    "(10, 'Кефир', 1, 48.0, 0, 20, 35.0, 'C-10'), (110, 'Мёд', 2, 400.0, 0, 5, 300.0, 'C-110')"));
        m_shop->exec(QStringLiteral("UPDATE Goods SET price = 125.0 WHERE idgoods = 11"));
        m_shop->exec(QStringLiteral("UPDATE Goods SET hidden = -1 WHERE idgoods = 2"));

        QVERIFY2(till.run(QStringLiteral("fire FGoodsTimer %1").arg(after)), qPrintable(till.transcript()));
        QVERIFY2(till.run(QStringLiteral("type %1 %2").arg(pace).arg(kTyped)), qPrintable(till.transcript()));
        // Масло at the price it had when it was chosen: before or after the refresh.
        QStringList shown = till.read(QStringLiteral("rows"), QStringLiteral("row ")).mid(0, 3);
        shown.replace(1, shown.value(1).replace(QStringLiteral("|125,00|62,50"), QStringLiteral("|120,00|60,00")));
        QCOMPARE(shown, kShown);
        QCOMPARE(moreModals(till), QStringList());

        const QVariant sale = lastDocument(*m_shop);
        QVERIFY2(pay(till, QStringLiteral("actNewSale")), qPrintable(till.failure() + till.transcript()));
        QCOMPARE(journalRows(*m_shop, sale), kStored);
        QCOMPARE(stockOfTyped(*m_shop), kStockWhenPaid);
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The seller has opened a row's goods list (F4) and moved down to the goods he wants when the
    // goods list is read again, a new goods item ahead of it: his Enter takes the goods he saw.
    void aGoodsListOpenAcrossARefresh()
    {
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
        for (const char *command : {"type 10 1", "key F4", "key Down"}) // from Хлеб (1) down to Молоко (2)
            QVERIFY2(till.run(QString::fromLatin1(command)), qPrintable(till.transcript()));
        m_shop->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                                    "(0, 'Мука', 2, 45.0, 0, 10, 30.0, 'C-0')"));
        QVERIFY2(till.run(QStringLiteral("fire FGoodsTimer 0")), qPrintable(till.transcript())); // before the next command
        QVERIFY2(till.run(QStringLiteral("type 10 |3|3|1|")), qPrintable(till.transcript()));
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")).mid(0, 2),
                 (QStringList{QStringLiteral("0|2|Молоко|3|55,50|166,50"), QStringLiteral("1|3|Сахар|1|80,00|80,00")}));

        const QVariant sale = lastDocument(*m_shop);
        QVERIFY2(pay(till, QStringLiteral("actNewSale")), qPrintable(till.failure() + till.transcript()));
        QCOMPARE(journalRows(*m_shop, sale), (QStringList{QStringLiteral("2 x 3"), QStringLiteral("3 x 1")}));
        QCOMPARE(m_shop->rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods WHERE idgoods IN (1, 2, 3) ORDER BY idgoods")),
                 (QList<QVariantList>{{1, 100.0}, {2, 47.0}, {3, 19.0}}));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The server goes away while the seller types a sale's rows, and the goods timer finds it out:
    // its message box waits for a pause in his typing, so no key of his goes into the box (nor
    // does his next Enter close it unread). The rows stay as typed and are saved once the server
    // is back.
    void theLossFoundWhileTheSellerTypes_data()
    {
        QTest::addColumn<int>("after"); // milliseconds into the typing
        QTest::newRow("in the first row") << 30;
        QTest::newRow("in the second row") << 90;
    }
    void theLossFoundWhileTheSellerTypes()
    {
        QFETCH(int, after);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
        QVERIFY(till.run(QStringLiteral("footer"))); // the new sale's footer asked the server while it was there
        QVERIFY(m_shop->stop());

        QVERIFY2(till.run(QStringLiteral("fire FGoodsTimer %1").arg(after)), qPrintable(till.transcript()));
        // A box that came up under his keys would hold the typing until it is answered.
        QVERIFY2(till.finish(till.send(QStringLiteral("type 10 ") + kTyped), 8000), qPrintable(till.transcript()));
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")).mid(0, 3), kShown);
        EXPECT_MODAL(till, kConnectionLost); // once he stops
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QCOMPARE(moreModals(till), QStringList());

        QVERIFY(m_shop->restart());
        const QVariant sale = lastDocument(*m_shop);
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(journalRows(*m_shop, sale), kStored);
    }
};

RZ_TEST_MAIN(TestCounterKeys)
#include "tst_counter_keys.moc"
