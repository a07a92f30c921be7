// Only goods of the list are sold: whatever a till sends (an apply of its rows, a statement), dalsrv
// refuses a row whose goods do not exist, are hidden or are none, and a row's goods changed to such,
// in Russian and keeping nothing of the request; rows of goods hidden or gone later stay as they were
// stored and take every other change.

#include "ServerProcess.h"
#include "ShopFixture.h"
#include "TestEnv.h"

using namespace protocol;
using testenv::RawClient;
using testenv::recordValues;
using testenv::ShopFixture;

namespace {

const char kNotForSale[] = "Товара нет в списке товаров: строку с ним нельзя сохранить";

constexpr int Open = 70;   // today's open sale: rows 700 (Хлеб), 701 (Молоко, hidden since), 702 (a goods deleted since)
constexpr int Bread = 1;   // listed
constexpr int Milk = 2;    // listed when its row was sold, hidden since
constexpr int Sugar = 3;   // listed
constexpr int Salt = 4;    // hidden
constexpr int Deleted = 9; // listed when its row was sold, deleted since

QCborMap execute(const QString &sql, const QVariantList &params)
{
    return executeRequest(1, QStringLiteral("provExecute"), sql, params);
}

// An apply as the workstation's saves send it: no error tolerated.
QCborMap apply(const DeltaRecord &record)
{
    return applyRequest(1, QStringLiteral("provDetails"), 0, {record});
}

QCborMap newRow(const QVariant &goods)
{
    QVariantMap values = recordValues({{"idoper", -1}, {"idsl", Open}, {"amount", 3.0}, {"price", 0.0}});
    if (goods.isValid())
        values.insert(QStringLiteral("idgoods"), goods);
    return apply({DeltaRecord::Insert, {}, values});
}

QCborMap goodsChanged(int idoper, int from, const QVariant &to)
{
    return apply({DeltaRecord::Modify, recordValues({{"idoper", idoper}, {"idsl", Open}, {"idgoods", from}}),
                  recordValues({{"idgoods", to}})});
}

}

