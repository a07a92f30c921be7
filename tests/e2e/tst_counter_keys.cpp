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
const QStringList kStored{QStringLiteral("3 x 0.125"), QStringLiteral("11 x 0.5"), QStringLiteral("19 x 2")};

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
        m_shop = std::make_unique<ShopFixture>();
        if (!m_shop->start())
            return false;
        m_shop->seedSmallShop();
        addGoods(*m_shop);
        return true;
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
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")).mid(0, 3),
                 (QStringList{QStringLiteral("0|3|Сахар|0,125|80,00|10,00"), QStringLiteral("1|11|Масло|0,5|120,00|60,00"),
                              QStringLiteral("2|19|Яйца|2|9,50|19,00")}));

        QVERIFY2(pay(till, QStringLiteral("actNewSale")), qPrintable(till.failure() + till.transcript()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(journalRows(*m_shop, next), kStored);
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT done FROM Sales WHERE idsl = ?"), {next}).toInt(), -1);
        QCOMPARE(stockOfTyped(*m_shop), (QList<QVariantList>{{3, 19.875}, {11, 39.5}, {19, 298.0}}));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }
};

RZ_TEST_MAIN(TestCounterKeys)
#include "tst_counter_keys.moc"
