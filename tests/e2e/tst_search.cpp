// The goods search against a real dalsrv: code, name and price criteria, hidden goods, the price
// under a Russian locale, the found-goods command, clearing, ordering and a failing search.

#include "CommandRecorder.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Command.h"
#include "core/Mediator.h"
#include "data/MidasData.h"
#include "platform/Currency.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QLocale>

using testenv::ShopFixture;

namespace {

// An invalid QVariant, passed for every criterion that is not given.
const QVariant Null;

// A closed set yields an empty list rather than being read. Otherwise the set is walked from First
// to Eof, and the cursor is left at Eof.
QList<int> column(TClientDataSet *set, const char *field)
{
    QList<int> ids;
    if (!set->Active())
        return ids;
    for (set->First(); !set->Eof(); set->Next())
        ids << set->FieldByName(QLatin1String(field))->AsInteger();
    return ids;
}

}

class TestSearch : public QObject
{
    Q_OBJECT

    ShopFixture m_shop;
    // Opened once for all tests. m_find belongs to it and stays usable until m_data is reset in
    // cleanupTestCase.
    std::shared_ptr<TMidasData> m_data;
    TClientDataSet *m_find = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        MediatorStartup();
        // Set before anything opens, so the display and price checks run under a decimal comma.
        QLocale::setDefault(QLocale(QLocale::Russian)); // twelve and a half reads 12,5
        QVERIFY(m_shop.start());
        m_shop.seedSmallShop(); // 1 Хлеб 30, 2 Молоко 55.5, 3 Сахар 80, hidden 4 Соль 10
        // Goods priced near 12.5 test the price window. 125 has no price, 126's name holds a
        // percent sign, and 127 is hidden (hidden = -1).
        m_shop.exec(QStringLiteral(
            "INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1) VALUES "
            "(12, 'Гречка', 2, 12.5, 0, 7), (120, 'Рис', 2, 12.49, 0, 3), (121, 'Перец', 1, 12.51, 0, 2), "
            "(122, 'Соль йодированная', 2, 12.52, 0, 1), (125, 'Пакет', 1, NULL, 0, 40), "
            "(126, 'Мука 50%', 2, 99, 0, 4), (127, 'Скрытая гречка', 2, 12.5, -1, 9)"));
        m_data = testenv::OpenDataObject(0);
        QVERIFY(m_data);
        m_find = m_data->DataSetByName(QStringLiteral("cdstFind"));
        // The search set stays closed until the first Find.
        QVERIFY(!m_find->Active());
    }
    // Reverse order of startup: the data object is released before MediatorShutdown.
    void cleanupTestCase()
    {
        m_data.reset();
        MediatorShutdown();
    }

    // Whatever the locale or type, a number comes out with a dot and no group separator. Text and
    // null both give -1000000.
    void priceToSql_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("sql");
        QTest::newRow("twelve and a half") << QVariant(12.5) << QStringLiteral("12.5");
        QTest::newRow("integer") << QVariant(12) << QStringLiteral("12");
        QTest::newRow("no group separator") << QVariant(1234567.25) << QStringLiteral("1234567.25");
        QTest::newRow("negative") << QVariant(-0.5) << QStringLiteral("-0.5");
        // Raw currency counts ten-thousandths: 125000 gives 12.5, and -10001 gives -1.0001.
        QTest::newRow("currency") << QVariant::fromValue(Currency::FromRaw(125000)) << QStringLiteral("12.5");
        QTest::newRow("currency, negative, ten-thousandths")
            << QVariant::fromValue(Currency::FromRaw(-10001)) << QStringLiteral("-1.0001");
        QTest::newRow("currency, whole") << QVariant::fromValue(Currency::FromWhole(1234567)) << QStringLiteral("1234567");
        QTest::newRow("64-bit integer") << QVariant(qint64(9000000000)) << QStringLiteral("9000000000");
        QTest::newRow("unsigned") << QVariant(12u) << QStringLiteral("12");
        QTest::newRow("short") << QVariant::fromValue(short(7)) << QStringLiteral("7");
        QTest::newRow("float") << QVariant(12.5f) << QStringLiteral("12.5");
        // Even under the Russian locale, the text "12,5" is not read as a number.
        QTest::newRow("text") << QVariant(QStringLiteral("12,5")) << QStringLiteral("-1000000");
        QTest::newRow("null") << Null << QStringLiteral("-1000000");
    }

    void priceToSql()
    {
        QFETCH(QVariant, price);
        QFETCH(QString, sql);
        QCOMPARE(PriceToSql(price), sql);
    }

    void find_data()
    {
        // The three criteria, the ID and mark parameters the search is expected to set, and the
        // ids found in idgoods order.
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("mark");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("idPattern");
        QTest::addColumn<QString>("markPattern");
        QTest::addColumn<QList<int>>("found");
        const QVariant empty = QString();
        // "12%" matches ids that start with 12. Hidden 127 is not among them.
        QTest::newRow("code 12") << QVariant(QStringLiteral("12")) << Null << Null << QStringLiteral("12%")
                                 << QStringLiteral("%%") << QList<int>{12, 120, 121, 122, 125, 126};
        QTest::newRow("numeric code") << QVariant(12) << Null << Null << QStringLiteral("12%") << QStringLiteral("%%")
                                      << QList<int>{12, 120, 121, 122, 125, 126};
        // Hidden good 4 is also named Соль, so only 122 is left.
        QTest::newRow("name, any case") << Null << QVariant(QStringLiteral("соль")) << Null << QStringLiteral("%%")
                                        << QStringLiteral("%соль%") << QList<int>{122};
        // 12.49 and 12.51 are in the window and 12.52 is not. 125, which has no price, is found
        // too.
        QTest::newRow("price 12,5 with both ends") << Null << Null << QVariant(12.5) << QStringLiteral("%%")
                                                   << QStringLiteral("%%") << QList<int>{12, 120, 121, 125};
        QTest::newRow("price from the currency editor") << Null << Null << QVariant::fromValue(Currency::FromRaw(125000))
                                                        << QStringLiteral("%%") << QStringLiteral("%%")
                                                        << QList<int>{12, 120, 121, 125};
        // An empty code gives the ID pattern "%", unlike the "%%" of a null code.
        QTest::newRow("empty code with price") << empty << Null << QVariant(12.5) << QStringLiteral("%")
                                               << QStringLiteral("%%") << QList<int>{12, 120, 121, 125};
        QTest::newRow("code and name") << QVariant(QStringLiteral("12")) << QVariant(QStringLiteral("ис")) << Null
                                       << QStringLiteral("12%") << QStringLiteral("%ис%") << QList<int>{120};
        // The typed percent sign stays in the pattern as it is.
        QTest::newRow("percent passed as typed") << Null << QVariant(QStringLiteral("50%")) << Null
                                                 << QStringLiteral("%%") << QStringLiteral("%50%%") << QList<int>{126};
        QTest::newRow("price not a number") << Null << Null << QVariant(QStringLiteral("abc")) << QStringLiteral("%%")
                                            << QStringLiteral("%%") << QList<int>{125};
        QTest::newRow("hidden code") << QVariant(QStringLiteral("127")) << Null << Null << QStringLiteral("127%")
                                     << QStringLiteral("%%") << QList<int>{};
        QTest::newRow("hidden name") << Null << QVariant(QStringLiteral("Скрыт")) << Null << QStringLiteral("%%")
                                     << QStringLiteral("%Скрыт%") << QList<int>{};
        QTest::newRow("nothing given") << Null << Null << Null << QStringLiteral("Foo") << QStringLiteral("Foo")
                                       << QList<int>{};
        QTest::newRow("empty texts") << empty << empty << Null << QStringLiteral("Foo") << QStringLiteral("Foo")
                                     << QList<int>{};
    }

    void find()
    {
        QFETCH(QVariant, id);
        QFETCH(QVariant, mark);
        QFETCH(QVariant, price);
        QFETCH(QString, idPattern);
        QFETCH(QString, markPattern);
        QFETCH(QList<int>, found);
        // Created before Find, so it holds only the commands of this search.
        testenv::CommandRecorder commands;
        // Ordering by idgoods makes the found list comparable with the expected one.
        m_data->SetFindOrder(QStringLiteral("idgoods"));
        m_data->Find(id, mark, price);
        QVERIFY(m_find->Active());
        QCOMPARE(m_find->ParamByName(QStringLiteral("ID")).Value().toString(), idPattern);
        QCOMPARE(m_find->ParamByName(QStringLiteral("mark")).Value().toString(), markPattern);
        QCOMPARE(column(m_find, "idgoods"), found);
        // cmdFoundGoods is sent once when anything is found and never when nothing is, and no
        // other command is sent.
        QCOMPARE(commands.count(cmdFoundGoods), found.isEmpty() ? 0 : 1);
        QCOMPARE(int(commands.codes.size()), commands.count(cmdFoundGoods));
    }

    void resultFieldsOrderAndClear()
    {
        m_data->SetFindOrder(QStringLiteral("mark"));
        m_data->Find(QStringLiteral("12"), Null, Null);
        // By name, as the opening ordered the search.
        QCOMPARE(column(m_find, "idgoods"), (QList<int>{12, 126, 125, 121, 120, 122}));
        m_find->First();
        // The found id follows the current record, here the first one, 12.
        QCOMPARE(m_data->GetFoundGoodsId(), 12);
        QCOMPARE(m_find->FieldByName(QStringLiteral("edizm"))->AsString(), QStringLiteral("кг"));
        // rest shows good 12's rest1 of 7. Price shows two decimals with a comma.
        QCOMPARE(m_find->FieldByName(QStringLiteral("rest"))->DisplayText(), QStringLiteral("7"));
        QCOMPARE(m_find->FieldByName(QStringLiteral("price"))->DisplayText(), QStringLiteral("12,50"));

        // The order holds at once and for the next search.
        m_data->SetFindOrder(QStringLiteral("price"));
        // Changing the order re-sorts the open result at once. 125 has no price and comes first.
        QCOMPARE(column(m_find, "idgoods").first(), 125); // no price first
        m_data->Find(Null, Null, 12.5);
        // Ascending price with the missing price first: 125, then 12.49, 12.5, 12.51.
        QCOMPARE(column(m_find, "idgoods"), (QList<int>{125, 120, 12, 121}));

        m_data->ClearFind();
        QVERIFY(!m_find->Active());
        // Closing the result also resets the found id to 0.
        QCOMPARE(m_data->GetFoundGoodsId(), 0);
        m_data->ClearFind(); // closed already: nothing happens
        QVERIFY(!m_find->Active());
    }

    void failingSearchRaisesWithTheServersMessage()
    {
        // A first search leaves a result open, so the failing search starts from an open set.
        m_data->Find(QStringLiteral("12"), Null, Null);
        // Renaming the table makes the next search's select fail on the server.
        m_shop.exec(QStringLiteral("ALTER TABLE Goods RENAME TO GoodsAway"));
        // Created after the first search, so only commands of the failing search are recorded.
        testenv::CommandRecorder commands;
        try {
            m_data->Find(QStringLiteral("1"), Null, Null);
            QFAIL("no exception");
        } catch (const EReOpenException &e) {
            // The exception carries the server's words, which name the missing table.
            QVERIFY2(e.Message().contains(QLatin1String("Goods")), qPrintable(e.Message()));
        }
        // After the failure, the set is closed, its controls are enabled again and no command was
        // sent.
        QVERIFY(!m_find->Active());
        QVERIFY(!m_find->ControlsDisabled());
        QVERIFY(commands.codes.isEmpty());
        // Restores the table's name.
        m_shop.exec(QStringLiteral("ALTER TABLE GoodsAway RENAME TO Goods"));
    }
};

RZ_TEST_MAIN(TestSearch)
#include "tst_search.moc"
