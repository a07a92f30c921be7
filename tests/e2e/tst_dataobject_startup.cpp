// The data object against a real dalsrv: connecting, the purge of earlier days, the default seller,
// the seller's choice, a peer that is not the shop's server, and the connection check.

#include "CommandRecorder.h"
#include "ShopDocuments.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Command.h"
#include "core/DataInterface.h"
#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"

#include <QScopeGuard>
#include <QTimer>

using testenv::ShopFixture;

// Runs the data object against a real shop server. Each test starts a ShopFixture, shapes its
// tables with seeds, inserts or drops, then opens a data object with testenv::OpenDataObject. The
// number passed to OpenDataObject picks an entry in the seller dialog, and -1 cancels it. Each
// test then checks the data object's lists, datasets and timers against the server's tables. A
// failed start must leave no data object, no message box and no quit request, with
// TerminalDataFailure carrying only the server's own words. QtTest runs the slots in the order
// they are declared, so the test that sets TApplication::Terminated is kept at the end.
class TestDataObjectStartup : public QObject
{
    Q_OBJECT

    static QString serverTime(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

private Q_SLOTS:
    // The mediator is started once before the first test and shut down after the last, so every
    // data object opened here shares it.
    void initTestCase() { MediatorStartup(); }
    void cleanupTestCase() { MediatorShutdown(); }

    void emptySellerTableGetsTheDefaultSeller()
    {
        // No seed here, so the Person table starts empty and the default seller written while
        // opening is its only row.
        ShopFixture shop;
        QVERIFY(shop.start());
        const auto data = testenv::OpenDataObject(0);
        QVERIFY(data);
        QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM Person")).toInt(), 1);
        QCOMPARE(data->GetPersonName(), QStringLiteral("Продавец1"));
        QVERIFY(data->GetPersonId() > 0);
        // The array starts with a stale row, so the comparison below proves GetPersonList replaces
        // the contents instead of appending.
        TTwoDimStrArray persons{{"stale", "row"}};
        data->GetPersonList(persons);
        QCOMPARE(persons, (TTwoDimStrArray{{QString::number(data->GetPersonId()), QStringLiteral("Продавец1")}}));
    }

    void sellerChosenInTheDialog()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        const auto data = testenv::OpenDataObject(1); // "Борис", second by name
        QVERIFY(data);
        QCOMPARE(data->GetPersonId(), 2);
        QCOMPARE(data->GetPersonName(), QStringLiteral("Борис"));
        QVERIFY(!TApplication::Terminated());
        // After a normal start with a chosen seller, the goods refresh timer is already running.
        QVERIFY(data->GoodsTimer()->isActive());
        TTwoDimStrArray buyers, traders;
        data->GetPokupList(buyers);
        data->GetTraderList(traders);
        // The buyers come in name order, not id order: id 6 comes before id 5.
        QCOMPARE(buyers, (TTwoDimStrArray{{"6", QStringLiteral("О'Нил")}, {"5", QStringLiteral("Смирнов")}}));
        QCOMPARE(traders, (TTwoDimStrArray{{"3", QStringLiteral("ООО Поставщик")}}));
        QCOMPARE(data->GetGoodsPrice(2), 55.5);
        // A null goods id gives a price of 0, just as an unknown or hidden id does.
        QCOMPARE(data->GetGoodsPrice(QVariant()), 0.0);
        QCOMPARE(data->GetGoodsPrice(4), 0.0); // hidden goods are not in the list
        QCOMPARE(data->GetFoundGoodsId(), 0);
    }