class TestDalsrvGoods : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShopFixture> m_shop;
    std::unique_ptr<RawClient> m_client;

    // Everything a request could have changed: the rows and the stock.
    QList<QVariantList> shop()
    {
        return m_shop->rows(QStringLiteral("SELECT * FROM Journal ORDER BY idoper"))
            + m_shop->rows(QStringLiteral("SELECT idgoods, rest1, hidden FROM Goods ORDER BY idgoods"));
    }

    // The rows were sold while their goods were listed; then Молоко was hidden and goods 9 deleted.
    void seed()
    {
        m_shop->seedSmallShop();
        m_shop->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1) VALUES (9, 'Мёд', 2, 400, 0, 3)"));
        m_shop->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) VALUES"
                                    " (70, 1, 0, '2026-03-05 00:00:00.000', '1899-12-30 09:40:00.000', 2, 0)"));
        m_shop->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES"
                                    " (700, 70, 1, 2, 30), (701, 70, 2, 1, 55.5), (702, 70, 9, 0.5, 400)"));
        m_shop->exec(QStringLiteral("UPDATE Goods SET hidden = -1 WHERE idgoods = 2"));
        m_shop->exec(QStringLiteral("DELETE FROM Goods WHERE idgoods = 9"));
    }

    bool connect()
    {
        m_client = std::make_unique<RawClient>();
        return m_client->connectTo(m_shop->server().port()) && m_client->hello();
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<ShopFixture>();
        QVERIFY(m_shop->start({QStringLiteral("--now"), QStringLiteral("2026-03-05T10:10:00")}));
        seed();
        QVERIFY(connect());
    }

    void cleanup()
    {
        m_client.reset();
        m_shop.reset();
    }

    void aRowOfNoListedGoodsIsRefused_data()
    {
        QTest::addColumn<QCborMap>("request");

        QTest::newRow("apply: a row of no such goods") << newRow(99999);
        QTest::newRow("apply: a row of goods 0") << newRow(0);
        QTest::newRow("apply: a row of goods -1") << newRow(-1);
        QTest::newRow("apply: a row of a hidden goods") << newRow(Salt);
        QTest::newRow("apply: a row of goods deleted") << newRow(Deleted);
        QTest::newRow("apply: a row without goods") << newRow(QVariant());
        QTest::newRow("apply: a row's goods changed to a hidden one") << goodsChanged(700, Bread, Salt);
        QTest::newRow("apply: a row's goods changed to none") << goodsChanged(700, Bread, QVariant());
        QTest::newRow("apply: a row's goods changed to no such goods") << goodsChanged(700, Bread, 99999);
        // A row of goods hidden since keeps them, but takes no other hidden goods.
        QTest::newRow("apply: a hidden goods' row changed to another hidden one") << goodsChanged(701, Milk, Salt);

        const QString insert = QStringLiteral("insert into Journal(idsl, idgoods, amount, price) values(:idsl, :idgoods, :amount, :price)");
        QTest::newRow("a row of a hidden goods inserted") << execute(insert, {Open, Salt, 3, 10});
        QTest::newRow("a row without goods inserted") << execute(insert, {Open, QVariant(), 3, 10});
        QTest::newRow("a row's goods changed to no such goods")
            << execute(QStringLiteral("update Journal set idgoods = :idgoods where idoper = :idoper"), {99999, 700});
        // The first row's goods become Сахар, the next one's Соль: the statement keeps none of it.
        QTest::newRow("rows' goods changed, the second to a hidden one")
            << execute(QStringLiteral("update Journal set idgoods = idgoods + :step where idsl = :idsl"), {Sugar - Bread, Open});
    }

    void aRowOfNoListedGoodsIsRefused()
    {
        QFETCH(QCborMap, request);
        const QList<QVariantList> before = shop();
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_client->call(request, op);
        if (op == QLatin1String("apply")) {
            QVERIFY2(r.ok, qPrintable(r.errorMessage));
            QCOMPARE(r.errors, 1);
            QCOMPARE(r.messages, QStringList{QString::fromUtf8(kNotForSale)});
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.errorClass, QStringLiteral("ExecutionError"));
            QCOMPARE(r.errorMessage, QString::fromUtf8(kNotForSale));
        }
        QCOMPARE(shop(), before);
    }

    // Listed goods are sold; the rows of goods hidden or deleted since keep their goods and take
    // every change but a change of goods: quantity, the invoice write that moves the stock, deleting.
    void listedGoodsAndRowsStoredBeforeTakeTheirChanges_data()
    {
        QTest::addColumn<QCborMap>("request");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QList<QVariantList>>("expected");
        const QString rows = QStringLiteral("SELECT idoper, idgoods, amount FROM Journal ORDER BY idoper");

        QTest::newRow("apply: a row of a listed goods") << newRow(Sugar) << QStringLiteral("SELECT idgoods, amount FROM Journal WHERE idoper > 702")
                                                        << QList<QVariantList>{{Sugar, 3.0}};
        QTest::newRow("apply: a row's goods changed to a listed one") << goodsChanged(701, Milk, Sugar) << rows
                                                                      << QList<QVariantList>{{700, 1, 2.0}, {701, 3, 1.0}, {702, 9, 0.5}};
        QTest::newRow("apply: the quantity of a hidden goods' row")
            << apply({DeltaRecord::Modify, recordValues({{"idoper", 701}, {"idsl", Open}, {"amount", 1.0}}), recordValues({{"amount", 4.0}})})
            << rows << QList<QVariantList>{{700, 1, 2.0}, {701, 2, 4.0}, {702, 9, 0.5}};
        QTest::newRow("apply: the goods written again as they are")
            << apply({DeltaRecord::Modify, recordValues({{"idoper", 702}, {"idsl", Open}, {"idgoods", Deleted}}),
                      recordValues({{"idgoods", Deleted}, {"amount", 1.0}})})
            << rows << QList<QVariantList>{{700, 1, 2.0}, {701, 2, 1.0}, {702, 9, 1.0}};
        QTest::newRow("apply: a deleted goods' row deleted")
            << apply({DeltaRecord::Delete, recordValues({{"idoper", 702}, {"idsl", Open}}), {}})
            << rows << QList<QVariantList>{{700, 1, 2.0}, {701, 2, 1.0}};
        QTest::newRow("rows' quantities changed")
            << execute(QStringLiteral("update Journal set amount = amount + 1 where idsl = :idsl"), {Open})
            << rows << QList<QVariantList>{{700, 1, 3.0}, {701, 2, 2.0}, {702, 9, 1.5}};
        QTest::newRow("written into the invoice")
            << execute(QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.idnakl=:idnakl, "
                                      "j.frest = (g.rest1 - j.amount), g.rest1 = (g.rest1 - j.amount) where j.idsl =:idsl"),
                       {8, Open})
            << QStringLiteral("SELECT j.idoper, j.idnakl, g.rest1 FROM Journal j LEFT JOIN Goods g ON g.idgoods = j.idgoods ORDER BY j.idoper")
            << QList<QVariantList>{{700, 8, 98.0}, {701, 8, 49.0}, {702, QVariant(), QVariant()}};
    }

    void listedGoodsAndRowsStoredBeforeTakeTheirChanges()
    {
        QFETCH(QCborMap, request);
        QFETCH(QString, check);
        QFETCH(QList<QVariantList>, expected);
        const Reply r = m_client->call(request, request.value(QLatin1String("op")).toString());
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(r.errors, 0);
        QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
        QCOMPARE(m_shop->rows(check), expected);
    }

    // A database made by a build without the rule gets it when the server starts on it.
    void anOldDatabaseGetsTheRuleAtStart()
    {
        const QList<QVariantList> rules =
            m_shop->rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'Goods%'"));
        QVERIFY(!rules.isEmpty());
        QVERIFY(m_shop->stop());
        for (const QVariantList &rule : rules)
            m_shop->exec(QStringLiteral("DROP TRIGGER %1").arg(rule.value(0).toString()));
        m_shop->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount) VALUES (703, 70, 4, 1)")); // nothing stops it yet
        QVERIFY(m_shop->restart());
        QVERIFY(connect());

        const QList<QVariantList> before = shop();
        const Reply r = m_client->call(newRow(Salt), QStringLiteral("apply"));
        QCOMPARE(r.messages, QStringList{QString::fromUtf8(kNotForSale)});
        QCOMPARE(shop(), before);
        // What the old database holds stays.
        QCOMPARE(m_shop->scalar(QStringLiteral("SELECT idgoods FROM Journal WHERE idoper = 703")).toInt(), Salt);
    }
};

RZ_TEST_MAIN(TestDalsrvGoods)
#include "tst_dalsrv_goods.moc"
