// What a goods row shows is what the server stores and the buyer pays, at real tills on a real
// server: a quantity is kept to the thousandth and a price to the kopeck as the row shows them, a
// quantity that shows 0 is no quantity to pay for, a value whose row sum money cannot state is
// refused in its cell, and no row, stored or typed, brings the seller a conversion error.

#include "CounterSupport.h"
#include "TestEnv.h"

#include <QDir>
#include <QtTest>

using namespace counter;

namespace {

const QString kEnterAmount = QStringLiteral("QMessageBox Предупреждение|Укажите количество товара");
const QString kError = QStringLiteral("QMessageBox Ошибка|");
const QString kBound = QStringLiteral("10 000 000 000 000");

// Moves from the new row of a sale to the price cell of the row above it, once the price takes the
// focus again after a quantity (a moment later).
bool toPriceAbove(TillProcess &till)
{
    QTest::qWait(300);
    for (const char *key : {"Up", "Right", "Right", "Right"})
        if (!till.run(QStringLiteral("key ") + QLatin1String(key)))
            return false;
    return true;
}

// The goods rows as the till shows them, each "CODE|NAME|QUANTITY|PRICE|SUM", the empty new row left out.
QStringList shownRows(TillProcess &till)
{
    QStringList rows;
    for (const QString &row : till.read(QStringLiteral("rows"), QStringLiteral("row "))) {
        const QString cells = row.section(QLatin1Char('|'), 1);
        if (cells != QLatin1String("||||"))
            rows << cells;
    }
    return rows;
}

// The server's rows of a document, each "goods quantity price" as the database holds them: each
// number the shortest decimal that reads back to it, so 1,001 and 1,0005 never look alike.
QStringList storedRows(ShopFixture &shop, const QVariant &idsl = {})
{
    const auto number = [](const QVariant &v) {
        return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    };
    QStringList rows;
    const QString sql = QStringLiteral("SELECT idgoods, amount, price FROM Journal %1 ORDER BY idoper")
                            .arg(idsl.isValid() ? QStringLiteral("WHERE idsl = ?") : QString());
    for (const QVariantList &row : shop.rows(sql, idsl.isValid() ? QVariantList{idsl} : QVariantList{}))
        rows << QStringLiteral("%1 %2 %3").arg(row.at(0).toInt()).arg(number(row.at(1)), number(row.at(2)));
    return rows;
}

double stockOf(ShopFixture &shop, int goods)
{
    return shop.scalar(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?"), {goods}).toDouble();
}

QVariant paidMark(ShopFixture &shop)
{
    return shop.scalar(QStringLiteral("SELECT done FROM Sales ORDER BY idsl DESC LIMIT 1"));
}

// Pays the open sale with its exact sum: the sum the payment dialog offered, in kopecks; -1 when
// the dialog did not come (what came instead fails the test).
qint64 payExactly(TillProcess &till)
{
    const int pay = till.send(QStringLiteral("action actPay"));
    const QString shown = till.nextModal().value_or(QStringLiteral("(nothing)"));
    if (shown != QStringLiteral("frmPay Оплата|")) {
        qWarning().noquote() << "instead of the payment dialog:" << shown << till.transcript();
        return -1;
    }
    const qint64 offered = kopecksOf(till.read(QStringLiteral("text crnedtSuma"), QStringLiteral("text ")).value(0));
    till.send(QStringLiteral("click btnPay"));
    if (till.nextModal().value_or(QString()) != QLatin1String("none") || !till.finish(pay))
        return -1;
    return offered;
}

} // namespace

class TestCounterRows : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;

    // The small shop, and goods whose list price has more decimals than a price shows (older data).
    bool startShop()
    {
        if (!(m_shop = startedSmallShop()))
            return false;
        m_shop->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                                    "(5, 'Гвозди', 2, 12.345, 0, 100, 10, 'C-5')"));
        return true;
    }

    void closeTill(TillProcess &till)
    {
        QVERIFY2(till.run(QStringLiteral("close")), qPrintable(till.failure()));
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
    }

