// The payment flow end to end: commands sent through the real mediator reach a recording window-side
// listener first and the data-side listener second, which works on a data object connected to a
// private dalsrv; the dialogs are answered by the test.

#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Listener.h"
#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/Change.h"
#include "data/DataListener.h"
#include "data/MidasData.h"
#include "data/Pay.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/CurrencyEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using testenv::ShopFixture;

namespace {

// Stands for the window side: attached first, records every code and handles none.
class RecordingListener : public TCustomListener
{
public:
    // Each code the mediator delivers to this listener is appended here in arrival order, so a
    // test can clear it and then compare the exact sequence.
    QList<int> codes;
    void Notify(const ICommandPtr &Command) override { codes << Command->GetCode(); }
};

// One row of a new document; amount is a QVariant so a test can leave the quantity null, as the
// missing-quantity test does.
struct Row
{
    int idgoods;
    double price;
    QVariant amount;
};

// Types over the editor's whole text.
void retype(QWidget *widget, const QString &text)
{
    // Ctrl+A selects the editor's current text first, so the typed text replaces the preset value
    // instead of being added to it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    testenv::typeInto(widget, text);
}

// How the test answers the payment dialog.
struct PayAnswer
{
    QString cash;          // typed into the cash editor; empty: leave the preset value
    int buyer = -1;        // index in the buyer box, -1 none
    bool close = false;    // close the window instead of paying
};

} // namespace

