// The window-side listener: its dispatch, the document lock, the pay captions, found goods and a
// closed document, the live-search relays, a lost connection and a hung server, and the restart
// after a new server name. The real window, offscreen, against a private dalsrv where one is needed.

#include "CommandRecorder.h"
#include "MainWindowFixture.h"
#include "TestEnv.h"

#include "core/Command.h"
#include "core/Mediator.h"
#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/Main.h"
#include "windows/MainGUIListener.h"
#include "windows/Pref.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

using testenv::MainWindowFixture;
using testenv::ShopFixture;

namespace {

std::function<void(ShopFixture &)> oneDocument(int kind, bool done)
{
    return [kind, done](ShopFixture &shop) {
        // Paid after its row is in, as at the counter: the rows of a paid document can no longer be written.
        shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) VALUES (1, 0, ?, ?, ?, 0)"),
                  {QDate::currentDate().startOfDay(), QDateTime(QDate(1899, 12, 30), QTime(9, 0)), kind});
        shop.exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES ((SELECT max(idsl) FROM Sales), 1, 1, 30)"));
        if (done)
            shop.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl = (SELECT max(idsl) FROM Sales)"));
    };
}

QStringList enabledActions(const TfrmMain &window)
{
    QStringList enabled;
    for (QAction *action : window.actlstMain)
        if (action->isEnabled())
            enabled << action->objectName();
    return enabled;
}

std::shared_ptr<ICommand> command(std::uint8_t code, const TVarDynArray &args = {}, bool withArgs = false)
{
    if (!withArgs) {
        auto c = NewCommand();
        c->SetCode(code);
        return c;
    }
    auto c = NewCommandVarArr();
    c->SetCode(code);
    c->SetArgs(args);
    return c;
}

} // namespace