    void purgeRemovesEarlierDaysOnTheServersDay()
    {
        // The server's day is tomorrow: the documents of the workstation's today are an earlier day.
        const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
        ShopFixture shop;
        // The server is told its clock reads tomorrow, so its day and the workstation's day
        // differ.
        QVERIFY(shop.start({QStringLiteral("--now"), serverTime(tomorrow)}));
        shop.seedSmallShop();
        const QDateTime today0 = QDate::currentDate().startOfDay();
        const QDateTime tomorrow0 = tomorrow.date().startOfDay();
        const QString insertSale = QStringLiteral(
            "INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) VALUES (?, ?, 0, ?, ?, 2, 0)");
        // Sales 1 and 2 fall on days earlier than the server's day, today and three days before.
        // Sales 3 and 4 fall on the server's day.
        shop.exec(insertSale, {1, 1, today0, today0});
        shop.exec(insertSale, {2, 2, today0.addDays(-3), today0.addDays(-3)});
        shop.exec(insertSale, {3, 1, tomorrow0, tomorrow0});
        shop.exec(insertSale, {4, 2, tomorrow0, tomorrow0});
        shop.exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES "
                                 "(1, 1, 1, 30), (3, 1, 2, 30), (3, 2, 1, 55.5), (4, 3, 1, 80)"));

        const auto data = testenv::OpenDataObject(0); // "Анна", id 1
        QVERIFY(data);
        // Only the server's day survives the purge, so the purge judged by the server's date, not
        // the workstation's.
        QCOMPARE(shop.rows(QStringLiteral("SELECT idsl FROM Sales ORDER BY idsl")),
                 (QList<QVariantList>{{3}, {4}}));
        TClientDataSet *sales = data->DataSetByName(QStringLiteral("cdstSales"));
        // Sale 4 belongs to seller 2, so seller 1 sees only sale 3, and the details hold sale 3's
        // two journal rows.
        QCOMPARE(sales->RecordCount(), 1);
        QCOMPARE(sales->FieldByName(QStringLiteral("idsl"))->AsInteger(), 3);
        TClientDataSet *details = data->DataSetByName(QStringLiteral("cdstDetails"));
        QCOMPARE(details->RecordCount(), 2);
    }

    // The sales list shows the buyer's name in a text of 255 characters: a longer name is cut there,
    // and the list opens.
    void longBuyerNameIsCutInTheSalesList()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        // The repeated text is 31 characters, so ten copies make 310 characters, which is past the
        // 255-character limit of the list's text.
        const QString longName = QStringLiteral("Индивидуальный предприниматель ").repeated(10);
        shop.exec(QStringLiteral("UPDATE Rekvizit SET nik = ? WHERE idr = 5"), {longName});
        const QDateTime now = QDateTime::currentDateTime();
        shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                                 "VALUES (1, 5, ?, ?, 2, -1)"),
                  {now.date().startOfDay(), QDateTime(QDate(1899, 12, 30), now.time())});
        const auto data = testenv::OpenDataObject(0);
        QVERIFY(data);
        TClientDataSet *sales = data->DataSetByName(QStringLiteral("cdstSales"));
        QCOMPARE(sales->RecordCount(), 1);
        const QString shown = sales->FieldByName(QStringLiteral("data"))->AsString();
        QCOMPARE(shown.size(), 255);
        QVERIFY(shown.contains(QStringLiteral("Индивидуальный предприниматель Индивидуальный")));
    }

    void failingStepLeavesNoDataObject_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<bool>("defaultSellerWritten");
        // For the full case, breakage is "name", "stop" or "full"; any other value is run as SQL
        // on the server. defaultSellerWritten says whether the default seller was already stored
        // when the broken step failed.
        QTest::addColumn<QString>("cause"); // words of the server kept for the seller; none without its words
        QTest::newRow("no server name") << QStringLiteral("name") << false << QString();
        QTest::newRow("no server") << QStringLiteral("stop") << false << QString();
        QTest::newRow("server full") << QStringLiteral("full") << false << QStringLiteral("не принимает новых подключений");
        QTest::newRow("purge fails") << QStringLiteral("DROP TABLE Sales") << false << QString();
        QTest::newRow("sellers fail") << QStringLiteral("DROP TABLE Person") << false << QStringLiteral("Person");
        QTest::newRow("buyers fail") << QStringLiteral("DROP TABLE Rekvizit") << true << QStringLiteral("Rekvizit");
        QTest::newRow("units fail") << QStringLiteral("DROP TABLE Edizm") << true << QStringLiteral("Edizm");
        QTest::newRow("rows fail") << QStringLiteral("DROP TABLE Journal") << true << QStringLiteral("Journal");
    }

    void failingStepLeavesNoDataObject()
    {
        QFETCH(QString, breakage);
        QFETCH(bool, defaultSellerWritten);
        QFETCH(QString, cause);
        ShopFixture shop;
        const bool full = breakage == QLatin1String("full");
        // The client limit of 1 is set only for the full case, so the raw client below takes the
        // one place.
        QVERIFY(shop.start(full ? QStringList{QStringLiteral("--max-clients"), QStringLiteral("1")} : QStringList()));
        // The raw client connects only in the full case; in every other case it stays idle.
        testenv::RawClient other; // the one till the server takes
        if (breakage == QLatin1String("name"))
            SetServerName(QString());
        else if (breakage == QLatin1String("stop"))
            QVERIFY(shop.stop());
        else if (full)
            QVERIFY(other.connectTo(shop.server().port()) && other.hello());
        else
            shop.exec(breakage);
        testenv::BoxRecorder boxes;
        // A stale failure text is set first, so the checks below prove the failed opening cleared
        // or replaced it.
        SetTerminalDataFailure(QStringLiteral("left from an earlier start"));
        const auto forget = qScopeGuard([] { SetTerminalDataFailure(QString()); }); // for the tests after this one
        QVERIFY(!testenv::OpenDataObject(0));
        if (cause.isEmpty())
            QVERIFY2(TerminalDataFailure().isEmpty(), qPrintable(TerminalDataFailure()));
        else
            QVERIFY2(TerminalDataFailure().contains(cause), qPrintable(TerminalDataFailure()));
        // A failed opening reports nothing to the seller itself and does not ask the program to
        // quit.
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!TApplication::Terminated());
        // The Person count can only be read when Person still exists. It shows whether the seller
        // step ran before the dropped table broke the start.
        if (breakage.startsWith(QLatin1String("DROP")) && breakage != QLatin1String("DROP TABLE Person"))
            QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM Person")).toInt(), defaultSellerWritten ? 1 : 0);
    }

    void connectionCheckFollowsTheServer()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        const auto data = testenv::OpenDataObject(0);
        QVERIFY(data);
        QVERIFY(data->IsConnected());
        QVERIFY(shop.stop());
        // After the server stops, the check fails and the data object gives up its connection
        // reference.
        QVERIFY(!data->IsConnected());
        QVERIFY(!data->HoldsConnection());
        QVERIFY(!data->IsConnected()); // asks again through the same connection
        QVERIFY(shop.restart());
        QVERIFY(data->IsConnected());
        // After a restart the check succeeds again, yet the dropped reference is not taken back
        // up.
        QVERIFY(!data->HoldsConnection()); // the reference stays dropped
    }

    void goodsTimerRefreshesOrReportsTheLoss()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        const auto data = testenv::OpenDataObject(0);
        QVERIFY(data);
        // The default interval is 300000 ms, five minutes. It is cut to 50 ms so that ticks come
        // within the test's timeouts.
        QCOMPARE(data->GoodsTimer()->interval(), 300000);
        QVERIFY(data->GoodsTimer()->isActive());
        data->GoodsTimer()->setInterval(50);

        shop.exec(QStringLiteral("UPDATE Goods SET price = 33.0 WHERE idgoods = 1"));
        QTRY_COMPARE_WITH_TIMEOUT(data->GetGoodsPrice(1), 33.0, 10000);

        testenv::CommandRecorder commands;
        QVERIFY(shop.stop());
        // Every tick while the server is away reports the loss again.
        QTRY_VERIFY_WITH_TIMEOUT(commands.count(cmdConnectionLost) >= 2, 10000);
        // Every command recorded while the server is away is a connection-lost report; nothing
        // else is sent.
        QCOMPARE(commands.count(cmdConnectionLost), int(commands.codes.size()));

        QVERIFY(shop.restart());
        shop.exec(QStringLiteral("UPDATE Goods SET price = 34.0 WHERE idgoods = 1"));
        QTRY_COMPARE_WITH_TIMEOUT(data->GetGoodsPrice(1), 34.0, 10000);
        // Once the refresh works again, 200 ms is about four ticks at 50 ms, and none of them may
        // report a loss.
        const int lost = commands.count(cmdConnectionLost);
        QTest::qWait(200);
        QCOMPARE(commands.count(cmdConnectionLost), lost);
    }

    // A payment reads the list of documents again 200 ms later, once; when the server does not
    // answer then, nothing is read and nothing is reported.
    void salesRefreshAfterAPayment_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("the server answers") << true;
        QTest::newRow("the server gone") << false;
    }
    void salesRefreshAfterAPayment()
    {
        QFETCH(bool, serverUp);
        testenv::OpenShop open;
        QVERIFY(open.open([](ShopFixture &shop) { testenv::addDocument(shop, 1, 1, 2, 0, false); }));
        TMidasData *data = open.data;
        TClientDataSet *sales = open.sales;
        int reads = 0;
        const TDataSetNotifyEvent afterScroll = sales->AfterScroll;
        // The wrapper counts each read of the sales list and still calls the original handler, so
        // the dataset behaves as before.
        sales->AfterScroll = [&](TClientDataSet *set) {
            ++reads;
            afterScroll(set);
        };
        testenv::CommandRecorder commands;
        // Pay starts the sales timer that reads the list again.
        data->Pay();
        QVERIFY(data->SalesTimer()->isActive());
        // The server is stopped before the 200 ms timer can fire, so the one refresh finds nobody
        // to answer.
        if (!serverUp)
            QVERIFY(open.shop->stop());
        QTRY_VERIFY_WITH_TIMEOUT(!data->SalesTimer()->isActive(), 5000);
        QTest::qWait(400); // no second refresh follows
        QCOMPARE(reads, serverUp ? 1 : 0);
        // The paid mark shows in the list only when the refresh actually read the list.
        QCOMPARE(sales->FieldByName(QStringLiteral("done"))->AsBoolean(), serverUp);
        // Neither case sends any command, not even a connection-lost report.
        QCOMPARE(commands.codes, QList<std::uint8_t>());
    }

    // Last: the quit request it makes stays for the rest of the process.
    void cancelledSellerDialogRequestsTheQuit()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        shop.seedSmallShop();
        const QDateTime today0 = QDate::currentDate().startOfDay();
        shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                                 "VALUES (1, 0, ?, ?, 2, 0)"),
                  {today0, today0});
        QVERIFY(!TApplication::Terminated());
        // A cancelled seller dialog still returns a data object, but with no seller and with the
        // quit requested.
        const auto data = testenv::OpenDataObject(-1);
        QVERIFY(data);
        QVERIFY(TApplication::Terminated());
        QCOMPARE(data->GetPersonId(), 0);
        QCOMPARE(data->GetPersonName(), QString());
        TClientDataSet *sales = data->DataSetByName(QStringLiteral("cdstSales"));
        QVERIFY(sales->Active());
        // The sales list opens with a seller parameter of 0, not null. So it shows no rows,
        // although seller 1 has a sale today.
        QVERIFY(!sales->Params()[0].IsNull());
        QCOMPARE(sales->Params()[0].Value().toInt(), 0);
        QCOMPARE(sales->RecordCount(), 0);
    }
};

RZ_TEST_MAIN(TestDataObjectStartup)
#include "tst_dataobject_startup.moc"