class TestPayment : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it

    // Rebuilt for every test in init and destroyed in cleanup, so each test starts from the
    // freshly seeded shop.
    std::unique_ptr<ShopFixture> shop;
    std::shared_ptr<TMidasData> data;
    std::shared_ptr<IDataListener> dataListener;
    std::unique_ptr<RecordingListener> window;
    std::unique_ptr<testenv::BoxRecorder> boxes;
    // The dialog handlers are registered with this object as their context, and cleanup destroys
    // it before anything else.
    std::unique_ptr<QObject> answers; // pending dialog answers of the running test
    // Object names of the dialogs the handlers answered, in the order they opened; cleared in
    // init.
    QStringList dialogsSeen;
    // Text of the change dialog's sum label, captured before that dialog is accepted.
    QString changeText;

    // Dereferences the lookup directly, so a data set name the data object does not know fails
    // here at once.
    TClientDataSet &sales() { return *data->DataSetByName(QStringLiteral("cdstSales")); }
    TClientDataSet &details() { return *data->DataSetByName(QStringLiteral("cdstDetails")); }

    // A new document of the kind's command, with its rows typed into the row set.
    int newDocument(TCommandCode command, const QList<Row> &rows)
    {
        // The new-document command leaves the first detail row current, so the loop fills row 0 in
        // place and asks for a new row only from the second row on.
        SendCommand(command);
        // Read right after the command, so it is the id of the document just opened.
        const int idsl = data->GetIdsl();
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0)
                SendCommand(cmdNewRow);
            details().FieldByName(QStringLiteral("idgoods"))->SetAsInteger(rows[i].idgoods);
            details().FieldByName(QStringLiteral("price"))->SetAsFloat(rows[i].price);
            details().FieldByName(QStringLiteral("amount"))->SetValue(rows[i].amount);
            details().Post(); // as the grid does when the seller leaves the row
        }
        return idsl;
    }

    // Queues the answer before the payment command is sent, because the dialog opens while that
    // command is still being handled.
    void answerPayment(const PayAnswer &answer)
    {
        testenv::AnswerNextDialog([this, answer](QDialog *dialog) {
            dialogsSeen << dialog->objectName();
            // Only the payment dialog is expected here; any other dialog fails the check below.
            auto *pay = qobject_cast<TfrmPay *>(dialog);
            QVERIFY(pay);
            // Closing without paying is how
            // paymentDialogClosedLeavesTheRowsSavedAndTheDocumentOpen backs out.
            if (answer.close) {
                dialog->close();
                return;
            }
            // With -1 the buyer box keeps whatever it shows when it opens.
            if (answer.buyer >= 0)
                pay->cmbxPokup->setCurrentIndex(answer.buyer);
            if (!answer.cash.isEmpty())
                retype(pay->crnedtCache, answer.cash);
            // A change dialog may follow the payment dialog.
            testenv::AnswerNextDialog([this](QDialog *next) {
                dialogsSeen << next->objectName();
                if (auto *change = qobject_cast<TfrmChange *>(next))
                    changeText = change->lbChangeSuma->text();
                next->accept();
            }, answers.get());
            // If the button were disabled the click would do nothing; this check reports that case
            // directly.
            QVERIFY(pay->btnPay->isEnabled());
            testenv::click(pay->btnPay);
        }, answers.get());
    }

    QVariantList document(int idsl)
    {
        // value(0) gives an empty list when no Sales row exists, so a comparison then fails
        // instead of crashing.
        return shop->rows(QStringLiteral("SELECT done, idpokup, idkind FROM Sales WHERE idsl = ?"), {idsl}).value(0);
    }
    double rest(int idgoods)
    {
        return shop->scalar(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?"), {idgoods}).toDouble();
    }
    // With linked true it counts journal rows attached to an invoice (idnakl set); with false, the
    // rows saved without one.
    int journalRows(int idsl, bool linked)
    {
        return shop->scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = ? AND (idnakl IS NOT NULL) = ?"),
                            {idsl, linked ? 1 : 0})
            .toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Number and currency formatting in the dialogs follows the default locale, which the
        // expected Russian texts rely on.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Runs once before any test attaches listeners to the mediator.
        MediatorStartup();
    }

    void init()
    {
        shop = std::make_unique<ShopFixture>();
        QVERIFY(shop->start());
        shop->seedSmallShop();
        data = testenv::OpenDataObject(0); // Анна
        QVERIFY(data);
        SetCurrentTerminalData(data);
        // Attached before the data listener, so it receives every command first, as the window
        // does in the program.
        window = std::make_unique<RecordingListener>();
        GetMediator()->Attach(window.get());
        // Works on the same data object that SetCurrentTerminalData registered above.
        dataListener = NewDataListener();
        dataListener->SetData(data);
        GetMediator()->Attach(dataListener.get());
        boxes = std::make_unique<testenv::BoxRecorder>();
        answers = std::make_unique<QObject>();
        dialogsSeen.clear();
        changeText.clear();
    }

    void cleanup()
    {
        // Pending dialog answers go first, so one test's unused answer cannot reach a dialog that
        // opens while the rest is torn down.
        answers.reset();
        boxes.reset();
        dataListener.reset(); // detaches itself
        // The window listener has to be detached explicitly before the object it points to is
        // freed.
        GetMediator()->Detach(window.get());
        window.reset();
        SetCurrentTerminalData(nullptr);
        data.reset();
        shop.reset();
    }

    void cashSaleWithChange()
    {
        // 2 × 30 + 1 × 55,5 = 115,50.
        const int idsl = newDocument(cmdNewSale, {{1, 30.0, 2.0}, {2, 55.5, 1.0}}); // 115,50
        // With 200 typed, the expected change is 200 − 115,50 = 84,50, as checked against the
        // change label below.
        answerPayment({QStringLiteral("200"), -1, false});
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 1);
        QCOMPARE(dialogsSeen, (QStringList{"frmPay", "frmChange"}));
        QCOMPARE(changeText, QStringLiteral("84 руб    50 коп"));
        // A successful payment shows no message box.
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(document(idsl), (QVariantList{-1, 0, 2}));
        // The seeded rests are 100 and 50; they drop by the quantities sold, 2 and 1.
        QCOMPARE(rest(1), 98.0);
        QCOMPARE(rest(2), 49.0);
        // One invoice-linked journal row for each of the two rows.
        QCOMPARE(journalRows(idsl, true), 2);
        // The sales list learns of the payment from the refresh 200 ms later.
        QVERIFY(!sales().FieldByName(QStringLiteral("done"))->AsBoolean());
        QTRY_VERIFY_WITH_TIMEOUT(sales().FieldByName(QStringLiteral("done"))->AsBoolean(), 5000);
        // The cash total equals the document sum, 115,50.
        QCOMPARE(data->GetCashSum(), 115.5);
    }

    // Each data row gives the buyer box index to pick and the buyer id expected in Sales and
    // Naklad; index -1 leaves no buyer, which is stored as 0.
    void exactCashAndBuyerSales_data()
    {
        QTest::addColumn<int>("buyerIndex");
        QTest::addColumn<int>("buyerId");
        QTest::newRow("exact cash") << -1 << 0;
        QTest::newRow("buyer Смирнов") << 1 << 5; // the buyers run by nik: О'Нил, Смирнов
    }
    void exactCashAndBuyerSales()
    {
        QFETCH(int, buyerIndex);
        QFETCH(int, buyerId);
        // 1,5 × 80 = 120, which is already the preset cash, so no change dialog follows.
        const int idsl = newDocument(cmdNewSale, {{3, 80.0, 1.5}});
        answerPayment({QString(), buyerIndex, false});
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 1);
        QCOMPARE(dialogsSeen, QStringList{"frmPay"}); // no change to give
        QCOMPARE(document(idsl), (QVariantList{-1, buyerId, 2}));
        // The seeded rest 20 minus the 1,5 sold gives 18,5.
        QCOMPARE(rest(3), 18.5);
        // The invoice records the buyer in komu for a sale.
        QCOMPARE(shop->scalar(QStringLiteral("SELECT komu FROM Naklad")).toInt(), buyerId);
    }

    void returns_data()
    {
        QTest::addColumn<int>("buyerIndex");
        QTest::addColumn<int>("buyerId");
        QTest::newRow("without a buyer") << -1 << 0;
        QTest::newRow("from О'Нил") << 0 << 6;
    }
    void returns()
    {
        QFETCH(int, buyerIndex);
        QFETCH(int, buyerId);
        // A return uses its own new-document and pay commands and a different kind code (6) in the
        // Sales row.
        const int idsl = newDocument(cmdNewVozvrat, {{2, 55.5, 3.0}});
        answerPayment({QString(), buyerIndex, false});
        QCOMPARE(int(SendCommandStatus(cmdPayVozvrat)), 1);
        QCOMPARE(dialogsSeen, QStringList{"frmPay"}); // a return never gives change
        QCOMPARE(document(idsl), (QVariantList{-1, buyerId, 6}));
        // The seeded rest 50 plus the 3 returned gives 53.
        QCOMPARE(rest(2), 53.0); // back on the shelf
        // The journal row keeps the rest reached after the return.
        QCOMPARE(shop->scalar(QStringLiteral("SELECT frest FROM Journal WHERE idsl = ?"), {idsl}).toDouble(), 53.0);
        // For a return the buyer goes into otkogo rather than komu.
        QCOMPARE(shop->scalar(QStringLiteral("SELECT otkogo FROM Naklad")).toInt(), buyerId);
    }

    void writeOffWithoutRowsIsSettledAtOnce()
    {
        // No rows are added, so the write-off is paid without any dialog.
        SendCommand(cmdNewBrak);
        const int idsl = data->GetIdsl();
        QCOMPARE(int(SendCommandStatus(cmdPayBrak)), 1);
        QVERIFY(dialogsSeen.isEmpty());
        QCOMPARE(document(idsl), (QVariantList{-1, 0, 7}));
        // The test expects exactly one invoice, with otkogo 1, komu 0 and idk 7.
        QCOMPARE(shop->rows(QStringLiteral("SELECT otkogo, komu, idk FROM Naklad")),
                 (QList<QVariantList>{{1, 0, 7}}));
    }

    void missingQuantityWarnsAndSavesNothing()
    {
        // The second row's amount is left null.
        const int idsl = newDocument(cmdNewSale, {{1, 30.0, 2.0}, {2, 55.5, QVariant()}});
        // Cleared so only the codes of the payment command are compared.
        window->codes.clear();
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 1);
        QVERIFY(dialogsSeen.isEmpty());
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes[0].text, QStringLiteral("Укажите количество товара"));
        QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Предупреждение"));
        QCOMPARE(boxes->boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes->boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The window side was asked to focus the quantity before the warning: 13, then 34 inside it.
        QCOMPARE(window->codes, (QList<int>{cmdPaySale, cmdEnterAmount}));
        // The detail cursor is left on the row whose quantity is missing.
        QCOMPARE(details().FieldByName(QStringLiteral("idgoods"))->AsInteger(), 2); // the offending row
        QCOMPARE(shop->scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = ?"), {idsl}).toInt(), 0);
        // done is still 0, so the document stays open.
        QCOMPARE(document(idsl).value(0).toInt(), 0);
    }

    void paymentDialogClosedLeavesTheRowsSavedAndTheDocumentOpen()
    {
        const int idsl = newDocument(cmdNewSale, {{1, 30.0, 1.0}});
        answerPayment({QString(), -1, true});
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 1);
        // The row is in the journal, but not linked to an invoice.
        QCOMPARE(journalRows(idsl, false), 1);
        QCOMPARE(document(idsl).value(0).toInt(), 0);
        // The stock is untouched while the document is unpaid.
        QCOMPARE(rest(1), 100.0);
        QCOMPARE(shop->scalar(QStringLiteral("SELECT count(*) FROM Naklad")).toInt(), 0);
    }

    void invoiceFailureLeavesTheDocumentUnpaid()
    {
        // The trigger makes every insert into Naklad fail with that message, so invoice creation
        // fails during payment.
        shop->exec(QStringLiteral(
            "CREATE TRIGGER NoNewInvoices BEFORE INSERT ON Naklad BEGIN SELECT RAISE(ABORT, 'накладная закрыта'); END"));
        const int idsl = newDocument(cmdNewSale, {{1, 30.0, 1.0}});
        answerPayment({QString(), -1, false});
        // The test expects status 2 here, against 1 for a completed or stopped payment.
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 2);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Ошибка"));
        QVERIFY2(boxes->boxes[0].text.contains(QStringLiteral("накладная закрыта")), qPrintable(boxes->boxes[0].text));
        QCOMPARE(document(idsl).value(0).toInt(), 0);
        QCOMPARE(rest(1), 100.0);
        // The buyer of the data object stays 0 after the failure.
        QCOMPARE(data->Pokup(), 0);
    }

    // Two tills of one seller: the other till paid the sale while this one still shows it open.
    // Paying it here again, or adding a row first, goes no further than the question to the server:
    // the seller reads why, the row typed here goes back, and the sale keeps the other till's time,
    // buyer, rows and stock.
    void aSalePaidAtAnotherTillStaysAsItWasPaid_data()
    {
        QTest::addColumn<bool>("addARow");
        QTest::newRow("paid again") << false;
        QTest::newRow("a row added, then paid") << true;
    }
    void aSalePaidAtAnotherTillStaysAsItWasPaid()
    {
        QFETCH(bool, addARow);
        const int idsl = newDocument(cmdNewSale, {{1, 30.0, 2.0}, {2, 55.5, 1.0}});
        // The rows are saved to the server first, so the other till's updates below find journal
        // rows for this document.
        data->SaveDetails();
        // A second, raw connection to the same server plays the other till.
        testenv::RawClient otherTill;
        QVERIFY(otherTill.connectTo(shop->server().port()) && otherTill.hello());
        const auto otherTillSends = [&otherTill](const char *sql, const QVariantList &params) {
            return otherTill.call(protocol::executeRequest(1, QStringLiteral("provExecute"), QLatin1String(sql), params),
                                  QStringLiteral("execute")).ok;
        };
        const QDateTime paidThere(QDate::currentDate(), QTime(9, 30));
        // Marks the journal rows paid and takes their amounts off the stock.
        QVERIFY(otherTillSends("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, j.idnakl=:idnakl, "
                               "j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 - j.amount), "
                               "g.rest1 = (g.rest1 - j.amount) where j.idsl =:idsl",
                               {1, paidThere, idsl}));
        // Marks the sale paid with buyer 5 at 9:30 today.
        QVERIFY(otherTillSends("update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl",
                               {paidThere, 5, idsl}));
        // A snapshot of the sale, its journal rows in order and every stock rest; comparing it
        // before and after shows nothing here changed them.
        const auto paid = [&] {
            return shop->rows(QStringLiteral("SELECT * FROM Sales WHERE idsl = ?"), {idsl})
                + shop->rows(QStringLiteral("SELECT * FROM Journal WHERE idsl = ? ORDER BY idoper"), {idsl})
                + shop->rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods ORDER BY idgoods"));
        };
        const QList<QVariantList> before = paid();

        // In the second case a new row is typed and posted locally before paying.
        if (addARow) {
            SendCommand(cmdNewRow);
            details().FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
            details().FieldByName(QStringLiteral("price"))->SetAsFloat(80.0);
            details().FieldByName(QStringLiteral("amount"))->SetAsFloat(1.0);
            details().Post();
        }
        // If the payment dialog opened anyway, the empty dialogsSeen check below would fail.
        answerPayment({QString(), -1, false}); // were it to open
        QCOMPARE(int(SendCommandStatus(cmdPaySale)), 1);
        QCOMPARE(dialogsSeen, QStringList());
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Предупреждение"));
        QCOMPARE(boxes->boxes[0].text, QStringLiteral("Документ уже оплачен на другом рабочем месте.\nСписок документов обновлён."));
        // The row typed here is discarded, leaving no pending changes.
        QCOMPARE(details().ChangeCount(), 0);
        QVERIFY(sales().Locate(QStringLiteral("idsl"), idsl));
        // The sales list was refreshed and now shows the sale as paid.
        QVERIFY(sales().FieldByName(QStringLiteral("done"))->AsBoolean()); // the list as it now is
        QCOMPARE(paid(), before);
    }

    void searchAndOrderReachTheDataObject()
    {
        TClientDataSet &found = *data->DataSetByName(QStringLiteral("cdstFind"));
        window->codes.clear();
        // Finds goods whose names contain the given text.
        SendCommandArgs(cmdFind, {QVariant(), QStringLiteral("л"), QVariant()}); // Молоко, Хлеб; Соль is hidden
        // The window side gets the find command and then the found-goods notice.
        QCOMPARE(window->codes, (QList<int>{cmdFind, cmdFoundGoods}));
        QCOMPARE(found.RecordCount(), 2);
        SendCommandArgs(cmdFindOrder, {QStringLiteral("price")});
        // Ordering by price sets the index field names of the find data set.
        QCOMPARE(found.IndexFieldNames(), QStringLiteral("price"));
        found.First();
        // Ordered by price, this item comes first.
        QCOMPARE(found.FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Хлеб"));
        QCOMPARE(int(SendCommandStatus(cmdClearFind)), 1);
        // Clearing the search closes the find data set.
        QVERIFY(!found.Active());
    }

    void codesOfTheWindowSideAreIgnored_data()
    {
        QTest::addColumn<int>("code");
        // These codes are sent to the window side; each row sends one and expects it to be
        // ignored.
        for (int code : {cmdSaleSelected, cmdVozvratSelected, cmdBrakSelected, cmdDocClosed, cmdDocOpen,
                         cmdTovrCheck, cmdPref, cmdNoConnection, cmdTabChanged, cmdFoundGoods,
                         cmdConnectionPref, cmdEnterAmount, cmdConnectionLost})
            QTest::addRow("%d", code) << code;
    }
    void codesOfTheWindowSideAreIgnored()
    {
        QFETCH(int, code);
        // Each ignored code gives status 0 and shows no box.
        QCOMPARE(int(SendCommandStatus(std::uint8_t(code))), 0);
        QVERIFY(boxes->boxes.isEmpty());
    }
};

RZ_TEST_MAIN(TestPayment)
#include "tst_payment.moc"