class TestMainGUIListener : public QObject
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

    void mainFormMustBeTheMainWindow()
    {
        const auto listener = NewGUIListener();
        listener->SetMainForm(nullptr);
        QObject other;
        QVERIFY_THROWS_EXCEPTION(EInvalidCast, listener->SetMainForm(&other));
    }

    // Each code the window side handles ends with status 1; any other code leaves it at 0.
    void dispatch_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("withArgs");
        QTest::addColumn<TVarDynArray>("args");
        QTest::addColumn<int>("status");
        const TVarDynArray none;
        for (int code : std::initializer_list<int>{cmdSaleSelected, cmdNewRow, cmdDelRow, cmdPayVozvrat, cmdVozvratSelected, cmdBrakSelected, cmdPaySale,
                         cmdDocClosed, cmdDocOpen, cmdTabChanged, cmdFind, cmdClearFind, cmdFoundGoods, cmdEnterAmount})
            QTest::addRow("handled %d", code) << code << false << none << 1;
        QTest::addRow("found goods, no id") << int(cmdMoveFoundToSale) << true << TVarDynArray{QVariant(), 1.0} << 1;
        QTest::addRow("live search off") << int(cmdLiveFind) << true << TVarDynArray{false} << 1;
        QTest::addRow("delay 250") << int(cmdFindDelay) << true << TVarDynArray{250} << 1;
        QTest::addRow("delay not a number") << int(cmdFindDelay) << true << TVarDynArray{QStringLiteral("быстро")} << 2;
        QTest::addRow("live search not a Boolean") << int(cmdLiveFind) << true << TVarDynArray{QStringLiteral("да")} << 2;
        for (int code : {int(cmdNewSale), int(cmdDeleteSale), int(cmdCloseQuery), int(cmdNewVozvrat), int(cmdNewBrak), int(cmdPayBrak), int(cmdFindOrder), 18, 99})
            QTest::addRow("other %d", code) << code << false << none << 0;
        QTest::addRow("high bit ignored") << int(cmdDocOpen | 0x80) << false << none << 1;
    }

    void dispatch()
    {
        QFETCH(int, code);
        QFETCH(bool, withArgs);
        QFETCH(TVarDynArray, args);
        QFETCH(int, status);
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("127.0.0.1:1"));
        SetCurrentTerminalData(nullptr);
        TfrmMain window;
        QTRY_VERIFY(window.Started());
        const auto listener = NewGUIListener();
        listener->SetMainForm(&window);
        const auto c = command(std::uint8_t(code), args, withArgs);
        listener->Notify(c);
        QCOMPARE(int(c->GetStatus()), status);
        if (code == cmdFindDelay)
            QCOMPARE(window.FindDelay(), 500); // 250 is outside 300..2000; a text is no number
        if (code == cmdLiveFind && status == 1)
            QVERIFY(!window.LiveFind());
    }

    void documentLockAndPayCaption_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open sale") << 2 << false << "Оплата";
        QTest::newRow("open return") << 6 << false << "Сделать возврат";
        QTest::newRow("open write-off") << 7 << false << "Списать на брак";
        QTest::newRow("closed return") << 6 << true << "Сделать возврат";
    }

    void documentLockAndPayCaption()
    {
        QFETCH(int, kind);
        QFETCH(bool, done);
        QFETCH(QString, caption);
        MainWindowFixture f(oneDocument(kind, done));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        QCOMPARE(w.actPay->text(), caption);
        TcxGridDBTableView *rows = w.grvwDetails;
        for (const char *name : {"actDeleteSale", "actNewRow", "actDelRow", "actPay"})
            QCOMPARE(w.actlstMain.FindAction(QLatin1String(name))->isEnabled(), !done);
        QVERIFY(w.actTovrCheck->isEnabled());
        QCOMPARE(rows->OptionsData.Appending, !done);
        QCOMPARE(rows->OptionsData.Editing, !done);
        QCOMPARE(rows->OptionsData.Deleting, !done);
        QCOMPARE(rows->ContentStyle() != nullptr, done);
        QCOMPARE(rows->BackgroundStyle() != nullptr, done);
        if (done)
            QCOMPARE(rows->ContentStyle()->Color, QColor(0xE6, 0xF4, 0xFB));
        QCOMPARE(rows->RecordCount(), done ? 1 : 2); // an open document got its new row
    }

    // Found goods into a closed document: the sales tab comes forward, the box, nothing appended.
    void foundGoodsIntoAClosedDocument()
    {
        MainWindowFixture f(oneDocument(2, true));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        w.rbnMain->SetActiveTabIndex(2);
        QCOMPARE(w.pgcntrlMain->currentWidget(), w.tbshtFind);
        testenv::BoxRecorder boxes;
        const std::uint8_t status = [&] {
            auto c = command(cmdMoveFoundToSale, {2, 55.5}, true);
            GetMediator()->Broadcast(c);
            return c->GetStatus();
        }();
        QCOMPARE(int(status), 1);
        QCOMPARE(w.pgcntrlMain->currentWidget(), w.tbshtSales);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Нельзя добавить строку в закрытую накладную"));
        QCOMPARE(boxes.boxes.first().caption, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(w.grvwDetails->RecordCount(), 1);
    }

    // The server goes away: the next gated action reports it once, the caption says so, and only
    // the preferences and About stay; a second loss shows nothing.
    void connectionLost_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::newRow("server stopped") << false;
        QTest::newRow("server hung") << true;
    }

    void connectionLost()
    {
        QFETCH(bool, hung);
        MainWindowFixture f(oneDocument(2, false));
        QVERIFY(f.ok());
        TfrmMain &w = f.window();
        if (hung)
            f.shop().server().pause();
        else
            QVERIFY(f.shop().stop());
        testenv::BoxRecorder boxes;
        QElapsedTimer clock;
        clock.start();
        w.actNewSale->trigger();
        const qint64 took = clock.elapsed();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().caption, rsNoConnection);
        QCOMPARE(boxes.boxes.first().text, rsConnectionLost);
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
        QVERIFY2(took < 8000, qPrintable(QString::number(took))); // the connection check's own bound, with room
        QCOMPARE(w.windowTitle(), QStringLiteral("Нет связи с базой данных"));
        QCOMPARE(enabledActions(w), (QStringList{QStringLiteral("actPref"), QStringLiteral("actAbout")}));
        SendCommand(cmdNewRow);
        QCOMPARE(boxes.boxes.size(), 1);
        // About still opens and closes.
        bool aboutShown = false;
        testenv::AnswerNextDialog([&aboutShown](QDialog *dialog) {
            aboutShown = dialog->objectName() == QLatin1String("frmAbout");
            dialog->close();
        });
        w.actAbout->trigger();
        QVERIFY(aboutShown);
        if (hung)
            f.shop().server().resume();
    }

    // OK with a server name that differs (only in letter case): the restart message, a new
    // instance of the program, and the quit request; Cancel or the same name: nothing.
    void preferencesAndRestart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("restart");
        QTest::newRow("cancel") << "другой" << false << false;
        QTest::newRow("same name") << "" << true << false;
        QTest::newRow("letter case") << "UPPER" << true << true;
    }

    void preferencesAndRestart()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, restart);
        testenv::BoxRecorder boxes;
        SetServerName(QStringLiteral("upper"));
        SetCurrentTerminalData(nullptr);
        TfrmMain window;
        QTRY_VERIFY(window.Started());
        boxes.boxes.clear();
        QStringList started;
        const TProgramStarter previous = SetProgramStarter([&started](const QString &program) { started << program; });
        const auto listener = NewGUIListener();
        listener->SetMainForm(&window);
        testenv::AnswerNextDialog([typed, ok](QDialog *dialog) {
            auto *pref = qobject_cast<TfrmPref *>(dialog);
            QVERIFY(pref);
            if (!typed.isEmpty())
                pref->edtSrvrName->setText(typed);
            testenv::click(ok ? pref->btnOk : pref->btnCancel);
        });
        auto c = command(cmdPref);
        listener->Notify(c);
        SetProgramStarter(previous);
        QCOMPARE(int(c->GetStatus()), 1);
        QCOMPARE(started.size(), restart ? 1 : 0);
        QCOMPARE(boxes.boxes.size(), restart ? 1 : 0);
        if (restart) {
            QCOMPARE(started.first(), QCoreApplication::applicationFilePath());
            QCOMPARE(boxes.boxes.first().caption, QStringLiteral("Применение настроек"));
            QCOMPARE(boxes.boxes.first().text,
                     QStringLiteral("Программа будет закрыта. Настройки подключения будут применены при следующем запуске."));
            QVERIFY(TApplication::Terminated());
        }
    }

    // No server and the name "localhost" or none: the preferences open on the connection page with
    // its help; another name: the connection failure is told and the preferences stay closed.
    void startWithoutAServer_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<bool>("connectionPage");
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("no name") << "" << true;
        QTest::newRow("Localhost") << "Localhost" << false;
        QTest::newRow("another computer") << "kassa-2" << false;
    }

    void startWithoutAServer()
    {
        QFETCH(QString, serverName);
        QFETCH(bool, connectionPage);
        testenv::BoxRecorder boxes;
        SetServerName(serverName);
        SetCurrentTerminalData(nullptr);
        int page = -1;
        bool helpShown = false;
        QObject expected; // an answer not used here must not answer a later test's dialog
        testenv::AnswerNextDialog([&](QDialog *dialog) {
            if (auto *pref = qobject_cast<TfrmPref *>(dialog)) {
                page = pref->pgcntrlPref->currentIndex();
                helpShown = pref->lbConnWarn->isVisible() && pref->lbConnHelp->isVisible();
            }
            dialog->reject();
        }, &expected);
        TfrmMain window;
        window.show();
        QTRY_VERIFY(window.Started());
        QCOMPARE(enabledActions(window), (QStringList{QStringLiteral("actPref"), QStringLiteral("actAbout")}));
        if (connectionPage) {
            QCOMPARE(page, 1);
            QVERIFY(helpShown);
            QVERIFY(boxes.boxes.isEmpty());
        } else {
            QCOMPARE(page, -1);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().text, rsConnectFailed);
            QCOMPARE(boxes.boxes.first().caption, rsConnectError);
        }
    }

    // A start that failed on what the server said tells the seller the server's words too, after
    // the usual text: here the units table is gone from the shop's database.
    void startFailureShowsTheServersCause()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        shop.exec(QStringLiteral("DROP TABLE Edizm"));
        const auto forget = qScopeGuard([] { SetTerminalDataFailure(QString()); }); // for the tests after this one
        SetCurrentTerminalData(testenv::OpenDataObject(0));
        QVERIFY(!CurrentTerminalData());
        testenv::BoxRecorder boxes;
        TfrmMain window;
        window.show();
        QTRY_VERIFY(window.Started());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().caption, rsConnectError);
        const QString text = boxes.boxes.first().text;
        QVERIFY2(text.startsWith(rsConnectFailed + QStringLiteral("\n\nОтвет сервера: ")) && text.contains(QLatin1String("Edizm")),
                 qPrintable(text));
    }

    // The real start of a new instance: a second process runs.
    void startProgramRunsASecondProcess()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("probe.sh"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch \"$0.started\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        StartProgram(program);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program + QStringLiteral(".started")), 10000);
    }
};

RZ_TEST_MAIN(TestMainGUIListener)
#include "tst_mainguilistener.moc"
