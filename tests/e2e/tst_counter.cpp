// The counter as a shop runs it: real tills (the workstation program, each in its own process) on
// one real server, driven as sellers drive them, with the server stopped and started again around
// what they do. What counts is what the server holds afterwards, and what the buyer was shown.

#include "CounterSupport.h"
#include "TestEnv.h"

#include "data/SumToPropis.h"

#include <QDir>
#include <QtTest>

#include <numeric>

#include <csignal>

using namespace counter;

class TestCounter : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;

    bool startShop() { return (m_shop = startedSmallShop()) != nullptr; }

private Q_SLOTS:
    void cleanup() { m_shop.reset(); }

    // A quantity the row cannot take, and a close: the seller reads why once per fault, the close
    // stops on the cell for him to mend, Escape throws the bad value away, and the next close saves
    // every row he typed.
    void closeWithABadCell()
    {
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|3|2|2|3|,")));

        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("QMessageBox Ошибка|") + kBadFloat);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QCOMPARE(moreModals(till), QStringList());

        till.send(QStringLiteral("close"));
        EXPECT_MODAL(till, QStringLiteral("QMessageBox Ошибка|") + kBadFloat);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QCOMPARE(moreModals(till), QStringList());
        QVERIFY2(till.running(), qPrintable(till.transcript()));
        QCOMPARE(till.read(QStringLiteral("focus"), QStringLiteral("focus ")).value(0).section(QLatin1Char(' '), 1, 1),
                 QStringLiteral("1")); // the cell still edited
        QCOMPARE(journalRows(*m_shop), QStringList());

        QVERIFY2(till.run(QStringLiteral("key Escape")), qPrintable(till.failure()));
        QVERIFY2(till.run(QStringLiteral("close")), qPrintable(till.failure()));
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
        QCOMPARE(journalRows(*m_shop), (QStringList{QStringLiteral("1 x 3"), QStringLiteral("2 x 2"), QStringLiteral("3 x 0")}));
    }

    // The server goes away with rows typed into the open sale, and the seller learns of it when he
    // pays. A close that cannot save the rows asks whether to close without them: No (the default,
    // Escape too) keeps the window, and once the server is back a close saves them; Yes closes.
    void closeWhileTheServerIsGone_data()
    {
        QTest::addColumn<QString>("answer");   // to the question, as a key or "answer BUTTON"
        QTest::addColumn<bool>("serverBack");  // before the next close
        QTest::addColumn<bool>("saved");
        QTest::newRow("Escape, the server back, close") << "key Escape" << true << true;
        QTest::newRow("Enter, the server back, close") << "key Return" << true << true;
        QTest::newRow("No, still no server, then Yes") << "answer No" << false << false;
        QTest::newRow("Yes") << "answer Yes" << false << false;
    }
    void closeWhileTheServerIsGone()
    {
        QFETCH(QString, answer);
        QFETCH(bool, serverBack);
        QFETCH(bool, saved);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|2|0,5|")));
        QVERIFY(m_shop->stop());

        till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, kConnectionLost);
        till.send(QStringLiteral("key Return"));
        EXPECT_MODAL(till, QStringLiteral("none"));

        till.send(QStringLiteral("close"));
        EXPECT_MODAL(till, kCloseWithoutRows);
        till.send(answer);
        if (answer != QLatin1String("answer Yes")) {
            EXPECT_MODAL(till, QStringLiteral("none"));
            QCOMPARE(moreModals(till), QStringList());
            QVERIFY2(till.running(), qPrintable(till.transcript()));
            if (serverBack) {
                QVERIFY(m_shop->restart());
                QVERIFY2(till.run(QStringLiteral("close")), qPrintable(till.failure()));
            } else {
                till.send(QStringLiteral("close"));
                EXPECT_MODAL(till, kCloseWithoutRows);
                till.send(QStringLiteral("answer Yes"));
            }
        }
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
        const QStringList typed{QStringLiteral("1 x 2"), QStringLiteral("2 x 0.5")};
        QCOMPARE(journalRows(*m_shop), saved ? typed : QStringList());
    }

    // One seller at two tills. Till A settles the open document; till B, which still shows it open,
    // adds a row to it, or deletes one, and settles it too. B's seller reads that it is paid
    // already, no payment dialog opens, his rows go back, and the list shows the document paid; the
    // server keeps A's document as A left it: rows, time, buyer and stock.
    void aDocumentPaidAtAnotherTill_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("atB"); // typed into B's document, "|" is Enter, "^" deletes the row above
        QTest::newRow("a sale, B adds a row") << 2 << "2|1|";
        QTest::newRow("a sale, B's quantity still in its cell") << 2 << "2|1";
        QTest::newRow("a sale, B deletes a row") << 2 << "^";
        QTest::newRow("a write-off, B adds a row") << 7 << "2|1|";
    }
    void aDocumentPaidAtAnotherTill()
    {
        QFETCH(int, kind);
        QFETCH(QString, atB);
        QVERIFY(startShop());
        const QVariant idsl = addOpenDocument(*m_shop, kind, {{1, 2.0, 30.0}, {3, 0.5, 80.0}});
        TillProcess a(QStringLiteral("A"), m_shop->server().port());
        TillProcess b(QStringLiteral("B"), m_shop->server().port());
        VERIFY_EMPTY(started(a));
        VERIFY_EMPTY(started(b));

        const int pay = a.send(QStringLiteral("action actPay"));
        if (kind == 2) {
            EXPECT_MODAL(a, QStringLiteral("frmPay Оплата|"));
            a.send(QStringLiteral("click btnPay")); // the exact sum, no change
            EXPECT_MODAL(a, QStringLiteral("none"));
        }
        QVERIFY2(a.finish(pay), qPrintable(a.failure()));
        const QVariantList paid = serverState(*m_shop, idsl);
        QCOMPARE(paid.value(0).toStringList(), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("3 x 0.5")}));
        QCOMPARE(paid.value(1).toList().value(0).toInt(), -1);

        if (atB == QLatin1String("^")) {
            QVERIFY(b.run(QStringLiteral("key Up")));
            QVERIFY(b.run(QStringLiteral("key Ctrl+Del")));
        } else {
            QVERIFY2(typeRows(b, atB), qPrintable(b.transcript()));
        }
        b.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(b, QStringLiteral("QMessageBox Предупреждение|Документ уже оплачен на другом рабочем месте.\\n"
                                       "Список документов обновлён."));
        b.send(QStringLiteral("key Return"));
        EXPECT_MODAL(b, QStringLiteral("none"));
        QCOMPARE(moreModals(b), QStringList());
        QCOMPARE(b.read(QStringLiteral("rows"), QStringLiteral("row ")),
                 (QStringList{QStringLiteral("0|1|Хлеб|2|30,00|60,00"), QStringLiteral("1|3|Сахар|0,5|80,00|40,00")}));
        QCOMPARE(b.read(QStringLiteral("focus"), QStringLiteral("focus ")).value(0).section(QLatin1Char(' '), 1, 1),
                 QStringLiteral("0")); // no cell left open with what was typed
        QCOMPARE(serverState(*m_shop, idsl), paid);

        QVERIFY(b.run(QStringLiteral("close")));
        QCOMPARE(b.waitForExit(), 0);
        QCOMPARE(b.untaken(QStringLiteral("modal ")), QStringList());
        QVERIFY(a.run(QStringLiteral("close")));
        QCOMPARE(a.waitForExit(), 0);
        QCOMPARE(serverState(*m_shop, idsl), paid);
    }

    // Till B has typed rows into two documents: one that till A pays meanwhile, and the one B then
    // pays. The server refuses the rows of the paid document; B's seller is told, those rows go back,
    // and the rows of the document he pays are saved and paid with it.
    void rowsOfADocumentPaidElsewhereDoNotTakeTheOthersDown()
    {
        QVERIFY(startShop());
        const QVariant paidAtA = addOpenDocument(*m_shop, 2, {{1, 2.0, 30.0}});
        const QVariant paidAtB = addOpenDocument(*m_shop, 2, {{2, 1.0, 55.5}});
        TillProcess a(QStringLiteral("A"), m_shop->server().port());
        TillProcess b(QStringLiteral("B"), m_shop->server().port());
        VERIFY_EMPTY(started(a));
        VERIFY_EMPTY(started(b));

        QVERIFY2(b.run(QStringLiteral("clickrow grvwSales 0")), qPrintable(b.failure()));
        QVERIFY2(typeRows(b, QStringLiteral("3|1|")), qPrintable(b.transcript()));
        QVERIFY2(a.run(QStringLiteral("clickrow grvwSales 0")), qPrintable(a.failure()));
        const int pay = a.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(a, QStringLiteral("frmPay Оплата|"));
        a.send(QStringLiteral("click btnPay"));
        QVERIFY2(a.finish(pay), qPrintable(a.failure()));
        const QVariantList paid = serverState(*m_shop, paidAtA);

        QVERIFY2(b.run(QStringLiteral("clickrow grvwSales 1")), qPrintable(b.failure()));
        QVERIFY2(typeRows(b, QStringLiteral("2|2|")), qPrintable(b.transcript()));
        const int payAtB = b.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(b, QStringLiteral("QMessageBox Предупреждение|Документ уже оплачен или удалён на другом рабочем месте: "
                                       "строки, набранные в нём здесь, не сохранены."));
        b.send(QStringLiteral("key Return"));
        EXPECT_MODAL(b, QStringLiteral("frmPay Оплата|"));
        b.send(QStringLiteral("click btnPay"));
        QVERIFY2(b.finish(payAtB), qPrintable(b.failure()));
        QCOMPARE(moreModals(b), QStringList());

        QCOMPARE(serverState(*m_shop, paidAtA).mid(0, 2), paid.mid(0, 2));
        QCOMPARE(journalRows(*m_shop, paidAtB), (QStringList{QStringLiteral("2 x 1"), QStringLiteral("2 x 2")}));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT done FROM Sales WHERE idsl = ?"), {paidAtB}).toInt(), -1);
        QCOMPARE(m_shop->rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods WHERE idgoods <= 3 ORDER BY idgoods")),
                 (QList<QVariantList>{{1, 98.0}, {2, 47.0}, {3, 20.0}}));
        for (TillProcess *till : {&a, &b}) {
            QVERIFY(till->run(QStringLiteral("close")));
            QCOMPARE(till->waitForExit(), 0);
        }
    }

    // Weighed goods at prices whose half quantities end in half a kopeck, sold and returned at one
    // till: every total the buyer sees (the rows' footer, the payment dialog, the change, the printed
    // check in figures and words) is the sum of the rows as they are shown, and the day's cash total
    // is the sales' checks less the return's, as the drawer holds it.
    void everyTotalIsTheSumOfItsRows()
    {
        QVERIFY(startShop());
        m_shop->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                                    "(5, 'Сыр', 2, 695.89, 0, 100, 500, 'C-5'), (6, 'Колбаса', 2, 45.25, 0, 100, 30, 'C-6'), "
                                    "(7, 'Конфеты', 2, 280.79, 0, 100, 200, 'C-7')"));
        const QStringList goods{QStringLiteral("Сыр"), QStringLiteral("Колбаса"), QStringLiteral("Конфеты")};
        QTemporaryDir checks;
        TillProcess till(QStringLiteral("A"), m_shop->server().port(), checks.path());
        VERIFY_EMPTY(started(till));

        // A sale: 347,945 twice and 22,625 show as 347,95, 347,95 and 22,63.
        QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
        QVERIFY2(typeRows(till, QStringLiteral("5|0,5|5|0,5|6|0,5|")), qPrintable(till.transcript()));
        qint64 shown = 0;
        for (const QString &row : till.read(QStringLiteral("rows"), QStringLiteral("row ")))
            if (!row.section(QLatin1Char('|'), 5).isEmpty())
                shown += kopecksOf(row.section(QLatin1Char('|'), 5));
        QCOMPARE(shown, 71853);
        QCOMPARE(kopecksOf(footerFigure(till, QStringLiteral("onsum"))), shown);

        const int pay = till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, QStringLiteral("frmPay Оплата|"));
        QCOMPARE(kopecksOf(till.read(QStringLiteral("text crnedtSuma"), QStringLiteral("text ")).value(0)), shown);
        QVERIFY(till.run(QStringLiteral("key Ctrl+A")));
        QVERIFY(till.run(QStringLiteral("keys 1000")));
        till.send(QStringLiteral("click btnPay"));
        EXPECT_MODAL(till, QStringLiteral("frmChange Сдача|"));
        const qint64 change = 100000 - shown;
        QCOMPARE(till.read(QStringLiteral("text lbChangeSuma"), QStringLiteral("text ")).value(0),
                 QStringLiteral("%1 руб    %2 коп").arg(change / 100).arg(change % 100, 2, 10, QLatin1Char('0')));
        till.send(QStringLiteral("click btnOK"));
        EXPECT_MODAL(till, QStringLiteral("none"));
        QVERIFY2(till.finish(pay), qPrintable(till.failure()));

        QVERIFY2(till.run(QStringLiteral("action actTovrCheck")), qPrintable(till.failure()));
        const PrintedCheck sale = readCheck(lastCheck(checks.path()), goods);
        QCOMPARE(sale.rows, (QList<qint64>{34795, 34795, 2263}));
        QCOMPARE(sale.total, std::accumulate(sale.rows.begin(), sale.rows.end(), qint64(0)));
        QCOMPARE(sale.words, SumToPropisRub(Currency::FromRaw(sale.total * 100)));

        // A cash return: 140,395 shows as 140,40.
        QVERIFY2(till.run(QStringLiteral("action actNewVozvrat")), qPrintable(till.transcript()));
        QVERIFY2(typeRows(till, QStringLiteral("7|0,5|")), qPrintable(till.transcript()));
        const int back = till.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(till, QStringLiteral("frmPay Оплата|"));
        till.send(QStringLiteral("click btnPay"));
        EXPECT_MODAL(till, QStringLiteral("none")); // a return gives no change
        QVERIFY2(till.finish(back), qPrintable(till.failure()));
        QVERIFY2(till.run(QStringLiteral("action actTovrCheck")), qPrintable(till.failure()));
        const PrintedCheck returned = readCheck(lastCheck(checks.path()), goods);
        QCOMPARE(returned.rows, QList<qint64>{14040});
        QCOMPARE(returned.total, 14040);

        // The drawer: the sale's check less the return's.
        QTRY_COMPARE_WITH_TIMEOUT(kopecksOf(footerFigure(till, QStringLiteral("cash"))), sale.total - returned.total, 5000);
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // A new server name in the preferences ends this instance for a new one: the rows typed and not
    // saved go to the server first. Without the server the seller is asked, and when he keeps them
    // the instance goes on (the new name waits for its next start), to save them once it can.
    void restartAfterANewServerName_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("the server answers") << true;
        QTest::newRow("the server gone") << false;
    }
    void restartAfterANewServerName()
    {
        QFETCH(bool, serverUp);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|")));
        if (!serverUp)
            QVERIFY(m_shop->stop());

        till.send(QStringLiteral("action actPref"));
        EXPECT_MODAL(till, QStringLiteral("frmPref Настройки|"));
        QVERIFY2(till.run(QStringLiteral("set edtSrvrName kassa-2")), qPrintable(till.failure()));
        till.send(QStringLiteral("click btnOk"));
        EXPECT_MODAL(till, QStringLiteral("QMessageBox Применение настроек|Программа будет закрыта. Настройки подключения "
                                          "будут применены при следующем запуске."));
        till.send(QStringLiteral("key Return"));
        if (!serverUp) {
            EXPECT_MODAL(till, kConnectionLost);
            till.send(QStringLiteral("key Return"));
            EXPECT_MODAL(till, kCloseWithoutRows);
            till.send(QStringLiteral("key Escape"));
            EXPECT_MODAL(till, QStringLiteral("none"));
            QCOMPARE(moreModals(till), QStringList());
            QVERIFY2(till.running(), qPrintable(till.transcript()));
            QCOMPARE(till.untaken(QStringLiteral("started ")), QStringList());
            QVERIFY(m_shop->restart());
            QVERIFY2(till.run(QStringLiteral("close")), qPrintable(till.failure()));
        }
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(till.untaken(QStringLiteral("started ")).size(), serverUp ? 1 : 0);
        QCOMPARE(journalRows(*m_shop), QStringList{QStringLiteral("1 x 2")});
    }

    // The system ends the program (a service manager's SIGTERM, a terminal's SIGINT or hang-up):
    // nobody answers a question then, so the rows are saved as far as they can be, a value its row
    // cannot take thrown away, and the program ends at once.
    void endedByTheSystem_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("typed"); // into a new sale, "|" is Enter
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QStringList>("saved");
        const QStringList two{QStringLiteral("1 x 2"), QStringLiteral("2 x 0.5")};
        QTest::newRow("SIGTERM, a quantity in its cell") << SIGTERM << "1|2|2|0,5" << true << two;
        QTest::newRow("SIGHUP, a bad value in its cell") << SIGHUP << "1|2|2|0,5|3|," << true
                                                         << (two + QStringList{QStringLiteral("3 x 0")});
        QTest::newRow("SIGINT, the server gone") << SIGINT << "1|2|2|0,5|" << false << QStringList();
    }
    void endedByTheSystem()
    {
        QFETCH(int, signal);
        QFETCH(QString, typed);
        QFETCH(bool, serverUp);
        QFETCH(QStringList, saved);
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(startedWithANewSale(till, typed));
        if (!serverUp)
            QVERIFY(m_shop->stop());
        till.sendSignal(signal);
        QCOMPARE(till.waitForExit(10000), 0);
        QCOMPARE(till.untaken(QStringLiteral("modal ")), QStringList());
        if (!serverUp)
            QVERIFY(m_shop->restart());
        QCOMPARE(journalRows(*m_shop), saved);
    }
};

RZ_TEST_MAIN(TestCounter)
#include "tst_counter.moc"
