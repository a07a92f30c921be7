// One set of storage rules for the statements of the front end, the server's own statements and
// the apply of a change log: each kind of value lands in the database the same way by all three.

#include "TestEnv.h"

#include "server/Apply.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/jet/Jet.h"

#include <QTemporaryDir>

// Writes one value through three paths into the same table: a compiled Jet statement, the server's
// own Statement and applyDelta. It then asks SQLite how each row was stored.
class TestStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    dalsrv::ServerClock m_clock;

private slots:
    void everyPathStoresAValueAlike_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored"); // SQLite's type and quoted value
        // 2^63 does not fit a signed 64-bit integer, so it is stored as a real.
        QTest::newRow("unsigned beyond the signed range") << QVariant(quint64(1) << 63) << "real 9.2233720368547758078e+18";
        QTest::newRow("unsigned within it") << QVariant(quint64(42)) << "integer 42";
        QTest::newRow("64-bit") << QVariant(qint64(-9000000000000)) << "integer -9000000000000";
        QTest::newRow("time of day on Jet's day zero") << QVariant(QTime(10, 30, 15, 250)) << "text '1899-12-30 10:30:15.250'";
        QTest::newRow("date at midnight") << QVariant(QDate(2026, 3, 5)) << "text '2026-03-05 00:00:00.000'";
        // Midnight does not exist on this day in Santiago (the test also runs there).
        QTest::newRow("date whose midnight is skipped") << QVariant(QDate(2022, 9, 11)) << "text '2022-09-11 00:00:00.000'";
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(9, 0, 0, 123))) << "text '2026-03-05 09:00:00.123'";
        QTest::newRow("true is -1") << QVariant(true) << "integer -1";
        QTest::newRow("false is 0") << QVariant(false) << "integer 0";
        // A char is stored as its character code, not as text.
        QTest::newRow("character code") << QVariant::fromValue(char('A')) << "integer 65";
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\xfe", 2)) << "blob X'01FE'";
        QTest::newRow("text") << QVariant(QStringLiteral("Молоко «Эконом»")) << "text 'Молоко «Эконом»'";
        QTest::newRow("float") << QVariant(2.5) << "real 2.5";
        QTest::newRow("null") << QVariant() << "null NULL";
    }

    void everyPathStoresAValueAlike()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        // Every row reopens the same file. The table is dropped and made again so that only this
        // row's three inserts are read.
        dalsrv::Database db(m_dir.filePath(QStringLiteral("storage.db")), m_clock);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS Samples; CREATE TABLE Samples(id INTEGER PRIMARY KEY, v)"));

        // First path: the front end's SQL with a named parameter, compiled for SQLite.
        jet::execute(db.handle(), *jet::compileForSqlite(QStringLiteral("insert into Samples (id, v) values (1, :v)")), {value});
        dalsrv::Statement own(db, QStringLiteral("INSERT INTO Samples(id, v) VALUES(2, ?)"));
        own.bind(1, value);
        own.run();
        // Third path: a change log with one insert that sets only v, checked for errors below.
        const dalsrv::ApplyOutcome applied = dalsrv::applyDelta(
            db, QStringLiteral("Samples"), QStringLiteral("id"),
            {{protocol::DeltaRecord::Insert, {}, {{QStringLiteral("v"), value}}}}, 0);
        QCOMPARE(applied.errors, 0);

        // typeof and quote give SQLite's storage class and literal form, so a date stored as text
        // and one stored as a number cannot pass for each other.
        dalsrv::Statement rows(db, QStringLiteral("SELECT typeof(v) || ' ' || quote(v) FROM Samples ORDER BY id"));
        QStringList got;
        while (rows.step())
            got << rows.column(0).toString();
        // All three rows, in id order, must read exactly alike.
        QCOMPARE(got, (QStringList{stored, stored, stored}));
    }
};

RZ_TEST_MAIN(TestStorage)
#include "tst_storage.moc"
