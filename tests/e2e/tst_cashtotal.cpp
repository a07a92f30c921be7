// The seller's cash total of the day against a real dalsrv: it follows every change of the day's
// documents (a payment here, of a sale or a return, in cash or to a buyer; an open document deleted;
// what another till did, from the refresh that shows it), and it reads the day's rows from the
// server once per change, not once per look at the footer.

#include "ShopDocuments.h"
#include "MainWindowFixture.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "data/MidasData.h"
#include "data/SaleSums.h"
#include "data/Pay.h"
#include "platform/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/Main.h"

#include <QAction>
#include <QPushButton>

using testenv::addDocument;
using testenv::addRow;
using testenv::Interposer;
using testenv::MainWindowFixture;
using testenv::ShopFixture;

namespace {

// The statements that read the cash rows of the day among those a set opened.
int cashReads(const Interposer &select)
{
    int reads = 0;
    for (const QString &sql : select.opened)
        reads += sql.contains(QLatin1String("s.idpokup = 0")) ? 1 : 0;
    return reads;
}

// "Анна"'s day: a paid cash sale (0,5 x 695,89 and 30,00: 377,95), a paid cash return (55,50), a
// paid sale to a buyer (1 000,00, not cash), open documents: a sale 3 (100,00), a return 4
// (0,5 x 45,25: 22,63), a sale 5 (20,00); and "Борис"'s paid cash sale (500,00). Cash: 322,45.
void seedDay(ShopFixture &shop)
{
    // The documents open, their rows, then the payments: a row needs its document, and a paid
    // document takes no more rows.
    addDocument(shop, 1, 1, 2, 0, false);
    addDocument(shop, 2, 1, 6, 0, false);
    addDocument(shop, 6, 1, 2, 5, false);
    addDocument(shop, 3, 1, 2, 0, false);
    addDocument(shop, 4, 1, 6, 0, false);
    addDocument(shop, 5, 1, 2, 0, false);
    addDocument(shop, 7, 2, 2, 0, false);
    addRow(shop, 1, 1, 3, 0.5, 695.89);
    addRow(shop, 2, 1, 1, 1.0, 30.0);
    addRow(shop, 3, 2, 2, 1.0, 55.5);
    addRow(shop, 4, 6, 1, 1.0, 1000.0);
    addRow(shop, 5, 3, 1, 1.0, 100.0);
    addRow(shop, 6, 4, 1, 0.5, 45.25);
    addRow(shop, 7, 5, 1, 2.0, 10.0);
    addRow(shop, 8, 7, 1, 1.0, 500.0);
    shop.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl IN (1, 2, 6, 7)"));
}

constexpr double kDayCash = 322.45;

} // namespace

class TestCashTotal : public QObject
{
    Q_OBJECT

