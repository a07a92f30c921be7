// The main window end to end: the real window on the offscreen platform against a private dalsrv,
// driven with the keyboard as a seller drives it.

#include "CommandRecorder.h"
#include "MainWindowFixture.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "core/Mediator.h"
#include "core/SpecialFolder.h"
#include "core/Utilities.h"
#include "data/Change.h"
#include "data/MidasData.h"
#include "data/Pay.h"
#include "platform/ShortCut.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/skin/Skin.h"
#include "platform/dataset/DataPacket.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/CurrencyEdit.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/widgets/grid/GridModel.h"
#include "windows/Main.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QWindow>
#include <QPushButton>
#include <QSplitter>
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
            // Paid after its rows are in, as at the counter: the rows of a paid document can no longer be written.
            shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) VALUES (1, 0, ?, ?, ?, 0)"),
                      {now.date().startOfDay(), QDateTime(QDate(1899, 12, 30), QTime(8, minute++)), doc.kind});
            const QVariant idsl = shop.scalar(QStringLiteral("SELECT max(idsl) FROM Sales"));
            for (const QVariantList &row : doc.rows)
                shop.exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES (?, ?, ?, ?)"),
                          {idsl, row.at(0), row.at(1), row.at(2)});
            if (doc.done)
                shop.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl = ?"), {idsl});
        }
    };
}

QWidget *focused() { return QApplication::focusWidget(); }

// A widget of the window by its name; "NAME header" is a grid view's column header, "NAME editor"
// the in-place editor of a ribbon edit item.
QWidget *widgetOf(TfrmMain &w, const QString &name)
{
    const QString base = name.section(QLatin1Char(' '), 0, 0);
    const QString part = name.section(QLatin1Char(' '), 1);
    if (part == QLatin1String("header"))
        return w.findChild<TcxGridDBTableView *>(base)->horizontalHeader();
    if (part == QLatin1String("editor"))
        return w.findChild<TBarEditItem *>(base)->Editor();
    return w.findChild<QWidget *>(base);
}

// The colour of a grid cell, taken beside its text.
QColor cellColour(TcxGridDBTableView *view, int row, const char *field)
{
    const QRect cell = view->visualRect(view->Model()->index(row, view->GetColumnByFieldName(QLatin1String(field))->Index()));
    return view->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(2, 2));
}

// A seller's click on a row of a grid: press, the events of the press processed, release.
void clickRow(TcxGridDBTableView *view, int row)
{
    testenv::click(view->viewport(), view->visualRect(view->Model()->index(row, 0)).center());
    QCoreApplication::processEvents();
}