private Q_SLOTS:
    void cleanup() { m_shop.reset(); }

    // A quantity typed with more decimals than the row shows, or a goods item whose list price has
    // more than kopecks: the row shows the value rounded (an exact half of the last decimal shown
    // away from zero, as typed), and that value is the one the server stores, the buyer pays and the
    // stock moves by.
    void aTypedRowIsStoredAndPaidAsItShows_data()
    {
        QTest::addColumn<QString>("typed"); // into a new sale, "|" is Enter
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<int>("goods");
        QTest::addColumn<double>("stock");
        QTest::newRow("half a thousandth") << "1|0,0005|" << "1|Хлеб|0,001|30,00|0,03" << "1 0.001 30" << qint64(3) << 1 << 99.999;
        QTest::newRow("a thousandth and a half") << "1|1,0005|" << "1|Хлеб|1,001|30,00|30,03" << "1 1.001 30"
                                                 << qint64(3003) << 1 << 98.999;
        QTest::newRow("below half a thousandth") << "1|2,0004|" << "1|Хлеб|2|30,00|60,00" << "1 2 30" << qint64(6000) << 1 << 98.0;
        QTest::newRow("a list price of half a kopeck more") << "5|2|" << "5|Гвозди|2|12,35|24,70" << "5 2 12.35"
                                                            << qint64(2470) << 5 << 98.0;
    }
    void aTypedRowIsStoredAndPaidAsItShows()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(qint64, paid);
        QFETCH(int, goods);
        QFETCH(double, stock);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, typed));
        QCOMPARE(shownRows(till), QStringList{shown});
        QCOMPARE(kopecksOf(footerFigure(till, QStringLiteral("onsum"))), paid);

        QCOMPARE(payExactly(till), paid);
        QCOMPARE(storedRows(*m_shop), QStringList{stored});
        QCOMPARE(paidMark(*m_shop).toInt(), -1);
        QCOMPARE(stockOf(*m_shop, goods), stock);
        QTRY_COMPARE_WITH_TIMEOUT(kopecksOf(footerFigure(till, QStringLiteral("cash"))), paid, 5000);
        closeTill(till);
    }

    // A price typed with more than kopecks is kept to the kopeck it shows: 0,001 is a price of 0,00.
    void aTypedPriceKeepsKopecks()
    {
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|3|1|2|")));
        QVERIFY2(toPriceAbove(till), qPrintable(till.transcript()));
        QVERIFY2(typeRows(till, QStringLiteral("12,345|")), qPrintable(till.transcript()));
        QVERIFY2(toPriceAbove(till), qPrintable(till.transcript()));
        QVERIFY2(till.run(QStringLiteral("key Up")), qPrintable(till.failure()));
        QVERIFY2(typeRows(till, QStringLiteral("0,001|")), qPrintable(till.transcript()));
        QCOMPARE(shownRows(till), (QStringList{QStringLiteral("1|Хлеб|3|0,00|0,00"), QStringLiteral("1|Хлеб|2|12,35|24,70")}));
        QCOMPARE(payExactly(till), qint64(2470));
        QCOMPARE(storedRows(*m_shop), (QStringList{QStringLiteral("1 3 0"), QStringLiteral("1 2 12.35")}));
        QCOMPARE(stockOf(*m_shop, 1), 95.0);
        closeTill(till);
    }

    // A quantity that shows 0 is no quantity: the payment stops on it, as on a quantity of 0, with
    // nothing paid and no stock moved, until the seller types one; then the sale is paid as it shows.
    void aQuantityThatShowsZeroStopsThePayment_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a ten-thousandth") << "0,0001";
        QTest::newRow("a hundred-thousandth") << "0,00001";
        QTest::newRow("just below half a thousandth") << "0,00049";
    }
    void aQuantityThatShowsZeroStopsThePayment()
    {
        QFETCH(QString, typed);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("2|1|1|") + typed + QLatin1Char('|')));
        QCOMPARE(shownRows(till), (QStringList{QStringLiteral("2|Молоко|1|55,50|55,50"), QStringLiteral("1|Хлеб|0|30,00|0,00")}));

        till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, kEnterAmount);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(paidMark(*m_shop).toInt(), 0);
        QCOMPARE(stockOf(*m_shop, 1), 100.0);

        // The focus waits on that quantity.
        QVERIFY2(typeRows(till, QStringLiteral("2|")), qPrintable(till.transcript()));
        QCOMPARE(payExactly(till), qint64(11550));
        QCOMPARE(storedRows(*m_shop), (QStringList{QStringLiteral("2 1 55.5"), QStringLiteral("1 2 30")}));
        QCOMPARE(stockOf(*m_shop, 1), 98.0);
        closeTill(till);
    }

    // A quantity or price whose row sum money cannot state is refused in its cell: the seller reads
    // why, once, the cell keeps the value for him to mend, Escape throws it away, and nothing of it
    // reaches the server, the payment or the stock. So also when he pays with the value still in
    // its cell.
    void aValueWhoseRowSumMoneyCannotStateIsRefused_data()
    {
        QTest::addColumn<bool>("price");    // typed into the price of a row of 2 (else a quantity at 30,00)
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named"); // in the message
        QTest::addColumn<QString>("commit"); // the key or action that commits it
        QTest::newRow("a quantity, Enter") << false << "400000000000" << "400000000000" << "key Return";
        QTest::newRow("a quantity at the bound, Enter") << false << "333333333333,334" << "333333333333,334" << "key Return";
        QTest::newRow("a quantity, paid at once") << false << "400000000000" << "400000000000" << "action actPay";
        QTest::newRow("a price, Enter") << true << "5000000000000" << "5000000000000,00" << "key Return";
        QTest::newRow("a price, paid at once") << true << "6000000000000" << "6000000000000,00" << "action actPay";
    }
    void aValueWhoseRowSumMoneyCannotStateIsRefused()
    {
        QFETCH(bool, price);
        QFETCH(QString, value);
        QFETCH(QString, named);
        QFETCH(QString, commit);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        if (price) {
            VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|")));
            QVERIFY2(toPriceAbove(till), qPrintable(till.transcript()));
        } else {
            VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|")));
        }
        QVERIFY2(till.run(QStringLiteral("keys ") + value), qPrintable(till.failure()));

        const int committing = till.send(commit);
        EXPECT_MODAL(till, kError + QStringLiteral("Значение '%1' слишком велико: сумма строки должна быть меньше %2")
                                        .arg(named, kBound));
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(committing), qPrintable(till.failure()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(till.read(QStringLiteral("focus"), QStringLiteral("focus ")).value(0).section(QLatin1Char(' '), 1, 1),
                 QStringLiteral("1")); // the cell still holds it
        QCOMPARE(paidMark(*m_shop).toInt(), 0);

        QVERIFY2(till.run(QStringLiteral("key Escape")), qPrintable(till.failure()));
        QCOMPARE(shownRows(till), QStringList{price ? QStringLiteral("1|Хлеб|2|30,00|60,00") : QStringLiteral("1|Хлеб|0|30,00|0,00")});
        if (!price)
            QVERIFY2(typeRows(till, QStringLiteral("2|")), qPrintable(till.transcript()));
        QCOMPARE(payExactly(till), qint64(6000));
        QCOMPARE(storedRows(*m_shop), QStringList{QStringLiteral("1 2 30")});
        QCOMPARE(stockOf(*m_shop, 1), 98.0);
        closeTill(till);
    }

    // Rows each below the bound whose total reaches it: the footer states no total, and the payment
    // names the document's sum as too large instead of a conversion error; nothing is paid.
    void aDocumentWhoseTotalMoneyCannotState()
    {
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|200000000000|1|200000000000|")));
        QCOMPARE(shownRows(till), QStringList(2, QStringLiteral("1|Хлеб|200000000000|30,00|6000000000000,00")));
        QCOMPARE(footerFigure(till, QStringLiteral("onsum")), QString());

        const int pay = till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, kError + QStringLiteral("Сумма документа слишком велика: она должна быть меньше ") + kBound);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(pay), qPrintable(till.failure()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(paidMark(*m_shop).toInt(), 0);
        QCOMPARE(stockOf(*m_shop, 1), 100.0);
        closeTill(till);
    }

    // Rows a till stored before with more decimals than a row shows are left as they are, and shown,
    // checked and paid as they show: a quantity of 0,0004 shows 0 and stops the payment, a price of
    // 10,004 is 10,00 in the row's sum, 0,001 is a price of 0,00. The buyer pays the rows' sums as
    // shown, and the day's cash counts what he paid.
    void storedRowsArePaidAsTheyShow()
    {
        QVERIFY(startShop());
        const QVariant idsl = addOpenDocument(*m_shop, 2, {{1, 0.0004, 30.0}, {2, 3.0, 10.004}, {3, 1.0, 0.001}});
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        QCOMPARE(shownRows(till), (QStringList{QStringLiteral("1|Хлеб|0|30,00|0,00"), QStringLiteral("2|Молоко|3|10,00|30,00"),
                                               QStringLiteral("3|Сахар|1|0,00|0,00")}));
        QCOMPARE(kopecksOf(footerFigure(till, QStringLiteral("onsum"))), 3000);

        till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, kEnterAmount);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QCOMPARE(paidMark(*m_shop).toInt(), 0);

        QVERIFY2(typeRows(till, QStringLiteral("1|")), qPrintable(till.transcript()));
        QCOMPARE(payExactly(till), qint64(6000));
        QCOMPARE(storedRows(*m_shop, idsl),
                 (QStringList{QStringLiteral("1 1 30"), QStringLiteral("2 3 10.004"), QStringLiteral("3 1 0.001")}));
        QCOMPARE(stockOf(*m_shop, 1), 99.0);
        QCOMPARE(stockOf(*m_shop, 2), 47.0);
        QCOMPARE(stockOf(*m_shop, 3), 19.0);
        QTRY_COMPARE_WITH_TIMEOUT(kopecksOf(footerFigure(till, QStringLiteral("cash"))), 6000, 5000);
        closeTill(till);
    }

    // A stored row without a sum, its price missing or its sum beyond what money states: the row
    // and the footer show no sum, and the payment and the goods check name the row to the seller;
    // nothing is paid or printed.
    void aStoredRowWithoutASum_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("no price") << QVariant(2.0) << QVariant() << "2|Молоко|2||"
                                  << "В строке 2 не указаны цена или количество";
        QTest::newRow("a sum beyond the bound") << QVariant(1e12) << QVariant(30.0) << "2|Молоко|1000000000000|30,00|"
                                                << "Сумма строки 2 слишком велика: она должна быть меньше " + kBound;
    }
    void aStoredRowWithoutASum()
    {
        QFETCH(QVariant, amount);
        QFETCH(QVariant, price);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QVERIFY(startShop());
        const QVariant idsl = addOpenDocument(*m_shop, 2, {{1, 1.0, 30.0}, {2, amount, price}});
        const QStringList stored = storedRows(*m_shop, idsl);
        QTemporaryDir checks;
        TillProcess till(QStringLiteral("A"), m_shop->server().port(), checks.path());
        VERIFY_EMPTY(started(till));
        QCOMPARE(shownRows(till), (QStringList{QStringLiteral("1|Хлеб|1|30,00|30,00"), shown}));
        QCOMPARE(footerFigure(till, QStringLiteral("onsum")), QString());

        for (const QString &action : {QStringLiteral("action actPay"), QStringLiteral("action actTovrCheck")}) {
            const int number = till.send(action);
            EXPECT_MODAL(till, kError + message);
            till.send(QStringLiteral("key Return"));
            EXPECT_MODAL(till, QStringLiteral("none"));
            QVERIFY2(till.finish(number), qPrintable(till.failure()));
        }
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(QDir(checks.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(paidMark(*m_shop).toInt(), 0);
        QCOMPARE(storedRows(*m_shop, idsl), stored);
        QCOMPARE(stockOf(*m_shop, 2), 50.0);
        closeTill(till);
    }
};

RZ_TEST_MAIN(TestCounterRows)
#include "tst_counter_rows.moc"