    testenv::OpenShop m_open;

private Q_SLOTS:
    void initTestCase()
    {
        MediatorStartup();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); // the footer's decimal comma
    }
    void cleanupTestCase()
    {
        m_open.close();
        MediatorShutdown();
    }

    void followsTheDaysDocuments_data()
    {
        QTest::addColumn<QString>("change"); // what happens to document idsl
        QTest::addColumn<int>("idsl");
        QTest::addColumn<int>("buyer");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("reads"); // the most the change may cost
        QTest::newRow("nothing") << "nothing" << 0 << 0 << kDayCash << 0;
        QTest::newRow("a new open sale") << "new sale" << 0 << 0 << kDayCash << 0;
        QTest::newRow("a cash sale paid here") << "pay" << 3 << 0 << kDayCash + 100 << 1;
        QTest::newRow("a cash return paid here") << "pay" << 4 << 0 << kDayCash - 22.63 << 1;
        QTest::newRow("a sale paid here to a buyer") << "pay" << 5 << 5 << kDayCash << 1;
        QTest::newRow("an open sale deleted here") << "delete" << 3 << 0 << kDayCash << 0;
        QTest::newRow("a sale paid at another till") << "other pays" << 3 << 0 << kDayCash + 100 << 1;
        QTest::newRow("a return paid at another till") << "other pays" << 4 << 0 << kDayCash - 22.63 << 1;
        QTest::newRow("a paid sale deleted at another till") << "other deletes" << 1 << 0 << kDayCash - 377.95 << 0;
    }
    void followsTheDaysDocuments()
    {
        QFETCH(QString, change);
        QFETCH(int, idsl);
        QFETCH(int, buyer);
        QFETCH(double, total);
        QFETCH(int, reads);
        QVERIFY(m_open.open(seedDay));
        TMidasData &data = *m_open.data;
        const auto select = Interposer::Between(*data.DataSetByName(QStringLiteral("cdstSelect")));
        QCOMPARE(data.GetCashSum(), kDayCash);
        const int before = cashReads(*select);

        if (idsl > 0)
            QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), idsl));
        if (change == QLatin1String("new sale")) {
            data.NewSale();
        } else if (change == QLatin1String("pay")) {
            data.SetPokup(buyer);
            data.Pay();
        } else if (change == QLatin1String("delete")) {
            data.DeleteSale();
        } else if (change.startsWith(QLatin1String("other"))) {
            // Another till of the seller, straight on the server; this one learns of it from the
            // refresh of its sales list.
            m_open.shop->exec(change == QLatin1String("other pays") ? QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl = ?")
                                                                   : QStringLiteral("DELETE FROM Sales WHERE idsl = ?"),
                              {idsl});
            data.ApplyAndRefresh(*m_open.sales);
        }
        // The footer asks at every pass of its summary; the sales list comes back after a payment.
        for (int pass = 0; pass < 3; ++pass)
            QCOMPARE(data.GetCashSum(), total);
        data.ApplyAndRefresh(*m_open.sales);
        QCOMPARE(data.GetCashSum(), total);
        QVERIFY2(cashReads(*select) - before <= reads,
                 qPrintable(QStringLiteral("%1 reads of the day's cash rows").arg(cashReads(*select) - before)));
    }

    // Two rows of 6 000 000 000 000,00 make a total that money does not hold: refused each time it
    // is asked, never wrapped or cut, and the connection still serves the next request.
    void aTotalBeyondMoneyIsRefused()
    {
        QVERIFY(m_open.open([](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addRow(shop, 1, 1, 1, 1.0, 6e12);
            addRow(shop, 2, 1, 1, 1.0, 6e12);
            addRow(shop, 3, 1, 2, 1.0, 1.0);
            shop.exec(QStringLiteral("UPDATE Sales SET done = -1"));
        }));
        for (int ask = 0; ask < 2; ++ask)
            QVERIFY_THROWS_EXCEPTION(ESaleSum, m_open.data->GetCashSum());
        QVERIFY(m_open.data->IsConnected());
        QCOMPARE(m_open.sales->RecordCount(), 1);
    }

    // A sale at the main window, from the new sale to the sales list showing it paid: the footer
    // shows the new total, and the day's cash rows were read once for it.
    void aSaleAtTheWindowReadsTheDayOnce()
    {
        MainWindowFixture f(seedDay);
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        const auto footer = [&w] { return w.grvwSales->Summary().FooterSummaryValues.value(0).toString(); };
        QTRY_COMPARE(footer(), QStringLiteral("итого      322,45"));
        const auto select = Interposer::Between(*f.data().DataSetByName(QStringLiteral("cdstSelect")));

        w.actNewSale->trigger();
        TClientDataSet &details = *f.data().DataSetByName(QStringLiteral("cdstDetails"));
        details.FieldByName(QStringLiteral("idgoods"))->SetAsInteger(2);
        details.FieldByName(QStringLiteral("price"))->SetAsFloat(45.25);
        details.FieldByName(QStringLiteral("amount"))->SetAsFloat(0.5);
        details.Post();
        testenv::AnswerNextDialog([](QDialog *dialog) {
            auto *pay = qobject_cast<TfrmPay *>(dialog);
            QVERIFY(pay);
            testenv::click(pay->btnPay);
        });
        w.actPay->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w.actPay->isEnabled(), 5000); // the list shows the sale paid
        QTRY_COMPARE(footer(), QStringLiteral("итого      345,08"));
        QCOMPARE(cashReads(*select), 1);
    }
};

RZ_TEST_MAIN(TestCashTotal)
#include "tst_cashtotal.moc"
