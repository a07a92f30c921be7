// A payment at the counter is one step on the server: cut short, it leaves its document as it was;
// with a second till of the seller changing the document meanwhile, it pays exactly what the seller
// confirmed or nothing; a row typed into a document another till deleted is not stored under no
// document. What counts is what the server holds: the documents, their rows and the stock.

#include "CounterSupport.h"
#include "CuttingProxy.h"
#include "ServerProcess.h"
#include "TestEnv.h"

#include <QtTest>

#include <atomic>
#include <thread>

#include <csignal>

using namespace counter;
using testenv::CuttingProxy;

namespace {

const QString kDocChanged = QStringLiteral(
    "QMessageBox Предупреждение|Документ изменён на другом рабочем месте.\\nСтроки документа обновлены: проверьте их и "
    "оплатите документ снова.");
const QString kRowsOfAClosedDoc = QStringLiteral(
    "QMessageBox Предупреждение|Документ уже оплачен или удалён на другом рабочем месте: строки, набранные в нём здесь, не "
    "сохранены.");
const QString kOutcomeUnknown = QStringLiteral("QMessageBox Ошибка|Связь с сервером");

// The stock of the small shop's goods before any sale.
const QMap<int, double> kStock{{1, 100.0}, {2, 50.0}, {3, 20.0}, {4, 5.0}};

// Stock and journal agree: every goods item's stock is its stock at the start less what the moved
// rows of sales and write-offs took, plus what returns brought back; and a document's rows have
// moved exactly when it is paid. Empty when so, else what is off.
QString stockAndJournalAgree(ShopFixture &shop)
{
    QStringList off;
    for (auto it = kStock.begin(); it != kStock.end(); ++it) {
        const double moved = shop.scalar(QStringLiteral(
            "SELECT total(CASE WHEN s.idkind = 6 THEN -j.amount ELSE j.amount END) FROM Journal j "
            "JOIN Sales s ON s.idsl = j.idsl WHERE j.idnakl IS NOT NULL AND j.idgoods = ?"), {it.key()}).toDouble();
        const double rest = shop.scalar(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?"), {it.key()}).toDouble();
        if (qAbs(rest - (it.value() - moved)) > 1e-9)
            off << QStringLiteral("goods %1: stock %2, the moved rows leave %3").arg(it.key()).arg(rest).arg(it.value() - moved);
    }
    for (const QVariantList &doc : shop.rows(QStringLiteral(
             "SELECT idsl, done, (SELECT count(*) FROM Journal j WHERE j.idsl = s.idsl AND j.idnakl IS NULL),"
             " (SELECT count(*) FROM Journal j WHERE j.idsl = s.idsl AND j.idnakl IS NOT NULL) FROM Sales s")))
        if ((doc[1].toInt() != 0 && doc[2].toInt() > 0) || (doc[1].toInt() == 0 && doc[3].toInt() > 0))
            off << QStringLiteral("document %1: paid %2, rows not moved %3, moved %4")
                       .arg(doc[0].toInt()).arg(doc[1].toInt()).arg(doc[2].toInt()).arg(doc[3].toInt());
    return off.join(QLatin1Char('\n'));
}

// The stock of bread (goods 1) and milk (goods 2), 100 and 50 before any sale.
QList<QVariantList> breadAndMilk(ShopFixture &shop)
{
    return shop.rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods WHERE idgoods <= 2 ORDER BY idgoods"));
}

QVariant paidMark(ShopFixture &shop, const QVariant &idsl)
{
    return shop.scalar(QStringLiteral("SELECT done FROM Sales WHERE idsl = ?"), {idsl});
}

// The next window the till brings up, past the reports that its last one closed.
QString nextWindow(TillProcess &till)
{
    for (;;) {
        const std::optional<QString> modal = till.nextModal();
        if (!modal)
            return QStringLiteral("(nothing)");
        if (*modal != QLatin1String("none"))
            return *modal;
    }
}

// What the till shows once the payment's dialog has closed: the message box it brings up, or "none"
// when the payment returned without one (the command is then finished).
QString afterPayment(TillProcess &till, int pay)
{
    for (int i = 0; i < 200; ++i) {
        if (const std::optional<QString> modal = till.nextModal(100); modal && *modal != QLatin1String("none"))
            return *modal;
        if (till.next(QStringLiteral("done %1").arg(pay), 0))
            return QStringLiteral("none");
    }
    return QStringLiteral("(nothing)");
}

// The till pays its current document in cash, the exact sum. What it shows then, as afterPayment
// tells it, or the window it shows in place of the payment dialog; `command` is the payment's number.
QString payExactly(TillProcess &till, int &command)
{
    command = till.send(QStringLiteral("action actPay"));
    const QString shown = nextWindow(till);
    if (shown != QStringLiteral("frmPay Оплата|"))
        return shown;
    till.send(QStringLiteral("click btnPay"));
    return afterPayment(till, command);
}

} // namespace

class TestCounterPayment : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;

