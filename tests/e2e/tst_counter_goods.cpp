// Only goods of the list are sold at the counter. A code or a name that names no goods of the till's
// list (no such goods, a hidden one, letters, a number too long for a code), and a quantity or a
// price for a row without goods, are refused in their cell with a message naming them: nothing of
// them is stored, and the rows typed next are the rows the server keeps, their stock moved when paid.

#include "CounterSupport.h"
#include "TestEnv.h"

#include <QtTest>

#include <csignal>

using namespace counter;

namespace {

const QString kRowWithoutGoods = QStringLiteral("В строке нет товара: введите код или наименование товара");

QString noSuchCode(const QString &typed) { return QStringLiteral("Товара с кодом '%1' нет в списке товаров").arg(typed); }
QString noSuchName(const QString &typed) { return QStringLiteral("Товара '%1' нет в списке товаров").arg(typed); }

// Whether a cell of the goods rows is being edited, as the till reports it.
QString editing(TillProcess &till)
{
    return till.read(QStringLiteral("focus"), QStringLiteral("focus ")).value(0).section(QLatin1Char(' '), 1, 1);
}

}

class TestCounterGoods : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;

    // The till's command ends a cell's edit: the refusal comes up, is read and closed with Enter.
    void refused(TillProcess &till, const QString &command, const QString &message)
    {
        const int sent = till.send(command);
        EXPECT_MODAL(till, QStringLiteral("QMessageBox Ошибка|") + message);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(sent), qPrintable(till.transcript()));
        QCOMPARE(moreModals(till), QStringList());
    }