// A money figure as the grids show it ("347,95") in kopecks, and back.
qint64 kopecksOf(QString figure)
{
    figure.remove(QLatin1Char(' ')).remove(QChar(0xA0)).replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(figure.toDouble() * 100);
}
QString figureOf(qint64 kopecks)
{
    return QStringLiteral("%1,%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// The demo profile's shortcut file in the test's profile, for the guard's life.
class DemoShortCutFile
{
public:
    DemoShortCutFile()
    {
        QString folder;
        GetAppDataFolder(folder);
        m_name = folder + QStringLiteral("HotKey.xml");
        QFile::remove(m_name);
        m_ok = QDir().mkpath(folder) && QFile::copy(QStringLiteral(DEMO_HOTKEYS), m_name);
    }
    ~DemoShortCutFile() { QFile::remove(m_name); }
    DemoShortCutFile(const DemoShortCutFile &) = delete;
    DemoShortCutFile &operator=(const DemoShortCutFile &) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_name;
    bool m_ok = false;
};

// The shortcuts of the demo profile's file, read as the shortcut store reads them.
QList<QKeyCombination> demoShortCuts()
{
    QList<QKeyCombination> keys;
    for (const QVariantList &row : ReadDataPacket(QStringLiteral(DEMO_HOTKEYS)).Rows) {
        const QKeySequence sequence = ShortCutToKeySequence(TextToShortCut(row.value(1).toString().trimmed()));
        if (!sequence.isEmpty())
            keys << sequence[0];
    }
    return keys;
}

// Whether the widget, or a parent it passes the key on to, acts on a key: as the platform offers
// it, first as a shortcut override (a widget that wants the key before any shortcut), then as the
// key press itself.
bool takesKey(QWidget *widget, QKeyCombination key)
{
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    const bool character = !(modifiers & (Qt::ControlModifier | Qt::AltModifier)) && key.key() < 0x110000
                           && QChar::isPrint(char32_t(key.key()));
    const char32_t code = char32_t(key.key());
    const QString text = character ? QString::fromUcs4(&code, 1).toLower() : QString();
    QKeyEvent override(QEvent::ShortcutOverride, key.key(), modifiers, text);
    override.setAccepted(false);
    QCoreApplication::sendEvent(widget, &override);
    if (override.isAccepted())
        return true;
    QKeyEvent press(QEvent::KeyPress, key.key(), modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    return press.isAccepted();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it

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
            testenv::click(pay->btnPay);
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

    // Focusing a document in the sales list sends its lock, its pay caption and a new row, in order.
    void focusChangeCommands_data()
    {
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QList<std::uint8_t>>("codes");
        QTest::newRow("closed return") << QVariant(6) << true << QList<std::uint8_t>{cmdDocClosed, cmdVozvratSelected, cmdNewRow};
        QTest::newRow("open sale") << QVariant(2) << false << QList<std::uint8_t>{cmdDocOpen, cmdSaleSelected, cmdNewRow};
        QTest::newRow("closed write-off") << QVariant(7) << true << QList<std::uint8_t>{cmdDocClosed, cmdBrakSelected, cmdNewRow};
        QTest::newRow("kind missing") << QVariant() << false << QList<std::uint8_t>{cmdDocOpen, cmdNewRow};
    }

    void focusChangeCommands()
    {
        QFETCH(QVariant, kind);
        QFETCH(bool, done);
        QFETCH(QList<std::uint8_t>, codes);
        MainWindowFixture f(documents({{kind, done, {}}, {2, false, {}}}));
        QVERIFY(f.ok());
        TcxGridDBTableView *sales = f.window().grvwSales;
        QCOMPARE(sales->FocusedRow(), 1); // the last document
        testenv::CommandRecorder recorder;
        testenv::click(sales->viewport(), sales->visualRect(sales->Model()->index(0, 0)).center());
        QCOMPARE(sales->FocusedRow(), 0);
        QCOMPARE(recorder.codes, codes);
    }

    // The list of documents read again (the refresh after a payment) while the seller types into a
    // cell of the focused sale: as long as that sale is as it was, no command goes out and the cell
    // keeps its editor, its text and the focus, so the next keys finish what he began. The sale
    // paid at another till meanwhile is locked as any document focused paid.
    void listReadAgainUnderAnOpenCell_data()
    {
        QTest::addColumn<QString>("typed");   // into the sale's new row before the list is read; "|" is Enter
        QTest::addColumn<QString>("paid");    // the document paid on the server meanwhile: "", "other", "this"
        QTest::addColumn<QString>("more");    // typed after it
        QTest::addColumn<int>("goods");       // of the typed row then
        QTest::addColumn<double>("amount");
        QTest::newRow("a quantity, nothing changed") << "3|0,1" << "" << "25|" << 3 << 0.125;
        QTest::newRow("a quantity, another document paid") << "3|0,1" << "other" << "25|" << 3 << 0.125;
        QTest::newRow("a code, another document paid") << "2" << "other" << "|2|" << 2 << 2.0;
        QTest::newRow("a quantity, this document paid at another till") << "3|0,1" << "this" << "" << 0 << 0.0;
    }
    void listReadAgainUnderAnOpenCell()
    {
        QFETCH(QString, typed);
        QFETCH(QString, paid);
        QFETCH(QString, more);
        QFETCH(int, goods);
        QFETCH(double, amount);
        MainWindowFixture f(documents({{2, false, {}}, {2, false, {}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        TcxGridDBTableView *rows = w.grvwDetails;
        const auto typeWithEnters = [](const QString &text) {
            for (const QChar c : text)
                c == QLatin1Char('|') ? MainWindowFixture::press(Qt::Key_Return) : MainWindowFixture::type(QString(c));
        };
        typeWithEnters(typed);
        QVERIFY(rows->IsEditing());
        QWidget *editor = rows->InplaceEditor();
        const QString shown = editor->property("text").toString();
        const QList<QVariantList> ids = f.shop().rows(QStringLiteral("SELECT idsl FROM Sales ORDER BY idsl"));
        if (!paid.isEmpty())
            f.shop().exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl = ?"), {ids[paid == QLatin1String("this") ? 1 : 0][0]});

        testenv::CommandRecorder recorder;
        QMetaObject::invokeMethod(f.data().SalesTimer(), "timeout"); // the tick 200 ms after a payment
        QCOMPARE(w.grvwSales->FocusedRow(), 1);
        const int paidRow = paid == QLatin1String("this") ? 1 : 0;
        QCOMPARE(MainWindowFixture::cell(w.grvwSales, paidRow, QStringLiteral("done")).toBool(), !paid.isEmpty());
        if (paid == QLatin1String("this")) {
            QCOMPARE(recorder.codes, (QList<std::uint8_t>{cmdDocClosed, cmdSaleSelected, cmdNewRow}));
            QVERIFY(!w.actPay->isEnabled());
            return;
        }
        QCOMPARE(recorder.codes, QList<std::uint8_t>());
        QCOMPARE(rows->InplaceEditor(), editor);
        QCOMPARE(editor->property("text").toString(), shown);
        QCOMPARE(focused(), editor);

        typeWithEnters(more);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("idmark")).toInt(), goods);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("amount")).toDouble(), amount);
        QCOMPARE(rows->RecordCount(), 2); // and the next one, its goods code focused
        QCOMPARE(rows->FocusedRow(), 1);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
    }

    // The goods list read again (its five-minute timer) while the seller chooses goods in a row's
    // code or name: the open editor keeps its text and the item it found, and its list the item
    // the seller moved to, so his Enter takes the goods he saw; a goods item new on the server is
    // there for the next row.
    void goodsListReadAgainUnderAnOpenCell_data()
    {
        QTest::addColumn<QString>("field"); // the cell typed into
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("list");  // its goods list (F4): "shut", "open" before the refresh, "opened after" it
        QTest::addColumn<int>("downs");     // Down pressed in the open list
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a code typed") << "idmark" << "2" << "shut" << 0 << "Молоко";
        QTest::newRow("a code typed, its list opened after") << "idmark" << "2" << "opened after" << 0 << "Молоко";
        QTest::newRow("the code list open at the typed code") << "idmark" << "2" << "open" << 0 << "Молоко";
        QTest::newRow("the code list, an item further down") << "idmark" << "1" << "open" << 1 << "Молоко";
        QTest::newRow("the name list, an item further down") << "mark" << "Са" << "open" << 1 << "Хлеб";
    }
    void goodsListReadAgainUnderAnOpenCell()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, list);
        QFETCH(int, downs);
        QFETCH(QString, chosen);
        MainWindowFixture f(documents({{2, false, {}}}));
        QVERIFY(f.ok());
        TcxGridDBTableView *rows = f.window().grvwDetails;
        rows->SetFocusedColumn(rows->GetColumnByFieldName(field));
        MainWindowFixture::type(typed);
        auto *editor = qobject_cast<TcxLookupComboBox *>(rows->InplaceEditor());
        QVERIFY(editor);
        // The open list takes the keys, as a window system gives them to a popup.
        QWidget *popup = nullptr;
        const auto openList = [&] {
            MainWindowFixture::press(Qt::Key_F4);
            popup = QApplication::activePopupWidget();
            for (int i = 0; popup && i < downs; ++i)
                QTest::keyClick(popup, Qt::Key_Down);
        };
        if (list == QLatin1String("open"))
            openList();
        const QString shown = editor->text();
        f.shop().exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
                                     "(0, 'Мука', 2, 45.0, 0, 10, 30.0, 'C-0')"));

        QMetaObject::invokeMethod(f.data().GoodsTimer(), "timeout"); // the tick every five minutes
        QCOMPARE(f.data().GetGoodsPrice(0), 45.0);
        QCOMPARE(rows->InplaceEditor(), editor);
        QCOMPARE(editor->text(), shown);
        QCOMPARE(editor->DroppedDown(), list == QLatin1String("open"));
        if (list == QLatin1String("opened after"))
            openList();
        QCOMPARE(!popup, list == QLatin1String("shut"));

        popup ? QTest::keyClick(popup, Qt::Key_Return) : MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("mark")).toString(), chosen);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("amount"));
        MainWindowFixture::type(QStringLiteral("1"));
        MainWindowFixture::press(Qt::Key_Return);
        MainWindowFixture::type(QStringLiteral("0"));
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("price")).toDouble(), 45.0);
    }

    // Clicking a paid sale, then an open one, gives the open one a new goods row: what the seller
    // types lands there, and the sale's rows on the server stay as they were.
    void focusedOpenSaleKeepsItsRows()
    {
        MainWindowFixture f(documents({{2, true, {{1, 2.0, 30.0}}},
                                       {2, false, {{2, 1.0, 55.5}, {1, 3.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        const QVariant idsl = f.shop().scalar(QStringLiteral("SELECT max(idsl) FROM Sales"));
        const QString rowsOfTheSale =
            QStringLiteral("SELECT idgoods, amount, price FROM Journal WHERE idsl = ? ORDER BY idoper");
        const QList<QVariantList> before = f.shop().rows(rowsOfTheSale, {idsl});
        QCOMPARE(before.size(), 2);

        clickRow(w.grvwSales, 0);
        QVERIFY(!w.actPay->isEnabled()); // the paid sale is locked
        clickRow(w.grvwSales, 1);
        QVERIFY(w.actPay->isEnabled());
        TcxGridDBTableView *rows = w.grvwDetails;
        QCOMPARE(rows->RecordCount(), 3);
        QCOMPARE(rows->FocusedRow(), 2); // the new row after the sale's own two
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        MainWindowFixture::type(QStringLiteral("3"));
        MainWindowFixture::press(Qt::Key_Return);
        MainWindowFixture::type(QStringLiteral("0,5"));
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("mark")).toString(), QStringLiteral("Молоко"));

        w.close(); // the window saves the rows as it closes
        QList<QVariantList> expected = before;
        expected << QVariantList{3, 0.5, 80.0};
        const QList<QVariantList> after = f.shop().rows(rowsOfTheSale, {idsl});
        for (qsizetype i = 0; i < std::min(after.size(), expected.size()); ++i) {
            QCOMPARE(after[i].at(0).toInt(), expected[i].at(0).toInt());
            QCOMPARE(after[i].at(1).toDouble(), expected[i].at(1).toDouble());
            QCOMPARE(after[i].at(2).toDouble(), expected[i].at(2).toDouble());
        }
        QCOMPARE(after.size(), expected.size());
        QCOMPARE(f.shop().scalar(QStringLiteral("SELECT count(*) FROM Journal")).toInt(), 4);
    }

    void coloursOfClosedDocumentsAndZeroRows()
    {
        MainWindowFixture f(documents({{2, true, {{1, 1.0, 30.0}}},
                                       {2, false, {{1, 2.0, 0.0}, {2, 0.0, 55.5}, {3, 1.0, 80.0}, {1, 0.0004, 30.0}, {2, 1.0, 0.001}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        const QColor yellow(Qt::yellow);
        QCOMPARE(MainWindowFixture::background(w.grvwSales, 0, QStringLiteral("data")), kClosed);
        QCOMPARE(MainWindowFixture::background(w.grvwSales, 1, QStringLiteral("data")), kFocused);
        TcxGridDBTableView *rows = w.grvwDetails;
        QCOMPARE(MainWindowFixture::background(rows, 0, QStringLiteral("mark")), yellow); // price 0
        QCOMPARE(MainWindowFixture::background(rows, 1, QStringLiteral("mark")), yellow); // quantity 0
        QVERIFY(MainWindowFixture::background(rows, 2, QStringLiteral("mark")) != yellow);
        // Stored with more decimals than they show: a quantity that shows 0, a price that shows 0,00.
        QCOMPARE(MainWindowFixture::background(rows, 3, QStringLiteral("mark")), yellow);
        QCOMPARE(MainWindowFixture::background(rows, 4, QStringLiteral("mark")), yellow);
        QVERIFY(MainWindowFixture::background(rows, 5, QStringLiteral("mark")) != yellow); // the new row: nothing yet

        // The search: stock 0 or below or none, or price 0, is yellow; no price with stock is not.
        // So are a price that shows 0,00 and a stock that shows 0.
        f.shop().exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1) VALUES "
                                     "(10, 'Ворона', 1, 5.0, 0, 0), (11, 'Гусь', 1, 5.0, 0, -2), (12, 'Дрофа', 1, 0, 0, 3), "
                                     "(13, 'Ёж', 1, NULL, 0, 3), (14, 'Жук', 1, 5.0, 0, 3), (15, 'Зубр', 1, 0.001, 0, 3), "
                                     "(16, 'Ибис', 1, 5.0, 0, 0.004)"));
        SendCommandArgs(cmdFind, {QVariant(), QVariant(), QVariant(5.0)});
        SendCommandArgs(cmdFind, {QStringLiteral("1"), QVariant(), QVariant()});
        TcxGridDBTableView *found = w.grvwFind;
        QHash<int, QColor> shade;
        for (int r = 0; r < found->RecordCount(); ++r)
            shade.insert(MainWindowFixture::cell(found, r, QStringLiteral("idgoods")).toInt(),
                         MainWindowFixture::background(found, r, QStringLiteral("mark")));
        QCOMPARE(shade.value(10), yellow);
        QCOMPARE(shade.value(11), yellow);
        QCOMPARE(shade.value(12), yellow);
        QVERIFY(shade.value(13) != yellow);
        QVERIFY(shade.value(14) != yellow);
        QCOMPARE(shade.value(15), yellow);
        QCOMPARE(shade.value(16), yellow);
    }

    // Quantity and price take digits and one decimal comma; other columns are not filtered.
    void keyFilter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("point becomes comma") << "amount" << "1.5" << "1,5";
        QTest::newRow("second comma refused") << "amount" << "1,5,2" << "1,52";
        QTest::newRow("minus, letters, blanks refused") << "price" << "-a 7" << "7";
        QTest::newRow("price with a point") << "price" << "12.34" << "12,34";
        QTest::newRow("name not filtered") << "mark" << "Х" << "Хлеб";
    }

    void keyFilter()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TcxGridDBTableView *rows = f.window().grvwDetails;
        rows->SetFocusedColumn(rows->GetColumnByFieldName(field));
        MainWindowFixture::type(typed);
        auto *editor = qobject_cast<QLineEdit *>(focused());
        QVERIFY(editor);
        QCOMPARE(editor->text(), shown);
    }

    // Under every locale, whatever its decimal separator, a quantity and a price take a fraction as
    // the key filter leaves it (a point typed becomes the comma), and the sale keeps it.
    void fractionsUnderEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        for (const char *locale : testenv::DecimalLocales) {
            const auto row = [locale](const char *what) -> QTestData & { return QTest::addRow("%s, %s", locale, what); };
            row("quantity with a point") << locale << "amount" << "0.75" << 0.75;
            row("quantity with a comma") << locale << "amount" << "0,75" << 0.75;
            row("quantity with a second comma") << locale << "amount" << "1,2,3" << 1.23;
            row("price with a comma") << locale << "price" << "12,5" << 12.5;
        }
    }

    void fractionsUnderEveryLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        const testenv::LocaleGuard localeOfTheCase{QLocale(locale)};
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        TcxGridDBTableView *rows = w.grvwDetails;
        testenv::BoxRecorder boxes;
        testenv::click(rows->viewport(), rows->visualRect(rows->Model()->index(0, 1)).center());
        QCOMPARE(rows->FocusedRow(), 0);
        rows->SetFocusedColumn(rows->GetColumnByFieldName(field));
        MainWindowFixture::type(typed);
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(!rows->IsEditing() || rows->FocusedColumn()->FieldName != field);
        QCOMPARE(MainWindowFixture::cell(rows, 0, field).toDouble(), stored);

        QVERIFY(w.windowHandle());
        w.windowHandle()->close(); // the close saves the rows
        const QList<QVariantList> saved = f.shop().rows(QStringLiteral("SELECT amount, price FROM Journal WHERE idgoods = 1"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].at(field == QLatin1String("amount") ? 0 : 1).toDouble(), stored);
    }

    // Left and Right in a cell editor jump over the columns that take no focus.
    void columnJumps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("afterQuantity");
        QTest::addColumn<QString>("to");
        QTest::newRow("right from the name") << "mark" << int(Qt::Key_Right) << false << "amount";
        QTest::newRow("left from the quantity") << "amount" << int(Qt::Key_Left) << false << "mark";
        QTest::newRow("left from the code") << "idmark" << int(Qt::Key_Left) << false << "idmark";
        QTest::newRow("right from the price") << "price" << int(Qt::Key_Right) << false << "price";
        QTest::newRow("right from the quantity") << "amount" << int(Qt::Key_Right) << false << "price";
        QTest::newRow("right, price resting") << "amount" << int(Qt::Key_Right) << true << "amount";
    }

    void columnJumps()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(bool, afterQuantity);
        QFETCH(QString, to);
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TcxGridDBTableView *rows = f.window().grvwDetails;
        testenv::click(rows->viewport(), rows->visualRect(rows->Model()->index(0, 1)).center());
        rows->SetFocusedColumn(rows->GetColumnByFieldName(from));
        if (afterQuantity) {
            MainWindowFixture::type(QStringLiteral("3"));
            MainWindowFixture::press(Qt::Key_Return); // the quantity is committed: the price rests 100 ms
            rows->SetFocusedColumn(rows->GetColumnByFieldName(from));
        }
        MainWindowFixture::press(Qt::Key_F2);
        QVERIFY(rows->IsEditing());
        auto *editor = qobject_cast<QLineEdit *>(focused());
        QVERIFY(editor);
        const int caret = editor->cursorPosition();
        MainWindowFixture::press(key);
        QCOMPARE(rows->FocusedColumn()->FieldName, to);
        if (from == to && rows->IsEditing())
            QCOMPARE(editor->cursorPosition(), caret); // the caret never moves with these keys
    }

    // Three quick characters send one search after the pause; Enter moves the found goods into the
    // open sale, its price and code in a new row, the focus on the quantity.
    void liveSearchAndFoundGoods()
    {
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        w.rbnMain->SetActiveTabIndex(2);
        QCOMPARE(w.pgcntrlMain->currentWidget(), w.tbshtFind);
        testenv::CommandRecorder recorder;
        QWidget *markEditor = w.bredtMark->Editor();
        markEditor->setFocus();
        MainWindowFixture::type(QStringLiteral("мол"));
        QCOMPARE(recorder.count(cmdFind), 0);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count(cmdFind), 1, 3000);
        QTest::qWait(w.FindDelay() + 100);
        QCOMPARE(recorder.count(cmdFind), 1);
        QCOMPARE(w.grvwFind->RecordCount(), 1);
        QVERIFY(w.actClearFind->isEnabled());
        QVERIFY(w.actMoveFoundToSale->isEnabled());

        w.grdFind->setFocus();
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(w.rbnMain->ActiveTabIndex(), 0);
        QCOMPARE(w.pgcntrlMain->currentWidget(), w.tbshtSales);
        TcxGridDBTableView *rows = w.grvwDetails;
        const int row = rows->FocusedRow();
        QCOMPARE(row, 1);
        QCOMPARE(MainWindowFixture::cell(rows, row, QStringLiteral("idmark")).toString(), QStringLiteral("2"));
        QCOMPARE(MainWindowFixture::cell(rows, row, QStringLiteral("price")).toDouble(), 55.5);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("amount"));
    }

    // The seller types a name to search for and goes back to the sale's rows before the live
    // search's delay is over: the search runs while he types them, and his keys stay in his cells.
    void liveSearchWhileTheSellerTypesRows()
    {
        MainWindowFixture f(documents({{2, false, {}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        w.SetFindDelay(300);
        w.rbnMain->SetActiveTabIndex(2);
        w.bredtMark->Editor()->setFocus();
        MainWindowFixture::type(QStringLiteral("хл"));
        testenv::CommandRecorder recorder;
        w.rbnMain->SetActiveTabIndex(0);
        TcxGridDBTableView *rows = w.grvwDetails;
        rows->setFocus();
        QElapsedTimer typing;
        typing.start();
        for (const QChar c : QStringLiteral("3|0,125|1|2|")) {
            c == QLatin1Char('|') ? MainWindowFixture::press(Qt::Key_Return) : MainWindowFixture::type(QString(c));
            QTest::qWait(40);
        }
        QVERIFY(typing.elapsed() > w.FindDelay());
        QCOMPARE(recorder.count(cmdFind), 1);
        QCOMPARE(w.grvwFind->RecordCount(), 1);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("idmark")).toInt(), 3);
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("amount")).toDouble(), 0.125);
        QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("idmark")).toInt(), 1);
        QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("amount")).toDouble(), 2.0);
        QCOMPARE(rows->FocusedRow(), 2);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        QVERIFY(rows->isAncestorOf(focused()) || focused() == rows);
    }

    // Without a server the working actions go and the connection failure is told.
    void startWithoutAServer()
    {
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("127.0.0.1:1"));
        SetCurrentTerminalData(nullptr);
        TfrmMain window;
        frmMain = &window;
        window.show();
        QTRY_VERIFY(window.Started());
        frmMain = nullptr;
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().caption, QStringLiteral("Ошибка подключения"));
        QStringList enabled;
        for (QAction *action : window.actlstMain)
            if (action->isEnabled())
                enabled << action->objectName();
        QCOMPARE(enabled, (QStringList{QStringLiteral("actPref"), QStringLiteral("actAbout")}));
        QCOMPARE(window.grvwSales->RecordCount(), 0);
        QVERIFY(window.brcmbxPerson->EditValue().isNull());
    }

    // The window's place, size and the width of the sales list come back at the next start.
    void placementKeptBetweenRuns()
    {
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("127.0.0.1:1"));
        SetCurrentTerminalData(nullptr);
        {
            TfrmMain window;
            window.show();
            QTRY_VERIFY(window.Started());
            window.setGeometry(20, 30, 760, 520);
            window.spltVertical->setSizes({260, 760 - 260 - 5});
            QCOMPARE(window.grdSales->width(), 260);
        }
        TfrmMain again;
        again.show();
        QTRY_VERIFY(again.Started());
        QCOMPARE(again.size(), QSize(760, 520));
        QCOMPARE(again.grdSales->width(), 260);
    }

    // "Товарный чек" prints the focused document's rows with the counterparty chosen in "От кого".
    // Weighed goods give half kopecks. Each row shows its sum in whole kopecks, and what is added
    // up from the rows adds exactly the sums shown: the rows' footer, the sum in the payment
    // dialog and, once the sale is paid, the day's cash under the documents.
    void totalsAreTheSumsOfTheRowsShown_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows"); // goods, quantity, price
        QTest::addColumn<QString>("total");
        QTest::newRow("two halves of 695,89") << QList<QVariantList>{{3, 0.5, 695.89}, {3, 0.5, 695.89}} << "695,90";
        QTest::newRow("140,40 + 90,95 + 347,95 + 169,02")
            << QList<QVariantList>{{1, 1.0, 140.40}, {2, 1.0, 90.95}, {3, 0.5, 695.89}, {3, 0.5, 338.03}} << "748,32";
        // As doubles both products lie just below their halves: 1,00499... and 0,99499...
        QTest::newRow("1,005 + 0,5 x 1,99") << QList<QVariantList>{{1, 1.0, 1.005}, {2, 0.5, 1.99}} << "2,01";
    }
    void totalsAreTheSumsOfTheRowsShown()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QString, total);
        MainWindowFixture f(documents({{2, false, rows}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        TcxGridDBTableView *view = w.grvwDetails;
        const int onsum = view->GetColumnByFieldName(QStringLiteral("onsum"))->Index();
        qint64 shownSum = 0;
        int shownRows = 0;
        for (int row = 0; row < view->Model()->rowCount(); ++row) {
            const QString shown = view->Model()->index(row, onsum).data().toString();
            if (shown.isEmpty())
                continue; // the new row waiting for its goods
            shownSum += kopecksOf(shown);
            ++shownRows;
        }
        QCOMPARE(shownRows, rows.size());
        QCOMPARE(figureOf(shownSum), total);
        QTRY_COMPARE(view->Summary().FooterSummaryValues.value(1).toString(), total);

        // Paid with the cash the dialog offers, which is its sum.
        QString dialogSum;
        testenv::AnswerNextDialog([&dialogSum](QDialog *dialog) {
            auto *pay = qobject_cast<TfrmPay *>(dialog);
            QVERIFY(pay);
            dialogSum = pay->crnedtSuma->text();
            testenv::click(pay->btnPay);
        });
        w.actPay->trigger();
        QCOMPARE(dialogSum, total + QStringLiteral(" руб"));
        QCOMPARE(f.shop().scalar(QStringLiteral("SELECT done FROM Sales")).toInt(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(w.grvwSales->Summary().FooterSummaryValues.value(0).toString(),
                                  QStringLiteral("итого  ") + total.rightJustified(10), 5000);
    }

    void goodsCheckOfTheFocusedDocument()
    {
        QTemporaryDir out;
        testenv::EnvGuard pdf("RARAZADO_REPORT_PDF", out.path().toUtf8());
        MainWindowFixture f(documents({{2, true, {{1, 2.0, 30.0}, {3, 0.5, 80.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        QCOMPARE(w.brcmbxTrader->EditValue().toString(), QStringLiteral("ООО Поставщик"));
        QVERIFY(w.actTovrCheck->isEnabled()); // a paid document prints too
        w.actTovrCheck->trigger();
        const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.pdf")});
        QCOMPARE(files.size(), 1);
        const QString text = testenv::PdfLayoutText(out.filePath(files.first()));
        QVERIFY2(text.contains(QStringLiteral("Хлеб")) && text.contains(QStringLiteral("Сахар")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ООО Поставщик")));
        QVERIFY(text.contains(QStringLiteral("100,00")));
        QVERIFY(text.contains(QStringLiteral("сто рублей")));
    }

    // A code of no goods item of the list is refused: the seller reads it in a message, the cell
    // keeps it and the focus, nothing of it goes into the row, and Escape empties the cell.
    void unknownGoodsCode()
    {
        MainWindowFixture f(documents({{2, false, {}}}));
        QVERIFY(f.ok());
        TcxGridDBTableView *rows = f.window().grvwDetails;
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        MainWindowFixture::type(QStringLiteral("999"));
        {
            testenv::BoxRecorder boxes;
            MainWindowFixture::press(Qt::Key_Return);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Ошибка"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Товара с кодом '999' нет в списке товаров"));
        }
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("idmark"));
        QVERIFY(rows->IsEditing());
        QCOMPARE(qobject_cast<QLineEdit *>(rows->InplaceEditor())->text(), QStringLiteral("999"));
        TClientDataSet *ds = rows->DataSet();
        QVERIFY(ds->FieldByName(QStringLiteral("idgoods"))->IsNull());
        QVERIFY(ds->FieldByName(QStringLiteral("price"))->IsNull());
        QVERIFY(!ds->Modified());
        MainWindowFixture::press(Qt::Key_Escape);
        QVERIFY(!rows->IsEditing());
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("idmark")).toString(), QString());
        MainWindowFixture::type(QStringLiteral("1"));
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(rows->FocusedColumn()->FieldName, QStringLiteral("amount"));
        QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 1);
    }

    // Live-search settings that do not convert: the window still starts, with 500 ms and live search on.
    void storedFindSettingsThatDoNotConvert()
    {
        WriteSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("полсекунды"));
        WriteSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("да"));
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("127.0.0.1:1"));
        SetCurrentTerminalData(nullptr);
        TfrmMain window;
        WriteSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("500"));
        WriteSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("-1"));
        QCOMPARE(window.FindDelay(), 500);
        QCOMPARE(window.FindTimer()->interval(), 500);
        QVERIFY(window.LiveFind());
        window.show();
        QTRY_VERIFY(window.Started());
    }

    // The shortcuts of the seller's file reach the actions at the end of the start.
    void shortcutsFromTheFile()
    {
        const DemoShortCutFile demo;
        QVERIFY(demo.ok());
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("127.0.0.1:1"));
        SetCurrentTerminalData(nullptr);
        TfrmMain window;
        QVERIFY(window.actNewSale->shortcut().isEmpty()); // none before the start
        window.show();
        QTRY_VERIFY(window.Started());
        QCOMPARE(window.actNewSale->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(window.actPay->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(window.actFind->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(window.actPay->toolTip(), QStringLiteral("Оплата"));
    }

    // With the skin on, as the seller has it, the texts keep the fonts the window gives them: its own
    // (Tahoma 11 pt) in the grids, the ribbon's group font on the large buttons, the bar manager's on
    // the edit items.
    void fontsUnderTheSkin_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("points"); // 0 for a font sized in pixels
        QTest::addColumn<int>("pixels"); // 0 for a font sized in points
        QTest::newRow("documents' cells") << "grvwSales" << 11 << 0;
        QTest::newRow("documents' header") << "grvwSales header" << 11 << 0;
        QTest::newRow("rows' cells") << "grvwDetails" << 11 << 0;
        QTest::newRow("rows' header") << "grvwDetails header" << 11 << 0;
        QTest::newRow("found goods' cells") << "grvwFind" << 11 << 0;
        QTest::newRow("found goods' header") << "grvwFind header" << 11 << 0;
        QTest::newRow("large button") << "btnNewSale" << 0 << 13;
        QTest::newRow("pay button") << "btnPay" << 0 << 13;
        QTest::newRow("seller box") << "brcmbxPerson editor" << 0 << 11;
        QTest::newRow("name criterion") << "bredtMark editor" << 0 << 11;
        QTest::newRow("price criterion") << "bredtPrice editor" << 0 << 11;
    }
    void fontsUnderTheSkin()
    {
        QFETCH(QString, widget);
        QFETCH(int, points);
        QFETCH(int, pixels);
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        QVERIFY(RootLookAndFeel::SkinApplied());
        QWidget *shown = widgetOf(f.window(), widget);
        QVERIFY(shown);
        const QFontInfo font(shown->font());
        QCOMPARE(font.family(), QStringLiteral("Tahoma"));
        if (points)
            QCOMPARE(font.pointSize(), points);
        if (pixels)
            QCOMPARE(font.pixelSize(), pixels);
    }

    // One close request, as the window manager sends it, closes the window whatever state the goods
    // rows are in, and what the seller typed reaches the server: rows finished, a code or a weighed
    // quantity still in its cell, or the cell left for the sales list a moment before its edit was
    // done. Without the server the window closes only when the seller says it may go without them.
    void oneCloseRequestCloses_data()
    {
        QTest::addColumn<QString>("typed"); // into the new goods row; "|" is Enter
        QTest::addColumn<bool>("leaveTheRows");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("saved");     // a row of goods 2 on the server
        QTest::addColumn<QVariant>("amount"); // its quantity
        QTest::newRow("rows finished, the focus on the new row") << "2|0,5|" << false << true << true << QVariant(0.5);
        QTest::newRow("a weighed quantity still in its cell") << "2|0,5" << false << true << true << QVariant(0.5);
        QTest::newRow("a code still in its cell") << "2" << false << true << true << QVariant(0.0); // the server's default quantity
        QTest::newRow("the cell just left for the sales list") << "2|0,5" << true << true << true << QVariant(0.5);
        QTest::newRow("the server gone") << "2|0,5|" << false << false << false << QVariant();
    }
    void oneCloseRequestCloses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leaveTheRows);
        QFETCH(bool, serverUp);
        QFETCH(bool, saved);
        QFETCH(QVariant, amount);
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        TcxGridDBTableView *rows = w.grvwDetails;
        QCOMPARE(rows->FocusedRow(), 1);
        const QStringList parts = typed.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            MainWindowFixture::type(parts[i]);
            if (i + 1 < parts.size())
                MainWindowFixture::press(Qt::Key_Return);
        }
        if (leaveTheRows) {
            w.grvwSales->setFocus(Qt::MouseFocusReason);
            QCOMPARE(focused(), w.grvwSales);
            QVERIFY(rows->IsEditing()); // its edit ends a moment later
        }
        testenv::BoxRecorder boxes(QMessageBox::Yes);
        if (!serverUp)
            QVERIFY(f.shop().stop());
        QVERIFY(w.windowHandle());
        w.windowHandle()->close();
        QVERIFY(!w.isVisible());
        QCOMPARE(boxes.boxes.isEmpty(), serverUp);
        if (!serverUp) {
            QCOMPARE(boxes.boxes.last().icon, QMessageBox::Question);
            QCOMPARE(boxes.boxes.last().defaultButton, QMessageBox::No);
        }
        const QList<QVariantList> stored = f.shop().rows(QStringLiteral("SELECT amount, price FROM Journal WHERE idgoods = 2"));
        QCOMPARE(stored.size(), saved ? 1 : 0);
        if (saved) {
            QCOMPARE(stored[0][0], amount);
            QCOMPARE(stored[0][1].toDouble(), 55.5);
        }
        QCOMPARE(f.shop().scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idgoods = 1")).toInt(), 1);
    }

    // What the seller typed into the open sale's new row, and left in its cell, stays in that sale
    // when he clicks another document in the sales list (open or paid), and when he clicks back: the
    // row is there, and the close saves it to the server with that sale; the other document's rows
    // are untouched.
    void typedRowStaysWhenAnotherDocumentIsClicked_data()
    {
        QTest::addColumn<QString>("typed");  // into the new goods row; "|" is Enter
        QTest::addColumn<bool>("otherPaid");
        QTest::addColumn<bool>("clickBack");
        QTest::addColumn<double>("amount"); // of the typed row on the server
        QTest::newRow("a weighed quantity, another open sale") << "3|0,5" << false << false << 0.5;
        QTest::newRow("a weighed quantity, a paid sale") << "3|0,5" << true << false << 0.5;
        QTest::newRow("a weighed quantity, clicked back") << "3|0,5" << false << true << 0.5;
        QTest::newRow("a code, another open sale") << "3" << false << false << 0.0; // the quantity a post gives
        QTest::newRow("a code, a paid sale, clicked back") << "3" << true << true << 0.0;
    }
    void typedRowStaysWhenAnotherDocumentIsClicked()
    {
        QFETCH(QString, typed);
        QFETCH(bool, otherPaid);
        QFETCH(bool, clickBack);
        QFETCH(double, amount);
        MainWindowFixture f(documents({{2, otherPaid, {{1, 2.0, 30.0}}}, {2, false, {{2, 1.0, 55.5}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        const QList<QVariantList> ids = f.shop().rows(QStringLiteral("SELECT idsl FROM Sales ORDER BY idsl"));
        QCOMPARE(ids.size(), 2);
        TcxGridDBTableView *rows = w.grvwDetails;
        QCOMPARE(w.grvwSales->FocusedRow(), 1); // the open sale, its new row after its own
        QCOMPARE(rows->FocusedRow(), 1);
        const QStringList parts = typed.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                MainWindowFixture::press(Qt::Key_Return);
            MainWindowFixture::type(parts[i]);
        }
        QVERIFY(rows->IsEditing());

        clickRow(w.grvwSales, 0);
        QCOMPARE(w.grvwSales->FocusedRow(), 0);
        QCOMPARE(w.actPay->isEnabled(), !otherPaid);
        if (clickBack) {
            clickRow(w.grvwSales, 1);
            QCOMPARE(w.grvwSales->FocusedRow(), 1);
            QCOMPARE(rows->RecordCount(), 3); // its own row, the typed one, a new one
            QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("mark")).toString(), QStringLiteral("Сахар"));
            QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("amount")).toDouble(), amount);
        }

        QVERIFY(w.windowHandle());
        w.windowHandle()->close(); // the close saves the rows
        QVERIFY(!w.isVisible());
        const QString rowsOf = QStringLiteral("SELECT idgoods, amount, price FROM Journal WHERE idsl = ? ORDER BY idoper");
        const QList<QVariantList> sale = f.shop().rows(rowsOf, {ids[1][0]});
        QCOMPARE(sale.size(), 2);
        QCOMPARE(sale[0], (QVariantList{2, 1.0, 55.5}));
        QCOMPARE(sale[1].at(0).toInt(), 3);
        QCOMPARE(sale[1].at(1).toDouble(), amount);
        QCOMPARE(sale[1].at(2).toDouble(), 80.0);
        QCOMPARE(f.shop().rows(rowsOf, {ids[0][0]}), (QList<QVariantList>{{1, 2.0, 30.0}}));
    }

    // A quantity the row cannot take (a comma alone) left in its cell: a click on another document
    // says why, once, and the sale stays focused with the cell as typed, for the seller to mend.
    void refusedQuantityKeepsTheSale()
    {
        MainWindowFixture f(documents({{2, false, {}}, {2, false, {{2, 1.0, 55.5}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        TcxGridDBTableView *rows = w.grvwDetails;
        MainWindowFixture::type(QStringLiteral("3"));
        MainWindowFixture::press(Qt::Key_Return);
        MainWindowFixture::type(QStringLiteral(","));
        testenv::BoxRecorder boxes;
        clickRow(w.grvwSales, 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(w.grvwSales->FocusedRow(), 1);
        QVERIFY(rows->IsEditing());
        QCOMPARE(qobject_cast<QLineEdit *>(rows->InplaceEditor())->text(), QStringLiteral(","));
        QCOMPARE(MainWindowFixture::cell(rows, 1, QStringLiteral("mark")).toString(), QStringLiteral("Сахар"));
    }

    // A click into the ribbon's "От кого" box beside the goods rows, while a quantity is still in
    // its cell, ends the cell's edit with the quantity in the row, and the box keeps the click: its
    // list opens.
    void clickIntoTheRibbonAfterACell()
    {
        MainWindowFixture f(documents({{2, false, {}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        w.rbnMain->SetActiveTabIndex(1);
        QCOMPARE(w.pgcntrlMain->currentWidget(), w.tbshtSales);
        TcxGridDBTableView *rows = w.grvwDetails;
        rows->setFocus();
        MainWindowFixture::type(QStringLiteral("2"));
        MainWindowFixture::press(Qt::Key_Return);
        MainWindowFixture::type(QStringLiteral("0,5"));
        QVERIFY(rows->IsEditing());
        auto *trader = qobject_cast<QComboBox *>(w.brcmbxTrader->Editor());
        QVERIFY(trader);
        testenv::click(trader->lineEdit());
        QVERIFY(!rows->IsEditing());
        QCOMPARE(MainWindowFixture::cell(rows, 0, QStringLiteral("amount")).toDouble(), 0.5);
        QVERIFY(trader->view()->isVisible());
        QVERIFY(focused() != rows);
        trader->hidePopup();
    }

    // With the skin on, as the program runs: the focused cell of a zero (yellow) goods row shows the
    // focus colour as on any other row, so the seller sees where he is.
    void zeroRowFocusUnderTheSkin()
    {
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}, {2, 1.0, 0.0}}}}));
        QVERIFY(f.ok());
        QVERIFY(RootLookAndFeel::SkinApplied());
        TcxGridDBTableView *rows = f.window().grvwDetails;
        // The new row, then the first row, then the zero row take the focus.
        QCOMPARE(rows->FocusedRow(), 2);
        MainWindowFixture::press(Qt::Key_Up);
        MainWindowFixture::press(Qt::Key_Up);
        rows->SetFocusedColumn(rows->GetColumnByFieldName(QStringLiteral("amount")));
        QCOMPARE(rows->FocusedRow(), 0);
        QTest::qWait(20);
        const QColor focus = cellColour(rows, 0, "amount");
        MainWindowFixture::press(Qt::Key_Down);
        QCOMPARE(rows->FocusedRow(), 1);
        QTest::qWait(20);
        QCOMPARE(cellColour(rows, 1, "mark"), QColor(Qt::yellow));
        QCOMPARE(cellColour(rows, 1, "amount"), focus);
        QVERIFY(focus != QColor(Qt::yellow));
    }

    // With the skin on: a paid document's goods rows take the closed colour over the whole grid, the
    // empty area under the rows as well.
    void paidDocumentBackgroundUnderTheSkin()
    {
        MainWindowFixture f(documents({{2, true, {{1, 2.0, 30.0}}}, {2, false, {}}}));
        QVERIFY(f.ok());
        QVERIFY(RootLookAndFeel::SkinApplied());
        TfrmMain &w = f.window();
        TcxGridDBTableView *rows = w.grvwDetails;
        clickRow(w.grvwSales, 0);
        QCOMPARE(rows->RecordCount(), 1);
        QTest::qWait(20);
        QCOMPARE(cellColour(rows, 0, "mark"), kClosed);
        const QRect last = rows->visualRect(rows->Model()->index(0, 2));
        QVERIFY(last.bottom() + 30 < rows->viewport()->height());
        const QImage shown = rows->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(last.left() + 4, last.bottom() + 20), kClosed);
        QCOMPARE(shown.pixelColor(last.left() + 4, rows->viewport()->height() - 3), kClosed);
    }

    // At the smallest window the goods rows' columns cannot shrink to fit: the rows scroll sideways,
    // so that the price, the row sum and the footer's sum under it can be reached.
    void smallestWindowScrollsTheRows()
    {
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        w.resize(w.minimumSize());
        QTest::qWait(20);
        QCOMPARE(w.size(), QSize(700, 400));
        TcxGridDBTableView *rows = w.grvwDetails;
        QHeaderView *header = rows->horizontalHeader();
        const int onsum = rows->GetColumnByFieldName(QStringLiteral("onsum"))->Index();
        const int price = rows->GetColumnByFieldName(QStringLiteral("price"))->Index();
        const auto end = [header](int section) { return header->sectionViewportPosition(section) + header->sectionSize(section); };
        QVERIFY2(end(onsum) > rows->viewport()->width(), "the row sum is cut off at first");
        QScrollBar *bar = rows->horizontalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        QCOMPARE(end(onsum), rows->viewport()->width());
        QVERIFY(header->sectionViewportPosition(price) >= 0);
        QCOMPARE(rows->columnWidth(price), 80);
        QCOMPARE(rows->columnWidth(onsum), 80);
    }

    // The demo profile's shortcuts leave every grid and editor its keys: with the shortcuts taken
    // off the actions, each one is offered to every place the seller types in, and none acts on it
    // (else the shortcut would take the key from it).
    void demoShortCutsAreNoKeyOfTheGridsOrEditors()
    {
        const QList<QKeyCombination> keys = demoShortCuts();
        QVERIFY(keys.size() > 5);
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        for (QAction *action : w.actlstMain)
            action->setShortcut(QKeySequence());
        SendCommandArgs(cmdFind, {QVariant(), QStringLiteral("а"), QVariant()});
        QVERIFY(w.grvwFind->RecordCount() > 0);
        TcxGridDBTableView *rows = w.grvwDetails;
        const auto cellEditor = [rows](const char *field, const QString &typed) -> QWidget * {
            if (rows->IsEditing())
                MainWindowFixture::press(Qt::Key_Escape);
            rows->setFocus();
            rows->SetFocusedColumn(rows->GetColumnByFieldName(QLatin1String(field)));
            if (!typed.isEmpty())
                MainWindowFixture::type(typed);
            return typed.isEmpty() ? rows : rows->InplaceEditor();
        };
        const QList<std::pair<const char *, std::function<QWidget *()>>> places{
            {"the documents", [&] { return w.grvwSales; }},
            {"the rows", [&] { return cellEditor("idmark", QString()); }},
            {"a goods code", [&] { return cellEditor("idmark", QStringLiteral("1")); }},
            {"a goods name", [&] { return cellEditor("mark", QStringLiteral("Мо")); }},
            {"a quantity", [&] { return cellEditor("amount", QStringLiteral("2")); }},
            {"the search result", [&] { return w.grvwFind; }},
            {"the code to find", [&] { return w.bredtID->Editor(); }},
            {"the name to find", [&] { return w.bredtMark->Editor(); }},
            {"the price to find", [&] { return w.bredtPrice->Editor(); }},
            {"the counterparty", [&] { return w.brcmbxTrader->Editor(); }},
        };
        QStringList taken;
        for (const auto &[place, reach] : places) {
            QWidget *widget = reach();
            QVERIFY2(widget, place);
            widget->setFocus();
            for (const QKeyCombination key : keys)
                if (takesKey(widget, key))
                    taken << QLatin1String(place) + QLatin1Char(' ') + QKeySequence(key).toString();
        }
        QVERIFY2(taken.isEmpty(), qPrintable(taken.join(QStringLiteral(", "))));
    }

    // With the demo profile's shortcuts, F4 in a goods name after a search opens the goods list: it
    // neither commits the typed name nor moves the found goods into the sale.
    void demoShortCutsLeaveF4ToTheGoodsList()
    {
        const DemoShortCutFile demo;
        QVERIFY(demo.ok());
        MainWindowFixture f(documents({{2, false, {{1, 1.0, 30.0}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        QVERIFY(!w.actPay->shortcut().isEmpty()); // the file's shortcuts are in force
        SendCommandArgs(cmdFind, {QVariant(), QStringLiteral("хлеб"), QVariant()});
        QCOMPARE(w.grvwFind->RecordCount(), 1);
        QVERIFY(w.actMoveFoundToSale->isEnabled());
        w.rbnMain->SetActiveTabIndex(0);
        TcxGridDBTableView *rows = w.grvwDetails;
        const int rowCount = rows->RecordCount();
        rows->setFocus();
        rows->SetFocusedColumn(rows->GetColumnByFieldName(QStringLiteral("mark")));
        MainWindowFixture::type(QStringLiteral("Мо"));
        auto *name = qobject_cast<TcxLookupComboBox *>(rows->InplaceEditor());
        QVERIFY(name);
        MainWindowFixture::press(Qt::Key_F4);
        QVERIFY(name->DroppedDown());
        QCOMPARE(rows->InplaceEditor(), name);
        QCOMPARE(rows->RecordCount(), rowCount);
        MainWindowFixture::press(Qt::Key_Return);
        QCOMPARE(MainWindowFixture::cell(rows, rows->FocusedRow(), QStringLiteral("mark")).toString(),
                 QStringLiteral("Молоко"));
    }

    // RARAZADO_WINDOW_SHOTS=DIR (under Xvfb with QT_QPA_PLATFORM=xcb): pictures of the window as the
    // seller sees it, skin on: the sales page, the name lookup open, the search page, a zero row with
    // the focus on its quantity, the same at the smallest window, a paid document.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("RARAZADO_WINDOW_SHOTS");
        if (dir.isEmpty())
            QSKIP("RARAZADO_WINDOW_SHOTS is not set");
        QDir().mkpath(dir);
        MainWindowFixture f(documents({{2, true, {{1, 2.0, 30.0}, {3, 0.5, 80.0}}},
                                       {6, false, {{2, 1.0, 55.5}}},
                                       {2, false, {{1, 1.0, 30.0}, {2, 0.0, 55.5}}}}));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        const auto shot = [&](const char *name) {
            QTest::qWait(300);
            QVERIFY(w.grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png"))));
        };
        shot("sales");
        TcxGridDBTableView *rows = w.grvwDetails;
        rows->SetFocusedColumn(rows->GetColumnByFieldName(QStringLiteral("mark")));
        MainWindowFixture::type(QStringLiteral("Мо"));
        MainWindowFixture::press(Qt::Key_F4);
        QTest::qWait(300);
        QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        screen.save(QDir(dir).filePath(QStringLiteral("lookup.png")));
        MainWindowFixture::press(Qt::Key_Escape);
        MainWindowFixture::press(Qt::Key_Escape);
        w.rbnMain->SetActiveTabIndex(2);
        SendCommandArgs(cmdFind, {QVariant(), QStringLiteral("а"), QVariant()});
        shot("search");
        w.rbnMain->SetActiveTabIndex(0);
        // The open sale's zero row with the focus on its quantity, then the same at the smallest window.
        rows->setFocus();
        MainWindowFixture::press(Qt::Key_Up);
        rows->SetFocusedColumn(rows->GetColumnByFieldName(QStringLiteral("amount")));
        shot("zero");
        const QSize size = w.size();
        w.resize(w.minimumSize());
        shot("smallest");
        w.resize(size);
        clickRow(w.grvwSales, 0);
        shot("paid");
    }
};

RZ_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