    bool startShop() { return (m_shop = startedSmallShop()) != nullptr; }

    QVariant lastDocument() { return m_shop->scalar(QStringLiteral("SELECT max(idsl) FROM Sales")); }

private Q_SLOTS:
    void cleanup() { m_shop.reset(); }

    // The server is lost the moment the till asks it to mark the sale paid. Nothing of the payment
    // has happened: the sale is open, its rows unmoved, the stock as it was. The seller may then
    // delete the sale, correct it, or pay it again: each leaves stock and journal together, and a
    // row moves once.
    void aPaymentCutShort_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("then deleted") << "delete";
        QTest::newRow("then corrected and paid") << "correct";
        QTest::newRow("then paid again") << "pay";
    }
    void aPaymentCutShort()
    {
        QFETCH(QString, then);
        QVERIFY(startShop());
        CuttingProxy proxy(m_shop->server().port());
        TillProcess till(QStringLiteral("A"), proxy.port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|2|1|")));
        const QVariant idsl = lastDocument();
        const qint64 server = m_shop->server().pid();
        proxy.arm("update Sales set done", CuttingProxy::When::BeforeTheRequest, [server] { ::kill(pid_t(server), SIGKILL); });

        int pay = 0;
        const QString shown = payExactly(till, pay);
        QVERIFY2(shown.startsWith(kOutcomeUnknown) && shown.contains(QStringLiteral("результат запроса неизвестен")),
                 qPrintable(shown + QLatin1Char('\n') + till.transcript()));
        till.send(QStringLiteral("key Return"));
        QVERIFY2(till.finish(pay), qPrintable(till.transcript()));
        QVERIFY(proxy.cutDone());
        QVERIFY(m_shop->restart());
        QCOMPARE(moreModals(till), QStringList()); // and the window is the active one again

        QCOMPARE(paidMark(*m_shop, idsl).toInt(), 0);
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idnakl IS NOT NULL")).toInt(), 0);
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));

        if (then == QLatin1String("delete")) {
            QVERIFY2(till.run(QStringLiteral("action actDeleteSale")), qPrintable(till.transcript()));
            QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = ?"), {idsl}).toInt(), 0);
            QCOMPARE(journalRows(*m_shop), QStringList());
        } else {
            if (then == QLatin1String("correct")) { // 2 loaves become 1: the row deleted and typed again
                QVERIFY2(till.run(QStringLiteral("clickrow grvwDetails 0")), qPrintable(till.transcript()));
                QVERIFY2(till.run(QStringLiteral("key Ctrl+Del")), qPrintable(till.transcript()));
                QVERIFY2(till.run(QStringLiteral("action actNewRow")), qPrintable(till.transcript()));
                QVERIFY2(typeRows(till, QStringLiteral("1|1|")), qPrintable(till.transcript()));
            }
            int again = 0;
            QCOMPARE(payExactly(till, again), QStringLiteral("none"));
            QCOMPARE(paidMark(*m_shop, idsl).toInt(), -1);
            const QStringList sold = then == QLatin1String("correct") ? QStringList{QStringLiteral("2 x 1"), QStringLiteral("1 x 1")}
                                                                      : QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1")};
            QCOMPARE(journalRows(*m_shop, idsl), sold);
        }
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QCOMPARE(moreModals(till), QStringList());
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The server is lost just after the request to mark the sale paid reached it: the payment
    // happened whole or not at all, whichever it was, and paying again ends with each row moved once.
    void aPaymentWhoseAnswerIsLost()
    {
        QVERIFY(startShop());
        CuttingProxy proxy(m_shop->server().port());
        TillProcess till(QStringLiteral("A"), proxy.port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|2|1|")));
        const QVariant idsl = lastDocument();
        const qint64 server = m_shop->server().pid();
        proxy.arm("update Sales set done", CuttingProxy::When::AfterTheRequest, [server] { ::kill(pid_t(server), SIGKILL); });

        int pay = 0;
        QVERIFY2(payExactly(till, pay).startsWith(kOutcomeUnknown), qPrintable(till.transcript()));
        till.send(QStringLiteral("key Return"));
        QVERIFY2(till.finish(pay), qPrintable(till.transcript()));
        QVERIFY(m_shop->restart());
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));

        const bool paid = paidMark(*m_shop, idsl).toInt() != 0;
        const int again = till.send(QStringLiteral("action actPay"));
        const QString shown = nextWindow(till);
        if (paid) { // the list still shows it open: the till learns it is paid
            QCOMPARE(shown, QStringLiteral("QMessageBox Предупреждение|Документ уже оплачен на другом рабочем месте.\\n"
                                           "Список документов обновлён."));
            till.send(QStringLiteral("key Return"));
        } else {
            QCOMPARE(shown, QStringLiteral("frmPay Оплата|"));
            till.send(QStringLiteral("click btnPay"));
        }
        QCOMPARE(afterPayment(till, again), QStringLiteral("none"));
        QCOMPARE(paidMark(*m_shop, idsl).toInt(), -1);
        QCOMPARE(breadAndMilk(*m_shop),
                 (QList<QVariantList>{{1, 98.0}, {2, 49.0}}));
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // One seller at two tills. While till A's payment dialog shows the sale's sum, till B adds a
    // row to the sale and saves it. A's payment then moves nothing: the seller reads that the sale
    // was changed at another workstation, sees its rows as they now are, and pays the new sum.
    void aSaleChangedAtAnotherTillWhileItsSumIsShown()
    {
        QVERIFY(startShop());
        const QVariant idsl = addOpenDocument(*m_shop, 2, {{1, 2.0, 30.0}});
        TillProcess a(QStringLiteral("A"), m_shop->server().port());
        TillProcess b(QStringLiteral("B"), m_shop->server().port());
        VERIFY_EMPTY(started(a));
        VERIFY_EMPTY(started(b));

        const int pay = a.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(a, QStringLiteral("frmPay Оплата|"));
        QCOMPARE(kopecksOf(a.read(QStringLiteral("text crnedtSuma"), QStringLiteral("text ")).value(0)), 6000);

        QVERIFY2(b.run(QStringLiteral("action actNewRow")), qPrintable(b.transcript()));
        QVERIFY2(typeRows(b, QStringLiteral("2|1|")), qPrintable(b.transcript()));
        QVERIFY(b.run(QStringLiteral("close"))); // the close saves B's row
        QCOMPARE(b.waitForExit(), 0);
        QCOMPARE(journalRows(*m_shop, idsl), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1")}));

        a.send(QStringLiteral("click btnPay"));
        QCOMPARE(afterPayment(a, pay), kDocChanged);
        a.send(QStringLiteral("key Return"));
        QVERIFY2(a.finish(pay), qPrintable(a.transcript()));
        QCOMPARE(paidMark(*m_shop, idsl).toInt(), 0);
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QCOMPARE(breadAndMilk(*m_shop),
                 (QList<QVariantList>{{1, 100.0}, {2, 50.0}}));
        QCOMPARE(a.read(QStringLiteral("rows"), QStringLiteral("row ")),
                 (QStringList{QStringLiteral("0|1|Хлеб|2|30,00|60,00"), QStringLiteral("1|2|Молоко|1|55,50|55,50")}));

        const int again = a.send(QStringLiteral("action actPay"));
        EXPECT_MODAL(a, QStringLiteral("frmPay Оплата|"));
        QCOMPARE(kopecksOf(a.read(QStringLiteral("text crnedtSuma"), QStringLiteral("text ")).value(0)), 11550);
        a.send(QStringLiteral("click btnPay"));
        QCOMPARE(afterPayment(a, again), QStringLiteral("none"));
        QCOMPARE(paidMark(*m_shop, idsl).toInt(), -1);
        QCOMPARE(breadAndMilk(*m_shop),
                 (QList<QVariantList>{{1, 98.0}, {2, 49.0}}));
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QVERIFY(a.run(QStringLiteral("close")));
        QCOMPARE(a.waitForExit(), 0);
    }

    // Another till of the seller saves rows into the sale as fast as it can while this one pays it,
    // sale after sale. Every payment takes the rows it confirmed and all of them, or none (and is
    // paid again): no paid sale keeps a row whose stock never moved.
    void rowsSavedAsFastAsTheyCanWhileTheSaleIsPaid()
    {
        QVERIFY(startShop());
        TillProcess till(QStringLiteral("A"), m_shop->server().port());
        VERIFY_EMPTY(started(till));
        for (int sale = 0; sale < 4; ++sale) {
            QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
            QVERIFY2(typeRows(till, QStringLiteral("1|1|")), qPrintable(till.transcript()));
            const QVariant idsl = lastDocument();
            std::atomic<bool> writing{true};
            std::atomic<int> saved{0};
            struct Joined
            {
                std::atomic<bool> &writing;
                std::thread thread;
                ~Joined()
                {
                    writing = false;
                    if (thread.joinable())
                        thread.join();
                }
            } otherTill{writing, std::thread([&, port = m_shop->server().port(), document = idsl.toLongLong()] {
                testenv::RawClient client;
                if (!client.connectTo(port) || !client.hello())
                    return;
                for (int i = 0; writing && i < 2000; ++i) {
                    const protocol::Reply r = client.call(
                        protocol::applyRequest(i + 1, QStringLiteral("provDetails"), 0,
                                               {{protocol::DeltaRecord::Insert, {},
                                                 testenv::recordValues({{"idoper", -1}, {"idsl", document}, {"idgoods", 2},
                                                                        {"amount", 1.0}, {"price", 55.5}})}}),
                        QStringLiteral("apply"));
                    if (!r.ok || r.errors > 0)
                        break; // the sale is paid: it takes no more rows
                    ++saved;
                }
            })};
            // The other till is writing by the time the seller pays: otherwise a quick payment
            // could leave it nothing to race.
            QTRY_VERIFY_WITH_TIMEOUT(saved > 0, 10000);
            // The seller pays, and pays again when told the sale changed meanwhile.
            bool paid = false;
            for (int attempt = 0; attempt < 20 && !paid; ++attempt) {
                if (attempt == 1)
                    writing = false; // the other till has had its go
                int pay = 0;
                const QString shown = payExactly(till, pay);
                if (shown == kDocChanged) {
                    till.send(QStringLiteral("key Return"));
                    QVERIFY2(till.finish(pay), qPrintable(till.transcript()));
                } else {
                    QVERIFY2(shown == QLatin1String("none"), qPrintable(shown + QLatin1Char('\n') + till.transcript()));
                }
                paid = paidMark(*m_shop, idsl).toInt() != 0;
            }
            writing = false;
            otherTill.thread.join();
            QVERIFY2(paid, qPrintable(till.transcript()));
            VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        }
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The rows go to the server as the seller pays, the server keeps them, and its answer is lost on
    // the way: the seller reads that the outcome is unknown. Paying again does not store the rows a
    // second time, also when he has typed more meanwhile or changed one.
    void aSaveWhoseAnswerIsLost_data()
    {
        QTest::addColumn<QString>("meanwhile"); // typed before paying again: "|" is Enter, "^" deletes the last row
        QTest::addColumn<QStringList>("sold");
        QTest::newRow("nothing") << "" << QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1")};
        QTest::newRow("a row more") << "+3|1|" << QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1"), QStringLiteral("3 x 1")};
        QTest::newRow("the last row deleted") << "^" << QStringList{QStringLiteral("1 x 2")};
    }
    void aSaveWhoseAnswerIsLost()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, sold);
        QVERIFY(startShop());
        CuttingProxy proxy(m_shop->server().port());
        TillProcess till(QStringLiteral("A"), proxy.port());
        VERIFY_EMPTY(startedWithANewSale(till, QStringLiteral("1|2|2|1")));
        const QVariant idsl = lastDocument();
        proxy.arm("max_errors", CuttingProxy::When::InsteadOfTheAnswer, [] {});

        int pay = 0;
        QVERIFY2(payExactly(till, pay).startsWith(kOutcomeUnknown), qPrintable(till.transcript()));
        till.send(QStringLiteral("key Return"));
        QVERIFY2(till.finish(pay), qPrintable(till.transcript()));
        QCOMPARE(journalRows(*m_shop, idsl), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1")})); // kept once
        QCOMPARE(moreModals(till), QStringList()); // and the window is the active one again

        if (meanwhile == QLatin1String("^")) {
            QVERIFY2(till.run(QStringLiteral("key Escape")), qPrintable(till.transcript())); // out of the cell
            QVERIFY2(till.run(QStringLiteral("key Ctrl+Del")), qPrintable(till.transcript()));
        } else if (meanwhile.startsWith(QLatin1Char('+'))) {
            QVERIFY2(till.run(QStringLiteral("action actNewRow")), qPrintable(till.transcript()));
            QVERIFY2(typeRows(till, meanwhile.mid(1)), qPrintable(till.transcript()));
        }
        int again = 0;
        QCOMPARE(payExactly(till, again), QStringLiteral("none"));
        QCOMPARE(journalRows(*m_shop, idsl), sold);
        QCOMPARE(paidMark(*m_shop, idsl).toInt(), -1);
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // The server keeps a new sale and its answer is lost: the seller reads that the outcome is
    // unknown and presses F5 again. He has the sale the server kept and the new one, not a third.
    void aNewSaleWhoseAnswerIsLost()
    {
        QVERIFY(startShop());
        CuttingProxy proxy(m_shop->server().port());
        TillProcess till(QStringLiteral("A"), proxy.port());
        VERIFY_EMPTY(started(till));
        proxy.arm("max_errors", CuttingProxy::When::InsteadOfTheAnswer, [] {});
        const int first = till.send(QStringLiteral("action actNewSale"));
        QVERIFY2(nextWindow(till).startsWith(kOutcomeUnknown), qPrintable(till.transcript()));
        till.send(QStringLiteral("key Return"));
        QVERIFY2(till.finish(first), qPrintable(till.transcript()));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 1);
        QCOMPARE(moreModals(till), QStringList()); // and the window is the active one again

        QVERIFY2(till.run(QStringLiteral("action actNewSale")), qPrintable(till.transcript()));
        QVERIFY2(typeRows(till, QStringLiteral("1|1|")), qPrintable(till.transcript()));
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 2);
        QCOMPARE(journalRows(*m_shop), QStringList{QStringLiteral("1 x 1")});
    }

    // The server is lost as the seller deletes a sale: the sale goes with its rows, or stays with
    // them, never one without the other.
    void aDeleteCutShort()
    {
        QVERIFY(startShop());
        CuttingProxy proxy(m_shop->server().port());
        TillProcess till(QStringLiteral("A"), proxy.port());
        const QVariant idsl = addOpenDocument(*m_shop, 2, {{1, 2.0, 30.0}, {2, 1.0, 55.5}});
        VERIFY_EMPTY(started(till));
        const qint64 server = m_shop->server().pid();
        proxy.arm("delete * from Sales", CuttingProxy::When::BeforeTheRequest, [server] { ::kill(pid_t(server), SIGKILL); });

        const int remove = till.send(QStringLiteral("action actDeleteSale"));
        QVERIFY2(nextWindow(till).startsWith(kOutcomeUnknown), qPrintable(till.transcript()));
        till.send(QStringLiteral("key Return"));
        QVERIFY2(till.finish(remove), qPrintable(till.transcript()));
        QVERIFY(m_shop->restart());
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = ?"), {idsl}).toInt(), 1);
        QCOMPARE(journalRows(*m_shop, idsl), (QStringList{QStringLiteral("1 x 2"), QStringLiteral("2 x 1")}));

        QVERIFY2(till.run(QStringLiteral("action actDeleteSale")), qPrintable(till.transcript()));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = ?"), {idsl}).toInt(), 0);
        QCOMPARE(journalRows(*m_shop, idsl), QStringList());
        QVERIFY(till.run(QStringLiteral("close")));
        QCOMPARE(till.waitForExit(), 0);
    }

    // Till A has a row typed into the open sale, not saved yet; till B of the same seller deletes
    // the sale. A's close does not store the row under no document: the seller is told, and the
    // window closes.
    void aRowTypedIntoASaleDeletedAtAnotherTill()
    {
        QVERIFY(startShop());
        const QVariant idsl = addOpenDocument(*m_shop, 2, {{1, 2.0, 30.0}});
        TillProcess a(QStringLiteral("A"), m_shop->server().port());
        TillProcess b(QStringLiteral("B"), m_shop->server().port());
        VERIFY_EMPTY(started(a));
        VERIFY_EMPTY(started(b));
        QVERIFY2(a.run(QStringLiteral("action actNewRow")), qPrintable(a.transcript()));
        QVERIFY2(typeRows(a, QStringLiteral("2|1|")), qPrintable(a.transcript()));

        QVERIFY2(b.run(QStringLiteral("action actDeleteSale")), qPrintable(b.transcript()));
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = ?"), {idsl}).toInt(), 0);

        a.send(QStringLiteral("close"));
        EXPECT_MODAL(a, kRowsOfAClosedDoc);
        a.send(QStringLiteral("key Return"));
        QCOMPARE(a.waitForExit(), 0);
        QCOMPARE(journalRows(*m_shop), QStringList());
        VERIFY_EMPTY(stockAndJournalAgree(*m_shop));
        QVERIFY(b.run(QStringLiteral("close")));
        QCOMPARE(b.waitForExit(), 0);
    }
};

RZ_TEST_MAIN(TestCounterPayment)
#include "tst_counter_payment.moc"
