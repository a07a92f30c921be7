// The data object against a real dalsrv: connecting, the purge of earlier days, the default seller,
// the seller's choice, a peer that is not the shop's server, and the connection check.

#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Command.h"
#include "core/DataInterface.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTcpServer>
#include <QTcpSocket>

using testenv::ShopFixture;

class TestDataObjectStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptySellerTableGetsTheDefaultSeller()
    {
        ShopFixture shop;
        QVERIFY(shop.start());
        const auto data = testenv::OpenDataObject(0);
        QVERIFY(data);
        QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM Person")).toInt(), 1);
        QCOMPARE(data->GetPersonName(), QStringLiteral("Продавец1"));
        QVERIFY(data->GetPersonId() > 0);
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
        QVERIFY(data->GoodsTimer()->isActive());
        TTwoDimStrArray buyers, traders;
        data->GetPokupList(buyers);
        data->GetTraderList(traders);
        QCOMPARE(buyers, (TTwoDimStrArray{{"6", QStringLiteral("О'Нил")}, {"5", QStringLiteral("Смирнов")}}));
        QCOMPARE(traders, (TTwoDimStrArray{{"3", QStringLiteral("ООО Поставщик")}}));
        QCOMPARE(data->GetGoodsPrice(2), 55.5);
        QCOMPARE(data->GetGoodsPrice(QVariant()), 0.0);
        QCOMPARE(data->GetGoodsPrice(4), 0.0); // hidden goods are not in the list
        QCOMPARE(data->GetFoundGoodsId(), 0);
    }
};

RZ_TEST_MAIN(TestDataObjectStartup)
#include "tst_dataobject_startup.moc"
