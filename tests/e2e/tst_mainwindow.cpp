// The main window end to end: the real window on the offscreen platform against a private dalsrv,
// driven with the keyboard as a seller drives it.

#include "CommandRecorder.h"
#include "MainWindowFixture.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/Change.h"
#include "data/MidasData.h"
#include "data/Pay.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/CurrencyEdit.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/Main.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using testenv::MainWindowFixture;
using testenv::ShopFixture;

namespace {

const QColor kClosed(0xE6, 0xF4, 0xFB);
const QColor kFocused(0x00, 0xFF, 0x80);

// Today's documents of seller 1 (Анна), in this order: kind, done, rows of (goods, amount, price).
struct Doc
{
    QVariant kind;
    bool done;
    QList<QVariantList> rows;
};

std::function<void(ShopFixture &)> documents(const QList<Doc> &docs)
{
    return [docs](ShopFixture &shop) {
        const QDateTime now = QDateTime::currentDateTime();
        int minute = 0;
        for (const Doc &doc : docs) {
            shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) VALUES (1, 0, ?, ?, ?, ?)"),
                      {now.date().startOfDay(), QDateTime(QDate(1899, 12, 30), QTime(8, minute++)), doc.kind, doc.done ? -1 : 0});
            const QVariant idsl = shop.scalar(QStringLiteral("SELECT max(idsl) FROM Sales"));
            for (const QVariantList &row : doc.rows)
                shop.exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES (?, ?, ?, ?)"),
                          {idsl, row.at(0), row.at(1), row.at(2)});
        }
    };
}

QWidget *focused() { return QApplication::focusWidget(); }

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        MediatorStartup();
    }
    void cleanupTestCase() { MediatorShutdown(); }

    void firstSaleWithTheKeyboard()
    {
        MainWindowFixture f;
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        QCOMPARE(w.grvwSales->RecordCount(), 0);
        w.actNewSale->trigger();
        QCOMPARE(w.grvwSales->RecordCount(), 1);
        TcxGridDBTableView *rows = w.grvwDetails;
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        QVERIFY(rows->isAncestorOf(focused()) || focused() == rows);

        MainWindowFixture::type(QStringLiteral("2"));
        QVERIFY(rows->IsEditing());
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("amount"));
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("mark")).toString(), QStringLiteral("Молоко"));
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("price")).toDouble(), 55.5);

        MainWindowFixture::type(QStringLiteral("2"));
        MainWindowFixture::press(Qt::Key_Return);
        // The next row: appended, the focus on its goods code.
        QCOMPARE(rows->RecordCount(), 2);
        QCOMPARE(rows->FocusedRow(), 1);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("amount")).toDouble(), 2.0);
        QTRY_COMPARE(rows->Summary().FooterSummaryValues.value(0).toString(), QStringLiteral("1"));
        QCOMPARE(rows->Summary().FooterSummaryValues.value(1).toString(), QStringLiteral("111,00"));

        // Paid in cash through the real dialogs: 200 given, the change shown.
        QString change;
        testenv::AnswerNextDialog([&change](QDialog *dialog) {
            auto *pay = qobject_cast<TfrmPay *>(dialog);
            QVERIFY(pay);
            pay->crnedtCache->setFocus();
            pay->crnedtCache->selectAll();
            MainWindowFixture::type(QStringLiteral("200"));
            testenv::AnswerNextDialog([&change](QDialog *next) {
                if (auto *shown = qobject_cast<TfrmChange *>(next))
                    change = shown->lbChangeSuma->text();
                next->accept();
            });
            QTest::mouseClick(pay->btnPay, Qt::LeftButton);
        });
        w.actPay->trigger();
        QVERIFY(change.contains(QStringLiteral("89")));
        QCOMPARE(f.shop().scalar(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = 2")).toDouble(), 48.0);
        QCOMPARE(f.shop().scalar(QStringLiteral("SELECT done FROM Sales")).toInt(), -1);
        // The list comes back from the server: the paid sale locks and takes the closed colour.
        QTRY_VERIFY_WITH_TIMEOUT(!w.actPay->isEnabled(), 5000);
        QCOMPARE(rows->ContentStyle()->Color, kClosed);
        QVERIFY(!rows->OptionsData.Appending);
        QCOMPARE(rows->RecordCount(), 1); // no new row on the closed document
        QTRY_VERIFY(w.grvwSales->Summary().FooterSummaryValues.value(0).toString().endsWith(QStringLiteral("111,00")));
    }
};

RZ_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
