// The lookup cache: every key finds the first row of that key in the lookup set's order, whatever
// the kind of key, with Null keys and repeated keys among many rows.

#include "TestEnv.h"
#include "platform/dataset/LookupCache.h"

#include <QTest>

#include <map>

class TestLookupCache : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyFindsItsFirstRow_data()
    {
        QTest::addColumn<bool>("textKey");
        QTest::addColumn<int>("rows");
        QTest::newRow("numbers, few rows") << false << 5;
        QTest::newRow("numbers, many rows") << false << 20000;
        QTest::newRow("texts, many rows") << true << 20000;
    }

    void everyKeyFindsItsFirstRow()
    {
        QFETCH(bool, textKey);
        QFETCH(int, rows);
        RowStore store;
        store.Reset({textKey ? ftString : ftInteger, ftFloat});
        std::vector<quint32> order;
        for (int i = 0; i < rows; ++i) {
            const quint32 row = store.AddRow();
            const int key = (i * 7919) % (rows / 2 + 1); // each key about twice, in no order
            if (i % 97 != 5) // some keys Null
                store.SetValue(row, 0, textKey ? QVariant(QStringLiteral("ключ %1").arg(key)) : QVariant(key));
            store.SetValue(row, 1, double(i));
            order.push_back(row);
        }
        std::reverse(order.begin(), order.end()); // the lookup set's order is not the rows' order
        std::map<QString, quint32> first; // key text ("" for Null) -> first row in order
        for (quint32 row : order) {
            const QString key = store.IsNull(row, 0) ? QString() : store.Value(row, 0).toString();
            first.emplace(key, row);
        }
        const TLookupCache cache(store, {0}, order);
        for (const auto &[key, row] : first) {
            SearchKey search = store.RowKey(row, {0}, false);
            QCOMPARE(cache.Find(search), qint64(row));
        }
        RowStore other;
        other.Reset({textKey ? ftString : ftInteger});
        const quint32 absent = other.AddRow();
        other.SetValue(absent, 0, textKey ? QVariant(QStringLiteral("нет такого")) : QVariant(-12345));
        QCOMPARE(cache.Find(other.RowKey(absent, {0}, false)), qint64(-1));
    }
};

RZ_TEST_MAIN(TestLookupCache)
#include "tst_lookupcache.moc"
