// Change logs applied through provSales and provDetails: keys given by the server, optimistic
// modifies and deletes, one transaction per apply with max_errors.

#include "ServerProcess.h"
#include "TestEnv.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"

#include <QTemporaryDir>

using namespace protocol;
using testenv::RawClient;
using testenv::recordValues;
using testenv::ServerProcess;

// Seeds a temporary shop file through its own Database, starts a server process on it, and sends
// apply requests through RawClient, checking replies and stored rows. QTest runs the slots in
// declaration order, and later slots depend on rows earlier ones left, such as row 100 holding
// amount 4.
class TestDalsrvApply : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    dalsrv::ServerClock m_clock;
    std::unique_ptr<dalsrv::Database> m_db; // the test's own look at the file
    std::unique_ptr<ServerProcess> m_server;
    RawClient m_client;
    // Every request takes the next id, whichever client sends it.
    qint64 m_nextId = 1;

    // Builds an apply request for the named provider with the next request id. maxErrors and the
    // records are passed through unchanged.
    Reply apply(RawClient &client, const char *provider, int maxErrors, const QList<DeltaRecord> &delta)
    {
        return client.call(applyRequest(m_nextId++, QLatin1String(provider), maxErrors, delta), QStringLiteral("apply"));
    }

    // Reads only the first row, taking at most 16 columns and stopping at the first column that
    // gives an invalid QVariant. A query with no row yields an empty list.
    QVariantList row(const QString &sql)
    {
        dalsrv::Statement s(*m_db, sql);
        QVariantList result;
        if (s.step())
            for (int i = 0; i < 16 && s.column(i).isValid(); ++i)
                result << s.column(i);
        return result;
    }

    // A missing row gives an invalid value, which converts to 0.
    qint64 scalar(const QString &sql) { return row(sql).value(0).toLongLong(); }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("shop.db"));
        m_db = std::make_unique<dalsrv::Database>(m_path, m_clock);
        dalsrv::createSchema(*m_db);
        // Sale 40 and its journal rows 100 and 101 are the rows that the modify, delete and insert
        // tests refer to.
        m_db->exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, price) VALUES(7, 'Хлеб', 10.5), (8, 'Молоко', 20), "
                                  "(9, 'Сахар', 1.25), (11, 'Соль', 5), (77, 'Чай', 60)"));
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) "
                                  "VALUES(40, 1, 0, '2026-03-05 00:00:00.000', '2026-03-05 10:00:00.000', 2, 0)"));
        m_db->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES(100, 40, 7, 1, 10.5)"));
        m_db->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES(101, 40, 8, 2, 20)"));
        // The server starts only once the file is seeded, so it opens the schema and rows above.
        m_server = std::make_unique<ServerProcess>(m_path);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorOutput()));
        QVERIFY(m_client.connectTo(m_server->port()));
        QVERIFY(m_client.hello());
    }

    void insertGetsTheServersKeyAndStoresTypedValues()
    {
        const QDateTime time(QDate(2026, 3, 5), QTime(11, 22, 33, 444));
        // idsl is Null so that the server gives the key. The "data" field has no column and must
        // not make the apply fail.
        const Reply r = apply(m_client, "provSales", 0,
                              {{DeltaRecord::Insert, {},
                                recordValues({{"idsl", QVariant()}, {"idprsn", 2}, {"idpokup", 0},
                                        {"saledata", QDateTime(QDate(2026, 3, 5), QTime(0, 0))}, {"saletime", time},
                                        {"idkind", 6}, {"done", false}, {"data", QStringLiteral("calculated, not a column")}})}});
        QVERIFY(r.ok);
        QCOMPARE(r.errors, 0);
        QVERIFY(r.failed.isEmpty());
        const QVariantList stored = row(QStringLiteral("SELECT idsl, idprsn, saledata, saletime, idkind, done FROM Sales WHERE idprsn = 2"));
        QCOMPARE(stored.size(), 6);
        // The new key comes above 40, the highest existing document id.
        QVERIFY(stored.at(0).toLongLong() > 40); // upwards from the ids there are
        // keys holds one entry per record, here the single key that was given.
        QCOMPARE(r.keys, QVariantList{stored.at(0)}); // the reply names the key it gave
        QCOMPARE(stored.at(2).toString(), QStringLiteral("2026-03-05 00:00:00.000"));
        QCOMPARE(stored.at(3).toString(), QStringLiteral("2026-03-05 11:22:33.444"));
        QCOMPARE(stored.at(4).toInt(), 6);
        QCOMPARE(stored.at(5).toInt(), 0);
    }

    void temporaryNegativeIdsAreNeverStored()
    {
        // -1 and -2 are temporary ids that the server replaces with its own keys.
        const Reply r = apply(m_client, "provDetails", 0,
                              {{DeltaRecord::Insert, {}, recordValues({{"idoper", -1}, {"idsl", 40}, {"idgoods", 9}, {"amount", 3.0}, {"price", 1.25}})},
                               {DeltaRecord::Insert, {}, recordValues({{"idoper", -2}, {"idsl", 40}, {"idgoods", 9}, {"amount", 1.0}, {"price", 1.25}})}});
        QVERIFY(r.ok);
        QCOMPARE(r.errors, 0);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idoper < 0")), 0);
        // Both rows were stored under keys above 101, the highest existing journal id.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idgoods = 9 AND idoper > 101")), 2);
    }

    void modifyAndDeleteMatchTheRowAsRead()
    {
        // A Modify carries the row as the client read it, then the changed fields; the server
        // matches on the read values.
        const Reply r = apply(m_client, "provDetails", 0,
                              {{DeltaRecord::Modify, recordValues({{"idoper", 100}, {"idsl", 40}, {"idgoods", 7}, {"amount", 1.0}, {"price", 10.5}}),
                                recordValues({{"amount", 4.0}})}});
        QVERIFY(r.ok);
        QCOMPARE(r.errors, 0);
        QCOMPARE(row(QStringLiteral("SELECT amount FROM Journal WHERE idoper = 100")).value(0).toDouble(), 4.0);
    }

    void concurrentChangeIsAnErrorNotAnOverwrite()
    {
        // Both clients read row 101 with amount 2; the second client saves first.
        RawClient second;
        QVERIFY(second.connectTo(m_server->port()));
        QVERIFY(second.hello());
        const QVariantMap asRead = recordValues({{"idoper", 101}, {"idsl", 40}, {"idgoods", 8}, {"amount", 2.0}, {"price", 20.0}});
        // The second client's save changes amount from 2 to 5.
        const Reply first = apply(second, "provDetails", 0, {{DeltaRecord::Modify, asRead, recordValues({{"amount", 5.0}})}});
        QVERIFY(first.ok);
        QCOMPARE(first.errors, 0);

        // The same as-read values no longer match the stored amount of 5, so record 0 fails
        // instead of overwriting it.
        const Reply late = apply(m_client, "provDetails", 0, {{DeltaRecord::Modify, asRead, recordValues({{"amount", 7.0}})}});
        QVERIFY(late.ok);
        QCOMPARE(late.errors, 1);
        QCOMPARE(late.failed, QList<int>{0});
        QVERIFY2(late.messages.value(0).contains(QLatin1String("changed by another user")), qPrintable(late.messages.value(0)));
        QCOMPARE(row(QStringLiteral("SELECT amount FROM Journal WHERE idoper = 101")).value(0).toDouble(), 5.0);

        // A delete that matches on stale values fails the same way and keeps the row.
        const Reply lateDelete = apply(m_client, "provDetails", 0, {{DeltaRecord::Delete, asRead, {}}});
        QCOMPARE(lateDelete.errors, 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE idoper = 101")), 1);
    }

    void changedLetterCaseAndBooleansAreComparedExactly()
    {
        m_db->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, catnomer) VALUES(300, 40, 7, 'КН-Аб')"));
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, done) VALUES(600, 3, -1)"));
        // Text collates without case, yet a row read as "кн-аб" is not the row holding "КН-Аб".
        const Reply otherCase = apply(m_client, "provDetails", 0,
                                      {{DeltaRecord::Modify, recordValues({{"idoper", 300}, {"catnomer", QStringLiteral("кн-аб")}}),
                                        recordValues({{"amount", 1.0}})}});
        // Matching is exact, so the lowercase value read does not find row 300.
        QCOMPARE(otherCase.errors, 1);
        // The row holds done = true (-1); a client that read false has stale data. (A paid document
        // can no longer be changed, only deleted.)
        const Reply stale = apply(m_client, "provSales", 0, {{DeltaRecord::Delete, recordValues({{"idsl", 600}, {"done", false}}), {}}});
        QCOMPARE(stale.errors, 1);
        QVERIFY2(stale.messages.value(0).contains(QLatin1String("changed by another user")), qPrintable(stale.messages.value(0)));
        // Reading true, which matches the stored -1, lets the delete through.
        const Reply fresh = apply(m_client, "provSales", 0, {{DeltaRecord::Delete, recordValues({{"idsl", 600}, {"done", true}}), {}}});
        QCOMPARE(fresh.errors, 0);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = 600")), 0);
    }

    void tooManyErrorsRollBackEverything()
    {
        const qint64 before = scalar(QStringLiteral("SELECT count(*) FROM Journal"));
        // Only the delete fails: row 9999 does not exist. Row 100 holds amount 4 from the earlier
        // modify slot.
        const QList<DeltaRecord> delta{
            {DeltaRecord::Insert, {}, recordValues({{"idoper", -5}, {"idsl", 40}, {"idgoods", 11}, {"amount", 1.0}})},
            {DeltaRecord::Delete, recordValues({{"idoper", 9999}}), {}}, // gone long ago
            {DeltaRecord::Modify, recordValues({{"idoper", 100}, {"amount", 4.0}}), recordValues({{"amount", 6.0}})},
        };
        const Reply rolledBack = apply(m_client, "provDetails", 0, delta);
        QVERIFY(rolledBack.ok);
        QCOMPARE(rolledBack.errors, 1);
        // With maxErrors 0 the single error rolls back the whole apply, so all three records are
        // listed as failed even though errors counts only 1.
        QCOMPARE(rolledBack.failed, (QList<int>{0, 1, 2}));
        QVERIFY(rolledBack.keys.isEmpty()); // nothing was inserted
        QVERIFY(rolledBack.messages.value(0).contains(QLatin1String("9999")));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Journal")), before);
        QCOMPARE(row(QStringLiteral("SELECT amount FROM Journal WHERE idoper = 100")).value(0).toDouble(), 4.0);

        // With one error allowed the good records are kept and the bad one is named.
        const Reply partial = apply(m_client, "provDetails", 1, delta);
        QCOMPARE(partial.errors, 1);
        QCOMPARE(partial.failed, QList<int>{1});
        const qint64 kept = scalar(QStringLiteral("SELECT max(idoper) FROM Journal WHERE idgoods = 11"));
        QCOMPARE(partial.keys, (QVariantList{kept, QVariant(), QVariant()})); // one per record, the insert's only
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Journal")), before + 1);
        QCOMPARE(row(QStringLiteral("SELECT amount FROM Journal WHERE idoper = 100")).value(0).toDouble(), 6.0);
    }

    // With no limit on errors, an apply of many failing records keeps the good ones and is answered
    // as kept: every error counted and every failed record named, the messages of the first listed.
    void manyErrorsAreCountedAndTheGoodRecordsKept()
    {
        // Three times as many errors as the reply lists messages for.
        constexpr int Failing = MaxApplyMessages * 3;
        QList<DeltaRecord> delta;
        for (int i = 0; i < Failing; ++i) // rows gone long ago
            delta << DeltaRecord{DeltaRecord::Delete, recordValues({{"idoper", 500000 + i}}), {}};
        // The insert at index 7 shifts the deletes from there on by one, so there are Failing + 1
        // records and the last failed index is Failing.
        delta.insert(7, {DeltaRecord::Insert, {}, recordValues({{"idoper", -9}, {"idsl", 40}, {"idgoods", 77}, {"amount", 1.0}})});
        // -1 sets no limit on errors, so the good insert is kept despite every failure.
        const Reply r = apply(m_client, "provDetails", -1, delta);
        QVERIFY(r.ok);
        QCOMPARE(r.errors, Failing);
        // Messages are capped at MaxApplyMessages and start with the first failing record, id
        // 500000.
        QCOMPARE(r.messages.size(), MaxApplyMessages);
        QVERIFY2(r.messages.first().contains(QLatin1String("500000")), qPrintable(r.messages.first()));
        QCOMPARE(r.failed.size(), Failing);
        QVERIFY(!r.failed.contains(7));
        QCOMPARE(r.failed.last(), Failing);
        QCOMPARE(r.keys.value(7), QVariant(scalar(QStringLiteral("SELECT idoper FROM Journal WHERE idgoods = 77"))));
    }

    void recordWithoutKeyIsAnError()
    {
        // A delete without idsl cannot pick a row and must fail, naming the missing key.
        const Reply r = apply(m_client, "provSales", 0, {{DeltaRecord::Delete, recordValues({{"idprsn", 1}}), {}}});
        QCOMPARE(r.errors, 1);
        QVERIFY(r.messages.value(0).contains(QLatin1String("idsl")));
        // Sale 40 is still the only document of seller 1.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Sales WHERE idprsn = 1")), 1);
    }
};

RZ_TEST_MAIN(TestDalsrvApply)
#include "tst_dalsrv_apply.moc"
