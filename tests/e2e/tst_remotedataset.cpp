// Client data sets over a real dalsrv through the socket connection: the refresh that finds the
// current record again by the provider's key, and one order of texts on both sides.

#include "ShopFixture.h"
#include "TestEnv.h"
#include "TextOrderCases.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/remote/SocketConnection.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"

#include <QRandomGenerator>

#include <algorithm>

using testenv::ShopFixture;

namespace {

// Walks the set from First to Eof and collects the field's text of each record, so the list
// follows whatever index the set uses at the moment. The cursor is left at Eof.
QStringList texts(TClientDataSet &set, const QString &field)
{
    QStringList result;
    for (set.First(); !set.Eof(); set.Next())
        result << set.FieldByName(field)->AsString();
    return result;
}

}

class TestRemoteDataSet : public QObject
{
    Q_OBJECT

    ShopFixture m_shop;
    // Created in initTestCase and handed to every set that openSet opens, so all sets of a test
    // share one connection to the fixture's server.
    std::shared_ptr<TSocketConnection> m_connection;

    // The remote server, provider and command text are set before Open, so the open already
    // carries them. Values go into Params() by position: the i-th value goes to the i-th
    // parameter, and all are set before Open so they travel with it.
    std::unique_ptr<TClientDataSet> openSet(const QString &provider, const QString &sql, const QVariantList &params = {})
    {
        auto set = std::make_unique<TClientDataSet>();
        set->SetRemoteServer(m_connection);
        set->SetProviderName(provider);
        set->SetCommandText(sql);
        for (int i = 0; i < params.size(); ++i)
            set->Params()[i].SetValue(params.at(i));
        set->Open();
        return set;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_shop.start());
        m_connection = std::make_shared<TSocketConnection>();
        m_connection->SetHost(QStringLiteral("127.0.0.1:%1").arg(m_shop.server().port()));
    }

    // Empties the four tables before each test. Journal, whose rows name idsl and idgoods, goes
    // before Sales and Goods.
    void init()
    {
        for (const char *table : {"Journal", "Sales", "Person", "Goods"})
            m_shop.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // Rows before the current one go away and its own values change on the server meanwhile; the
    // refresh still lands on it, found by its key.
    void refreshFindsTheRecordByItsKey_data()
    {
        // Columns: the provider and its select, the key field, statements that seed the tables,
        // statements run on the server while the set is open, and the field whose new value is
        // expected after the refresh.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QVariant>("value");
        // Seeds four sales, 10 to 40, and the test stands on 30, the third. After 10 is deleted
        // and 30 changes, 30 is the second of three and has idpokup 7.
        QTest::newRow("documents")
            << "provSales" << "select idsl, idpokup, idkind, done from Sales" << "idsl"
            << QStringList{"INSERT INTO Sales(idsl, idprsn, idpokup, idkind, done) VALUES"
                           " (10, 1, 0, 2, 0), (20, 1, 0, 2, 0), (30, 1, 0, 2, 0), (40, 1, 0, 2, 0)"}
            << QStringList{"DELETE FROM Sales WHERE idsl = 10", "UPDATE Sales SET idpokup = 7, done = -1 WHERE idsl = 30"}
            << "idpokup" << QVariant(7);
        // The same shape over a join. Amount is expected back as a double, 5.0, where the Sales
        // case expects an integer.
        QTest::newRow("rows of the documents")
            << "provDetails"
            << "select j.idoper, j.idsl, j.idgoods, j.amount, j.price from Journal as j inner join Sales as s on s.idsl = j.idsl"
            << "idoper"
            << QStringList{"INSERT INTO Sales(idsl, idprsn, idkind, done) VALUES (1, 1, 2, 0)",
                           "INSERT INTO Goods(idgoods, mark, price) VALUES (1, 'Хлеб', 30), (2, 'Молоко', 55.5), (3, 'Сахар', 80)",
                           "INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES"
                           " (10, 1, 1, 1, 30), (20, 1, 2, 1, 55.5), (30, 1, 3, 2, 80), (40, 1, 1, 3, 30)"}
            << QStringList{"DELETE FROM Journal WHERE idoper = 10", "UPDATE Journal SET amount = 5 WHERE idoper = 30"}
            << "amount" << QVariant(5.0);
    }

    void refreshFindsTheRecordByItsKey()
    {
        QFETCH(QString, provider);
        QFETCH(QString, sql);
        QFETCH(QString, key);
        QFETCH(QStringList, seed);
        QFETCH(QStringList, changes);
        QFETCH(QString, changed);
        QFETCH(QVariant, value);
        testenv::RunCase([&] {
            for (const QString &statement : seed)
                m_shop.exec(statement);
            const auto set = openSet(provider, sql);
            // Ordering by the key makes record numbers follow the keys 10, 20, 30, 40, so the
            // RecNo checks below are fixed.
            set->SetIndexFieldNames(key);
            // Only the key field may be marked as part of the key. This flag comes from the
            // provider's field list.
            for (const TField *field : set->Fields())
                QCOMPARE(field->InKey(), field->FieldName() == key);
            // With keys 10, 20, 30, 40, key 30 is record 3.
            QVERIFY(set->Locate(key, 30));
            QCOMPARE(set->RecNo(), 3);

            // The changes go straight to the server's database while the set still holds the old
            // rows.
            for (const QString &statement : changes)
                m_shop.exec(statement);
            // Had the refresh kept the position, record 3 would now be 40. Found by key, it is 30,
            // which is now second of the three rows left.
            set->Refresh();
            QCOMPARE(set->FieldByName(key)->AsInteger(), 30);
            // QVariant comparison, so the expected value's type matters as much as its number.
            QCOMPARE(set->FieldByName(changed)->Value(), value);
            QCOMPARE(set->RecNo(), 2);
            QCOMPARE(set->RecordCount(), 3);
        });
    }

    // An apply that tolerates errors keeps its good records and names every failed one, also when
    // there are more errors than the reply lists messages for: the count is the count of all, the
    // failed changes stay logged, the kept ones leave the log.
    void manyFailedRecordsAreCountedAndStayLogged()
    {
        testenv::RunCase([&] {
            // More failures than the reply lists messages for, so the count cannot come from the
            // messages.
            constexpr int Gone = protocol::MaxApplyMessages + 50;
            // One sale numbered 1, so the inner join of provDetails sees every journal row.
            m_shop.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idkind, done) VALUES (1, 1, 2, 0)"));
            // A recursive count from 1 to Gone + 2 creates goods 1 to Gone + 2 and one journal row
            // per good, all in sale 1. The bound is passed as the ? parameter.
            for (const char *table : {"Goods(idgoods, mark, price) SELECT i, 'Товар ' || i, 10",
                                      "Journal(idoper, idsl, idgoods, amount, price) SELECT i, 1, i, 1, 10"})
                m_shop.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                           "INSERT INTO %1 FROM n").arg(QString::fromUtf8(table)),
                            {Gone + 2});
            const auto rows = openSet(QStringLiteral("provDetails"),
                                      QStringLiteral("select j.idoper, j.idsl, j.idgoods, j.amount, j.price from Journal as j "
                                                     "inner join Sales as s on s.idsl = j.idsl"));
            // Sorting by idoper lets the loop edit the rows in key order.
            rows->SetIndexFieldNames(QStringLiteral("idoper"));
            // The first Gone rows disappear on the server after the set has loaded them. The set
            // still shows them, so their edits are bound to fail.
            m_shop.exec(QStringLiteral("DELETE FROM Journal WHERE idoper <= ?"), {Gone}); // another till's doing
            // Every one of the Gone + 2 rows gets a logged change of amount to 4.
            for (rows->First(); !rows->Eof(); rows->Next()) {
                rows->Edit();
                rows->FieldByName(QStringLiteral("amount"))->SetValue(4.0);
                rows->Post();
            }
            // -1 lets the apply go on past any number of errors. It returns the number of failed
            // records, Gone, while rows Gone + 1 and Gone + 2 are written.
            QCOMPARE(rows->ApplyUpdates(-1), Gone);
            // The failed changes stay in the log and the two applied ones leave it.
            QCOMPARE(rows->ChangeCount(), Gone);
            // Only the two surviving rows now hold amount 4, and they are the only rows left.
            QCOMPARE(m_shop.scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE amount = 4")).toInt(), 2);
            QCOMPARE(m_shop.scalar(QStringLiteral("SELECT count(*) FROM Journal")).toInt(), 2);
        });
    }

    // A result larger than a frame may be arrives whole and in order: every row with its values,
    // loaded part by part as the server reads them.
    void aResultPastTheFrameLimitArrivesWhole()
    {
        testenv::RunCase([&] {
            // 640 goods give 640 × 640 = 409600 rows in the cross join.
            constexpr int Goods = 640;
            {
                // The catalogue is written through a server-side Database on the fixture's file.
                // The block ends its life before the fixture reads the goods back.
                dalsrv::ServerClock clock;
                dalsrv::Database db(m_shop.databasePath(), clock);
                db.exec(QStringLiteral("DELETE FROM Goods"));
                dalsrv::generateCatalogue(db, Goods);
            }
            // Maps each good's id to its mark. A size of 640 shows the generated ids are distinct.
            QHash<qint64, QString> marks;
            for (const QVariantList &row : m_shop.rows(QStringLiteral("SELECT idgoods, mark FROM Goods")))
                marks.insert(row.at(0).toLongLong(), row.at(1).toString());
            QCOMPARE(marks.size(), Goods);
            // Ordered by outer then inner id. The loop below expects m to be outer mark, inner
            // mark, outer mark, inner mark joined.
            const auto set = openSet(QStringLiteral("provSelect"),
                                     QStringLiteral("select g1.idgoods as a, g2.idgoods as b, g1.mark & g2.mark & g1.mark & g2.mark as m "
                                                    "from Goods as g1, Goods as g2 order by g1.idgoods, g2.idgoods"));
            QCOMPARE(set->RecordCount(), Goods * Goods);
            // Sorted ids turn a row number into its pair. For example, row 641 is ids[1] with
            // ids[1], and row 639 is ids[0] with ids[639].
            QList<qint64> ids = marks.keys();
            std::sort(ids.begin(), ids.end());
            const TField *a = set->FieldByName(QStringLiteral("a"));
            const TField *b = set->FieldByName(QStringLiteral("b"));
            const TField *m = set->FieldByName(QStringLiteral("m"));
            qint64 textBytes = 0;
            int row = 0;
            for (set->First(); !set->Eof(); set->Next(), ++row) {
                const qint64 outer = ids.at(row / Goods), inner = ids.at(row % Goods);
                const QString text = marks.value(outer) + marks.value(inner) + marks.value(outer) + marks.value(inner);
                // One check per row would mean 409600 comparisons. Instead, the first mismatch
                // fails with the row number and the values read.
                if (a->AsInteger() != outer || b->AsInteger() != inner || m->AsString() != text)
                    QFAIL(qPrintable(QStringLiteral("row %1: %2, %3, \"%4\"").arg(row).arg(a->AsString(), b->AsString(), m->AsString())));
                // Adds the UTF-8 size of each expected text, to show afterwards that the texts
                // alone exceed MaxFrameSize.
                textBytes += text.toUtf8().size();
            }
            QCOMPARE(row, Goods * Goods);
            // The texts alone would not fit into one frame.
            QVERIFY2(textBytes > qint64(protocol::MaxFrameSize), qPrintable(QString::number(textBytes)));
        });
    }

    // The server's order by, the workstation's indexes and both sides' equality of texts agree.
    void textOrderIsTheSameOnBothSides()
    {
        testenv::RunCase([&] {
            const QStringList expected = testenv::textsInOrder();
            QStringList shuffled = expected;
            // A fixed seed of 5 makes the insertion order the same on every run.
            std::shuffle(shuffled.begin(), shuffled.end(), QRandomGenerator(5));
            for (const QString &name : shuffled)
                m_shop.exec(QStringLiteral("INSERT INTO Person(name) VALUES(?)"), {name});

            const auto byServer = openSet(QStringLiteral("provPerson"), QStringLiteral("select idprsn, name from Person order by name"));
            QCOMPARE(texts(*byServer, QStringLiteral("name")), expected);

            // Without order by, the rows are expected back in insertion order, that is, shuffled.
            const auto byClient = openSet(QStringLiteral("provPerson"), QStringLiteral("select idprsn, name from Person"));
            QCOMPARE(texts(*byClient, QStringLiteral("name")), shuffled);
            // The client's index on name must give the server's order.
            byClient->SetIndexFieldNames(QStringLiteral("name"));
            QCOMPARE(texts(*byClient, QStringLiteral("name")), expected);
            // A case-insensitive index must give the same order as well.
            byClient->AddIndex(QStringLiteral("ixName"), QStringLiteral("name"), ixCaseInsensitive);
            byClient->SetIndexName(QStringLiteral("ixName"));
            QCOMPARE(texts(*byClient, QStringLiteral("name")), expected);

            // Equal without regard to case, yet ё is not е: on the server and in a Locate alike.
            for (const QString &wanted : {QStringLiteral("ЁЛКА"), QStringLiteral("ЕЛКА"), QStringLiteral("ґАНОК")}) {
                // The single value binds to :name through openSet's positional parameters.
                const auto equal = openSet(QStringLiteral("provPerson"), QStringLiteral("select name from Person where name = :name"), {wanted});
                QCOMPARE(equal->RecordCount(), 1);
                QVERIFY(byClient->Locate(QStringLiteral("name"), wanted, loCaseInsensitive));
                QCOMPARE(byClient->FieldByName(QStringLiteral("name"))->AsString(),
                         equal->FieldByName(QStringLiteral("name"))->AsString());
                // Upper-casing both sides shows the found text differs from the wanted one only in
                // case, not in ё against е.
                QCOMPARE(byClient->FieldByName(QStringLiteral("name"))->AsString().toUpper(), wanted.toUpper());
            }
        });
    }
};

RZ_TEST_MAIN(TestRemoteDataSet)
#include "tst_remotedataset.moc"