private Q_SLOTS:
    void cleanup() { m_shop.reset(); }

    // After a first row, the seller mistypes the next one: the till refuses it in its cell, Escape
    // empties the cell, and he types on. The sale paid, the server holds the rows he typed right and
    // their stock moved; the hidden goods' stock stays.
    void whatNamesNoGoodsIsRefused_data()
    {
        QTest::addColumn<QStringList>("moves"); // keys before the typing: to the name, quantity or price
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString digits30 = QStringLiteral("123456789012345678901234567890");
        QTest::newRow("no such code") << QStringList() << "99999" << noSuchCode("99999");
        QTest::newRow("code 0") << QStringList() << "0" << noSuchCode("0");
        QTest::newRow("code -1") << QStringList() << "-1" << noSuchCode("-1");
        QTest::newRow("a hidden goods' code") << QStringList() << "4" << noSuchCode("4");
        QTest::newRow("letters") << QStringList() << "abc" << noSuchCode("abc");
        QTest::newRow("a code and a quote") << QStringList() << "3'" << noSuchCode("3'");
        QTest::newRow("an exponent") << QStringList() << "1e3" << noSuchCode("1e3");
        QTest::newRow("30 digits") << QStringList() << digits30 << noSuchCode(digits30);
        QTest::newRow("a name of no goods") << QStringList{"Right"} << "Мёд" << noSuchName("Мёд");
        QTest::newRow("a hidden goods' name") << QStringList{"Right"} << "Соль" << noSuchName("Соль");
        QTest::newRow("a code in the name") << QStringList{"Right"} << "2" << noSuchName("2");
        QTest::newRow("a quantity without goods") << QStringList{"Right", "Right"} << "3" << kRowWithoutGoods;
        QTest::newRow("a price without goods") << QStringList{"Right", "Right", "Right"} << "50" << kRowWithoutGoods;
    }

    void whatNamesNoGoodsIsRefused()
    {
        QFETCH(QStringList, moves);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        m_shop = startedSmallShop();
        QVERIFY(m_shop);
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|")));
        for (const QString &move : moves)
            QVERIFY2(till.run(QStringLiteral("key ") + move), qPrintable(till.transcript()));

        refused(till, QStringLiteral("type 40 ") + typed + QLatin1Char('|'), message);
        if (QTest::currentTestFailed())
            return;
        const QString first = QStringLiteral("0|1|Хлеб|2|30,00|60,00");
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")), (QStringList{first, QStringLiteral("1|||||")}));
        QCOMPARE(editing(till), QStringLiteral("1")); // the text stays in its cell
        QVERIFY2(till.run(QStringLiteral("key Escape")), qPrintable(till.transcript()));
        QCOMPARE(editing(till), QStringLiteral("0"));
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")), (QStringList{first, QStringLiteral("1|||||")}));

        QVERIFY2(till.run(QStringLiteral("key Home")), qPrintable(till.transcript()));
        QVERIFY2(till.run(QStringLiteral("type 40 2|0,5|3|1|")), qPrintable(till.transcript()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")),
                 (QStringList{first, QStringLiteral("1|2|Молоко|0,5|55,50|27,75"), QStringLiteral("2|3|Сахар|1|80,00|80,00"),
                              QStringLiteral("3|||||")}));

        const int pay = till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, QStringLiteral("frmPay Оплата|"));
        till.send(QStringLiteral("click btnPay"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(pay), qPrintable(till.failure()));
        QCOMPARE(moreModals(till), QStringList());
        QCOMPARE(journalRows(*m_shop), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 0.5"), QStringLiteral("3 x 1")}));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE done = 0")).toInt(), 0);
        QCOMPARE(m_shop->rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods ORDER BY idgoods")),
                 (QList<QVariantList>{{1, 98.0}, {2, 49.5}, {3, 19.0}, {4, 5.0}}));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // A row that has its goods keeps them: the code emptied is refused, and Escape brings it back.
    void aRowKeepsItsGoods()
    {
        m_shop = startedSmallShop();
        QVERIFY(m_shop);
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|")));
        for (const char *key : {"Up", "F2", "Backspace"})
            QVERIFY2(till.run(QStringLiteral("key ") + QLatin1String(key)), qPrintable(till.transcript()));
        refused(till, QStringLiteral("key Return"), kRowWithoutGoods);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(editing(till), QStringLiteral("1"));
        QVERIFY2(till.run(QStringLiteral("key Escape")), qPrintable(till.transcript()));
        QCOMPARE(till.read(QStringLiteral("rows"), QStringLiteral("row ")), QStringList{QStringLiteral("0|1|Хлеб|2|30,00|60,00")});
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
        QCOMPARE(journalRows(*m_shop), QStringList{QStringLiteral("1 x 2")});
    }

    // A refused code still in its cell when the program is to end: a close says why and stops for
    // the seller (Escape, and the next close saves the rest); an end nobody decides throws the code
    // away and saves the rest.
    void aRefusedCodeAtTheEnd_data()
    {
        QTest::addColumn<bool>("sellerDecides");
        QTest::newRow("the window closed") << true;
        QTest::newRow("SIGTERM") << false;
    }

    void aRefusedCodeAtTheEnd()
    {
        QFETCH(bool, sellerDecides);
        m_shop = startedSmallShop();
        QVERIFY(m_shop);
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|2|0,5|")));
        const QString message = noSuchCode(QStringLiteral("99999"));
        refused(till, QStringLiteral("type 40 99999|"), message);
        if (QTest::currentTestFailed())
            return;
        if (sellerDecides) {
            refused(till, QStringLiteral("close"), message);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(till.running(), qPrintable(till.transcript()));
            QCOMPARE(editing(till), QStringLiteral("1"));
            QCOMPARE(journalRows(*m_shop), QStringList());
            QVERIFY(till.run(QStringLiteral("key Escape")));
            QVERIFY(till.run(QStringLiteral("close")));
        } else {
            till.sendSignal(SIGTERM);
        }
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
        QCOMPARE(journalRows(*m_shop), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 0.5")}));
    }

    // A goods item is taken off sale on the server while a seller has it in a row not saved yet.
    // The save does not lose the other rows with it: the seller reads which goods went, its row goes
    // back, and the sale is paid with the rest, as the server keeps it.
    void goodsTakenOffSaleWhileInARow()
    {
        m_shop = startedSmallShop();
        QVERIFY(m_shop);
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|3|1|2|0,5|")));
        m_shop->exec(QStringLiteral("UPDATE Goods SET hidden = -1 WHERE idgoods = 3"));

        const int pay = till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, QStringLiteral("QMessageBox Предупреждение|Товар снят с продажи (код 3): строки с ним, набранные "
                                          "здесь, не сохранены."));
        till.send(QStringLiteral("key Return"));
        QString next = till.nextModal().value_or(QString());
        if (next == QLatin1String("none")) // the main window may show between the two
            next = till.nextModal().value_or(QString());
        QCOMPARE(next, QStringLiteral("frmPay Оплата|"));
        till.send(QStringLiteral("click btnPay"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(pay), qPrintable(till.transcript()));
        QCOMPARE(journalRows(*m_shop), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 0.5")}));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT done FROM Sales")).toInt(), -1);
        QCOMPARE(m_shop->rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods WHERE idgoods <= 3 ORDER BY idgoods")),
                 (QList<QVariantList>{{1, 98.0}, {2, 49.5}, {3, 20.0}}));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }
};

RZ_TEST_MAIN(TestCounterGoods)
#include "tst_counter_goods.moc"
