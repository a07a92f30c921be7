// The workstation's statements run through the Jet front end on SQLite with Jet's results.

#include "JetFixture.h"
#include "TestEnv.h"

#include <QTest>

using namespace jetfixture;

namespace {

const QString searchStatement = QStringLiteral(
    "select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest from Goods where (not hidden) "
    "and ([idgoods] & \"\" Like :ID) and (mark Like :mark) and (((price >=(%1 - 0.01)) and "
    "(price<=(%2 + 0.01))) or IsNull(price))");

// %1 names the result column and %2 the document kind. Only paid documents of the server's day
// without a buyer (idpokup = 0) are summed, for the seller bound to :idprsn.
const QString sumStatement = QStringLiteral(
    "select Sum(j.price * j.amount) as %1 from Sales s inner join Journal j on s.idsl = j.idsl where "
    "(s.saledata=Date()) and (s.idpokup = 0) and s.done and (s.idkind = %2) and (s.idprsn =:idprsn)");

// %1 is the sign of the stock move: "-" for a sale, "+" for a return. The same expression feeds
// both j.frest and g.rest1, so each journal row records the stock left after its own move.
const QString journalStatement = QStringLiteral(
    "update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, j.idnakl=:idnakl, "
    "j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 %1 j.amount), "
    "g.rest1 = (g.rest1 %1 j.amount) where j.idsl =:idsl");

// The four parameters bind in order: otkogo, komu, idk, idprsn. So {1, 0, 2, 1} means from 1, to
// 0, kind 2, seller 1.
const QString findNakladStatement = QStringLiteral(
    "select idnakl from Naklad where (data=Date()) and (idow = 1) and (otkogo =:otkogo) and (komu =:komu) "
    "and (idk =:idk) and done and (idprsn =:idprsn)");

// Sorts the "; "-joined rows, so two renderings of an unordered result compare equal. This assumes
// no row's text contains "; " itself.
QString sorted(const QString &rendered)
{
    QStringList list = rendered.split(QStringLiteral("; "));
    list.sort();
    return list.join(QStringLiteral("; "));
}

// These are the columns shared by clientQueries_data and otherForms_data. checkQuery fetches them
// by these exact names, so a rename must be made in both places.
void addQueryColumns()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QString>("expectedColumns");
    QTest::addColumn<QString>("expectedRows");
}

// Runs the row's statement on the sample shop and compares columns and rows; the rows of a
// statement without an order are compared as sets.
void checkQuery()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(bool, ordered);
    QFETCH(QString, expectedColumns);
    QFETCH(QString, expectedRows);
    Database db = open();
    const jet::Result result = run(db.get(), sql, params);
    QCOMPARE(columns(result), expectedColumns);
    // Both sides are sorted only for unordered rows; an ordered row is compared exactly as
    // rendered.
    QCOMPARE(ordered ? rows(result) : sorted(rows(result)), ordered ? expectedRows : sorted(expectedRows));
}

// Counts through a plain SQLite statement run by scalar(), not through the Jet statement under
// test.
int count(sqlite3 *db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

}

// Runs Jet statements against a sample shop through run(), then checks results or stored rows. It
// covers the workstation's queries, other syntax forms, document changes, joined stock updates,
// Jet values such as -1 for True, case-insensitive Like, equality and order, and the rejection of
// statements outside the accepted subset.
class TestJetSqlite : public QObject
{
    Q_OBJECT

private slots:
    void clientQueries_data()
    {
        addQueryColumns();

        // Unordered, so the five seller ids are compared as a set.
        QTest::newRow("seller table test") << "select idprsn from Person" << QVariantList() << false
                                           << "idprsn:Integer" << "1; 2; 3; 4; 5";
        // Ordered by the name as stored (the leading blanks first), Jet's case-insensitive order.
        QTest::newRow("sellers") << "select idprsn, Trim(name) as name from Person order by name" << QVariantList()
                                 << true << "idprsn:Integer, name:String:50"
                                 << "1|Сидоров; 2|анна; 3|Борис; 4|ёжиков; 5|Елена";
        // The special = 1 rows are the traders. "Zeta" comes first because Latin sorts before
        // Cyrillic, and lowercase "ао" sorts before "ООО" because case is ignored.
        QTest::newRow("traders") << "select idr, Trim(name) as name from Rekvizit where (special = 1) order by name"
                                 << QVariantList() << true << "idr:Integer, name:String:100"
                                 << "3|Zeta; 2|ао Берёзка; 1|ООО Ромашка";
        // Ё sorts as Е, so "Ёлкин" falls between "агеев" and "Иванов".
        QTest::newRow("buyers") << "select idr, nik from Rekvizit where (special = 3) order by nik" << QVariantList()
                                << true << "idr:Integer, nik:String:40" << "8|агеев; 7|Ёлкин; 5|Иванов; 6|петров";
        // Hidden goods (-1) and goods whose hidden is Null are both left out.
        QTest::newRow("goods")
            << "select idgoods, mark, ided, price, [idgoods] & \"\" as ID from Goods where not hidden order by idgoods"
            << QVariantList() << true << "idgoods:Integer, mark:String:100, ided:Integer, price:Float, ID:String"
            << "1|Молоко 3,2%|3|45.5|1; 2|молоток|1|250|2; 12|Гвозди|2|NULL|12; 120|Краска белая|3|12.5|120; "
               "125|Ёлочная игрушка|1|12.51|125";
        // This join has no hidden filter, so goods 121 and 130 appear here although the "goods"
        // row leaves them out.
        QTest::newRow("units") << "select e.ed, g.idgoods from Edizm e inner join Goods g on e.ided = g.ided"
                               << QVariantList() << false << "ed:String:10, idgoods:Integer"
                               << "л|1; шт|2; кг|12; л|120; л|121; шт|125; шт|130";
        // Date() is the fixture's server day. Document 7 shows that a Null done comes back as
        // NULL, not false.
        QTest::newRow("today's documents of a seller")
            << "select idsl, idprsn, idpokup, saledata, saletime, idkind, done from Sales where (saledata=Date()) "
               "and (idprsn=:idprsn)"
            << QVariantList{1} << false
            << "idsl:Integer, idprsn:Integer, idpokup:Integer, saledata:DateTime, saletime:DateTime, "
               "idkind:Integer, done:Boolean"
            << "1|1|0|2026-03-14 00:00:00.000|2026-03-14 09:00:00.000|2|true; "
               "2|1|0|2026-03-14 00:00:00.000|2026-03-14 09:10:00.000|6|true; "
               "3|1|0|2026-03-14 00:00:00.000|2026-03-14 09:20:00.000|2|false; "
               "4|1|5|2026-03-14 00:00:00.000|2026-03-14 09:30:00.000|2|true; "
               "7|1|0|2026-03-14 00:00:00.000|2026-03-14 09:50:00.000|7|NULL";
        // Nine journal rows, each with a matching sale, so the inner join drops none.
        QTest::newRow("document rows")
            << "select j.idoper, j.idsl, j.idgoods, j.idnakl, j.amount, j.price from Journal as j inner join Sales "
               "as s on s.idsl = j.idsl"
            << QVariantList() << false
            << "idoper:Integer, idsl:Integer, idgoods:Integer, idnakl:Integer, amount:Float, price:Float"
            << "1|1|1|0|2|10; 2|1|2|0|1|5.5; 3|2|1|0|1|10; 4|3|1|0|3|10; 5|3|2|0|1|250; 6|3|1|0|2|10; "
               "7|4|1|0|1|100; 8|5|1|0|1|7; 9|6|1|0|1|1000";
        // Kind 6 matches only document 2, whose single row gives 1 × 10 = 10. With kind 2 in the
        // next row, only document 1 counts: 2 × 10 + 1 × 5.5 = 25.5.
        QTest::newRow("cash returns of the day") << sumStatement.arg("vozvrtsum").arg(6) << QVariantList{1} << true
                                                 << "vozvrtsum:Float" << "10";
        // Unpaid, with a buyer, another seller's and yesterday's sales do not count.
        QTest::newRow("cash sales of the day") << sumStatement.arg("totsum").arg(2) << QVariantList{1} << true
                                               << "totsum:Float" << "25.5";
        // Seller 9 has no sales, so Sum sees no rows and returns Null rather than 0.
        QTest::newRow("sum over no row is Null") << sumStatement.arg("totsum").arg(2) << QVariantList{9} << true
                                                 << "totsum:Float" << "NULL";
        QTest::newRow("cash invoice of the day") << findNakladStatement << QVariantList{1, 0, 2, 1} << true
                                                 << "idnakl:Integer" << "1";
        // Same key as above but komu = 5 (a buyer), which finds invoice 3.
        QTest::newRow("invoice of a buyer") << findNakladStatement << QVariantList{1, 5, 2, 1} << true
                                            << "idnakl:Integer" << "3";
        // With seller 2 no finished invoice matches. The empty expected string stands for zero
        // rows.
        QTest::newRow("an open invoice is not found") << findNakladStatement << QVariantList{1, 0, 2, 2} << true
                                                      << "idnakl:Integer" << "";
        // The milliseconds of the fixture's clock survive the round trip.
        QTest::newRow("server time") << "select servertime from SrvrTime" << QVariantList() << true
                                     << "servertime:DateTime" << "2026-03-14 10:20:30.456";

        // rest is the alias of rest1 in searchStatement.
        const QString searchColumns =
            QStringLiteral("idgoods:Integer, ID:String, mark:String:100, ided:Integer, price:Float, rest:Float");
        // The code pattern "12%" is matched against the code turned into text, so it picks 12, 120
        // and 125. The mark pattern "%%" accepts any name.
        QTest::newRow("search by code") << searchStatement.arg("0", "10000000") << QVariantList{"12%", "%%"} << false
                                        << searchColumns
                                        << "12|12|Гвозди|2|NULL|100; 120|120|Краска белая|3|12.5|7; "
                                           "125|125|Ёлочная игрушка|1|12.51|3";
        // Like ignores case in Cyrillic as well: "%КРАСКА%" finds "Краска белая".
        QTest::newRow("search by name, other case") << searchStatement.arg("0", "10000000")
                                                    << QVariantList{"%%", "%КРАСКА%"} << false << searchColumns
                                                    << "120|120|Краска белая|3|12.5|7";
        // ё and Ё match each other under Like.
        QTest::newRow("search by name with ё") << searchStatement.arg("0", "10000000")
                                                << QVariantList{"%%", "%ёлоч%"} << false << searchColumns
                                                << "125|125|Ёлочная игрушка|1|12.51|3";
        // Both ends of the price window are included; goods without a price always pass.
        QTest::newRow("search by price") << searchStatement.arg("12.5", "12.5") << QVariantList{"%%", "%%"} << false
                                         << searchColumns
                                         << "12|12|Гвозди|2|NULL|100; 120|120|Краска белая|3|12.5|7; "
                                            "125|125|Ёлочная игрушка|1|12.51|3";
        // A single "%" works like "%%". The 45.5 window keeps only the milk, and the unpriced
        // nails pass through the IsNull term.
        QTest::newRow("search by another price") << searchStatement.arg("45.5", "45.5") << QVariantList{"%", "%%"}
                                                 << false << searchColumns
                                                 << "1|1|Молоко 3,2%|3|45.5|10; 12|12|Гвозди|2|NULL|100";
        // A window far below every price and the pattern "Foo" leave nothing. The unpriced goods
        // still fail the Like terms, so the result is empty.
        QTest::newRow("search without criteria") << searchStatement.arg("-1000000", "-1000000")
                                                 << QVariantList{"Foo", "Foo"} << false << searchColumns << "";
    }

    void clientQueries() { checkQuery(); }

    void otherForms_data()
    {
        addQueryColumns();
        // The alias is given with "as" for m and without it for u.
        QTest::newRow("aliases with and without as")
            << "select g.mark as m, e.ed u from Goods as g inner join Edizm e on e.ided = g.ided where g.idgoods = 2"
            << QVariantList() << true << "m:String:100, u:String:10" << "молоток|шт";
        // A parenthesized inner join feeds a left join; document 1 yields journal rows 1 and 2.
        QTest::newRow("nested joins")
            << "select j.idoper, g.mark, s.idkind from (Journal j inner join Sales s on s.idsl = j.idsl) left join "
               "Goods g on g.idgoods = j.idgoods where j.idsl = 1 order by j.idoper"
            << QVariantList() << true << "idoper:Integer, mark:String:100, idkind:Integer"
            << "1|Молоко 3,2%|2; 2|молоток|2";
        // The left join lets document 7, which has no journal rows, count 0. Having keeps counts
        // below 2, so documents 1 and 3 (with 2 and 3 rows) drop out.
        QTest::newRow("left join, group by, having")
            << "select s.idsl, Count(j.idoper) as n from Sales s left join Journal j on j.idsl = s.idsl group by "
               "s.idsl having Count(j.idoper) < 2 order by s.idsl desc"
            << QVariantList() << true << "idsl:Integer, n:Integer" << "7|0; 6|1; 5|1; 4|1; 2|1";
        // j.* expands to every Journal column in table order before s.done. Row 2 never had these
        // columns set, so they come back NULL.
        QTest::newRow("qualified star and a comma join")
            << "select j.*, s.done from Journal j, Sales s where s.idsl = j.idsl and j.idoper = 2" << QVariantList()
            << true
            << "idoper:Integer, idsl:Integer, idgoods:Integer, idnakl:Integer, amount:Float, price:Float, "
               "zak:Float, catnomer:String:30, saletime:DateTime, frest:Float, done:Boolean"
            << "2|1|2|0|1|5.5|NULL|NULL|NULL|NULL|true";
        // Mixed-case keywords are accepted. Documents below 7 belong to sellers 1 and 2, listed
        // once each in descending order.
        QTest::newRow("keywords in any case, distinct") << "SeLeCt DISTINCT idprsn FROM Sales WHERE idsl < 7 ORDER BY "
                                                           "idprsn DESC"
                                                        << QVariantList() << true << "idprsn:Integer" << "2; 1";
        // Document 3 has prices 10, 250 and 10 and amounts 3, 1 and 2, so Min = 10, Avg = 2 and
        // Count = 3. Max over the marks picks "молоток" over "Молоко 3,2%".
        QTest::newRow("aggregates")
            << "select Min(j.price) as lo, Max(g.mark) as hi, Avg(j.amount) as mean, Count(*) as n from Journal j "
               "inner join Goods g on g.idgoods = j.idgoods where j.idsl = 3"
            << QVariantList() << true << "lo:Float, hi:String:100, mean:Float, n:Integer" << "10|молоток|2|3";
        // Date() is Now() cut to midnight of the same day.
        QTest::newRow("server date and time") << "select Date() as d, Now() as n from Person where idprsn = 1"
                                              << QVariantList() << true << "d:DateTime, n:DateTime"
                                              << "2026-03-14 00:00:00.000|2026-03-14 10:20:30.456";
        // Unary minus binds first, then * and /, then -, then & last. Not applies to the whole
        // comparison, then "and", then "or". For row 2: -1 × (5.5 + 1) / 2 - 1 = -4.25, giving
        // "-4.25x". Rows 4–6 belong to document 3 and are filtered out.
        QTest::newRow("precedence of operators")
            << "select -j.amount * (j.price + 1) / 2 - 1 & 'x' as v from Journal j where not j.idoper = 1 and "
               "j.idsl <> 3 or j.idoper >= 9 order by j.idoper"
            << QVariantList() << true << "v:String" << "-4.25x; -6.5x; -51.5x; -5x; -501.5x";
    }

    void otherForms() { checkQuery(); }

    void purgeOfEarlierDays()
    {
        Database db = open();
        const jet::Result result = run(db.get(), QStringLiteral("delete * from Sales where saledata<Date()"));
        // Exactly one document (6) is older than the server's day.
        QCOMPARE(result.rowsAffected, 1);
        QCOMPARE(scalar(db.get(), "SELECT group_concat(idsl) FROM Sales"), QStringLiteral("1,2,3,4,5,7"));
    }

    void defaultSeller()
    {
        Database db = open();
        // No idprsn is given, so the new seller gets the next id, 6.
        const QString sql = QStringLiteral("insert into Person(name) values('%1')").arg(QStringLiteral("Продавец1"));
        QCOMPARE(run(db.get(), sql).rowsAffected, 1);
        // The lookup uses uppercase to show that = ignores case.
        QCOMPARE(rows(run(db.get(), "select idprsn, name from Person where name = 'ПРОДАВЕЦ1'")),
                 QStringLiteral("6|Продавец1"));
    }

    void payment()
    {
        Database db = open();
        const QDateTime paid(QDate(2026, 3, 14), QTime(10, 15, 0, 123));
        // Parameters bind in order of appearance: saletime, idpokup, idsl.
        const jet::Result result =
            run(db.get(), "update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl",
                {paid, 5, 3});
        QCOMPARE(result.rowsAffected, 1);
        // true is stored as -1, and the time keeps its milliseconds in the stored text.
        QCOMPARE(scalar(db.get(), "SELECT done || '|' || saletime || '|' || idpokup FROM Sales WHERE idsl = 3"),
                 QStringLiteral("-1|2026-03-14 10:15:00.123|5"));
    }

    // A date-time that arrives with a zone offset is stored as the server's wall-clock time.
    void dateTimeParameterInAnotherZone()
    {
        // TZ is saved so it can be restored; a null QByteArray means TZ was unset.
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", "UTC-3"); // POSIX spelling of three hours east of UTC
        // The database is opened after TZ is set, so the server's local zone is three hours east.
        Database db = open();
        // 07:20:30.456 UTC is 10:20:30.456 in that zone, which is the text expected in storage.
        const QDateTime utc(QDate(2026, 3, 14), QTime(7, 20, 30, 456), Qt::UTC);
        run(db.get(), "update Sales set saletime =:t where idsl = 1", {utc});
        const QString stored = scalar(db.get(), "SELECT saletime FROM Sales WHERE idsl = 1");
        const QVariant read = run(db.get(), "select saletime from Sales where idsl = 1").rows.at(0).at(0);
        const QDateTime readInUtc = read.toDateTime().toUTC(); // while the zone is still set
        // TZ is restored before the QCOMPAREs: a failing QCOMPARE returns from the slot, which
        // would otherwise leave the changed zone for later tests.
        if (savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        QCOMPARE(stored, QStringLiteral("2026-03-14 10:20:30.456"));
        QCOMPARE(readInUtc, utc);
    }

    void deleteDocument()
    {
        Database db = open();
        // The result of this first delete is not checked.
        run(db.get(), QStringLiteral("delete * from %1 where idsl =:idsl").arg("SaleDetail"), {3});
        QCOMPARE(run(db.get(), QStringLiteral("delete * from %1 where idsl =:idsl").arg("Sales"), {3}).rowsAffected, 1);
        // After both deletes, journal rows 4–6 of document 3 are gone and the rest are kept.
        QCOMPARE(scalar(db.get(), "SELECT group_concat(idoper) FROM Journal"), QStringLiteral("1,2,3,7,8,9"));
        QCOMPARE(scalar(db.get(), "SELECT count(*) FROM Sales WHERE idsl = 3"), QStringLiteral("0"));
    }

    void insertInvoiceThenFindIt()
    {
        Database db = open();
        // The key binds as otkogo 5, komu 1, idk 6, idprsn 1; no sample invoice matches it.
        const QVariantList key{5, 1, 6, 1};
        QCOMPARE(run(db.get(), findNakladStatement, key).rows.size(), 0);
        run(db.get(),
            "insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) values(Date(), 1, :otkogo, :komu, :idk, "
            "-1, :idprsn)",
            key);
        // The inserted invoice takes id 5, and findNakladStatement now finds it.
        QCOMPARE(rows(run(db.get(), findNakladStatement, key)), QStringLiteral("5"));
        // Date() is stored as midnight, and the done value -1 is kept as given.
        QCOMPARE(scalar(db.get(), "SELECT data || '|' || done FROM Naklad WHERE idnakl = 5"),
                 QStringLiteral("2026-03-14 00:00:00.000|-1"));
    }

    // Document 3 holds goods 1 on two rows (3 and 2 pieces) and goods 2 once: every row moves
    // the stock, and the second row of goods 1 sees the stock the first one left.
    void joinedUpdate_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("idsl");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("stock");
        // Goods 1 starts at 10: row 4 takes 3, leaving 7, and row 6 takes 2, leaving 5. Goods 2
        // goes from 5 to 4 on row 5. Rows outside document 3 stay untouched.
        QTest::newRow("sale") << "-" << 3
                              << "1|0|NULL|NULL|NULL|NULL; 2|0|NULL|NULL|NULL|NULL; 3|0|NULL|NULL|NULL|NULL; "
                                 "4|77|30|M-1|2026-03-14 10:20:30.456|7; 5|77|180|T-2|2026-03-14 10:20:30.456|4; "
                                 "6|77|30|M-1|2026-03-14 10:20:30.456|5"
                              << "5.0|4.0";
        // Document 2 returns one piece of goods 1 on row 3, so stock goes from 10 to 11; goods 2
        // stays at 5.
        QTest::newRow("return") << "+" << 2
                                << "1|0|NULL|NULL|NULL|NULL; 2|0|NULL|NULL|NULL|NULL; "
                                   "3|77|30|M-1|2026-03-14 10:20:30.456|11; 4|0|NULL|NULL|NULL|NULL; "
                                   "5|0|NULL|NULL|NULL|NULL; 6|0|NULL|NULL|NULL|NULL"
                                << "11.0|5.0";
    }

    void joinedUpdate()
    {
        QFETCH(QString, sign);
        QFETCH(int, idsl);
        QFETCH(QString, journal);
        QFETCH(QString, stock);
        Database db = open();
        const QDateTime moved(QDate(2026, 3, 14), QTime(10, 20, 30, 456));
        // Parameters bind as idnakl 77, saletime, idsl.
        const jet::Result result = run(db.get(), journalStatement.arg(sign), {77, moved, idsl});
        // The affected count is the number of the document's journal rows: 3 for document 3, 1 for
        // document 2.
        QCOMPARE(result.rowsAffected, idsl == 3 ? 3 : 1);
        const jet::Result check = run(db.get(),
                                      "select idoper, idnakl, zak, catnomer, saletime, frest from Journal where "
                                      "idoper <= 6 order by idoper");
        QCOMPARE(rows(check), journal);
        // rest1 is read back as SQLite's text for a real, so 5 appears as "5.0".
        QCOMPARE(scalar(db.get(), "SELECT group_concat(rest1, '|') FROM Goods WHERE idgoods IN (1, 2)"), stock);
    }

    // A failure on a later row leaves nothing of the earlier rows.
    void joinedUpdateIsAllOrNothing()
    {
        Database db = open();
        // The trigger aborts once stock of any goods drops below 6. Row 4 takes goods 1 from 10 to
        // 7, which passes; row 6 would take it to 5, which aborts.
        exec(db.get(), "CREATE TRIGGER floor BEFORE UPDATE OF rest1 ON Goods WHEN new.rest1 < 6 "
                       "BEGIN SELECT RAISE(ABORT, 'stock below the floor'); END;");
        QVERIFY_THROWS_EXCEPTION(jet::ExecutionError,
                                 run(db.get(), journalStatement.arg("-"), {77, clockNow(), 3}));
        // Goods 1 is back at 10 and goods 2 at 5, so the passing rows 4 and 5 were undone as well.
        QCOMPARE(scalar(db.get(), "SELECT group_concat(rest1, '|') FROM Goods WHERE idgoods IN (1, 2)"),
                 QStringLiteral("10.0|5.0"));
        QCOMPARE(scalar(db.get(), "SELECT count(*) FROM Journal WHERE idnakl = 77 OR frest IS NOT NULL"),
                 QStringLiteral("0"));
        // An autocommit value of 1 shows that no transaction was left open after the failure.
        QCOMPARE(sqlite3_get_autocommit(db.get()), 1);
    }

    // Inside the caller's transaction the update joins it: the caller's rollback undoes it.
    void joinedUpdateInCallersTransaction()
    {
        Database db = open();
        exec(db.get(), "BEGIN");
        run(db.get(), journalStatement.arg("-"), {77, clockNow(), 3});
        // An autocommit value of 0 shows that run() left the caller's transaction open rather than
        // committing it.
        QCOMPARE(sqlite3_get_autocommit(db.get()), 0);
        exec(db.get(), "ROLLBACK");
        QCOMPARE(scalar(db.get(), "SELECT rest1 FROM Goods WHERE idgoods = 1"), QStringLiteral("10.0"));
    }

    // Goods 12 has no price and no catalogue number.
    void jetValues()
    {
        Database db = open();
        const jet::Result result =
            run(db.get(), "select idgoods, catnomer & \"\" as c, IsNull(price) as np, (price > 100) as dear, "
                          "price & '' as p, Sum(rest1) from Goods where idgoods = 12 or idgoods = 2 "
                          "group by idgoods, catnomer, price order by idgoods desc");
        // The unnamed Sum gets the name Expr1000.
        QCOMPARE(columns(result),
                 QStringLiteral("idgoods:Integer, c:String, np:Boolean, dear:Boolean, p:String, Expr1000:Float"));
        // Concatenating "" turns a Null catalogue number or price into empty text. IsNull gives a
        // Boolean, and a comparison with a Null price stays NULL.
        QCOMPARE(rows(result), QStringLiteral("12||true|NULL||100; 2|T-2|false|true|250|5"));
    }

    // Jet's True is -1, also when a condition is stored as a value.
    void trueIsMinusOne()
    {
        Database db = open();
        // Goods 2 has price 250, so the stored condition is true and must be saved as -1.
        run(db.get(), "update Goods set hidden = (price > 100), rest1 = -1 where idgoods = 2");
        // The alias form "update Goods g set g.hidden" is accepted as well.
        run(db.get(), "update Goods g set g.hidden = true where g.idgoods = 1");
        run(db.get(), "update Goods set hidden = false where idgoods = 121");
        QCOMPARE(scalar(db.get(), "SELECT group_concat(hidden, '|') FROM Goods WHERE idgoods IN (1, 2, 121)"),
                 QStringLiteral("-1|-1|0"));
    }

    void likeIgnoresCase_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        // Only % and _ are wildcards here, and a pattern without them must match the whole text.
        QTest::newRow("latin") << "Hammer" << "%AMM%" << true;
        QTest::newRow("cyrillic") << "Молоко" << "%ОЛОК%" << true;
        QTest::newRow("ё and Ё") << "Ёлка" << "ёл%" << true;
        QTest::newRow("ё is not е") << "Ёлка" << "ел%" << false;
        QTest::newRow("ukrainian") << "Їжак" << "їж_к" << true;
        QTest::newRow("greek") << "ΣΟΦΊΑ" << "σοφία" << true;
        QTest::newRow("underscore is one character") << "кот" << "к_т" << true;
        QTest::newRow("underscore needs a character") << "кт" << "к_т" << false;
        QTest::newRow("no wildcard means whole text") << "кот" << "ко" << false;
        QTest::newRow("percent at both ends") << "мой кот" << "%кот%" << true;
        QTest::newRow("several runs") << "аXбYв" << "а%б%в" << true;
        // The first "aba" fails at its third character, so the match must restart further on to
        // find "abac" at the end.
        QTest::newRow("back-tracking") << "ababac" << "%abac" << true;
        QTest::newRow("empty value") << "" << "%%" << true;
        // An empty pattern matches only an empty value.
        QTest::newRow("empty pattern") << "x" << "" << false;
        QTest::newRow("star is literal") << "abc" << "a*" << false;
    }

    void likeIgnoresCase()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        // open(false) gives a Person table without the sample rows, so id 1 is free and textOrder
        // sees only the names it inserts.
        Database db = open(false);
        run(db.get(), "insert into Person (idprsn, name) values (1, :name)", {value});
        QCOMPARE(run(db.get(), "select idprsn from Person where name Like :p", {pattern}).rows.size(), matches ? 1 : 0);
    }

    void likeOfNullIsNeither()
    {
        Database db = open(false);
        run(db.get(), "insert into Person (idprsn, name) values (1, Null)");
        // Like on a Null name is Null, so neither the condition nor its negation selects the row.
        QCOMPARE(run(db.get(), "select idprsn from Person where name Like '%'").rows.size(), 0);
        QCOMPARE(run(db.get(), "select idprsn from Person where not (name Like '%')").rows.size(), 0);
    }

    void textOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // ё counts as е, as in a Russian dictionary.
        QTest::newRow("russian") << QStringList{"яблоко", "Ёж", "ель", "Жук", "ежевика", "Абрикос", "ёлка", "Яна"}
                                 << QStringList{"Абрикос", "Ёж", "ежевика", "ёлка", "ель", "Жук", "яблоко", "Яна"};
        // The Ukrainian letters follow their alphabet: г ґ … е є … и і ї й.
        QTest::newRow("ukrainian") << QStringList{"кит", "їжак", "йод", "іній", "индик", "ґанок", "гора", "єнот", "ель"}
                                   << QStringList{"гора", "ґанок", "ель", "єнот", "индик", "іній", "їжак", "йод", "кит"};
        // Latin sorts before Cyrillic, and case is ignored within each script.
        QTest::newRow("latin before cyrillic") << QStringList{"банан", "Zulu", "apple", "Банан2", "Apricot"}
                                               << QStringList{"apple", "Apricot", "Zulu", "банан", "Банан2"};
    }

    void textOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        Database db = open(false);
        for (const QString &name : names)
            run(db.get(), "insert into Person (name) values (:name)", {name});
        QStringList ascending;
        for (const QVariantList &row : run(db.get(), "select name from Person order by name").rows)
            ascending.append(row.at(0).toString());
        QCOMPARE(ascending, expected);
        QStringList descending;
        // The descending rows are prepended to rebuild ascending order. This checks that desc is
        // the exact reverse and that an expression such as Trim(name) sorts like the column.
        for (const QVariantList &row : run(db.get(), "select Trim(name) from Person order by Trim(name) desc").rows)
            descending.prepend(row.at(0).toString());
        QCOMPARE(descending, expected);
    }

    // The order is Jet's even for a text column declared without the collation.
    void textOrderWithoutSchemaCollation()
    {
        Database db = open(false);
        exec(db.get(), "CREATE TABLE Plain (id INTEGER PRIMARY KEY, word TEXT); "
                       "INSERT INTO Plain (word) VALUES ('б'), ('А'), ('в'), ('ё'), ('Е'), ('z');");
        // Plain's word column has no collation in its declaration, yet Latin comes first, case is
        // ignored and ё sorts with е.
        QCOMPARE(rows(run(db.get(), "select word from Plain order by word")), QStringLiteral("z; А; б; в; Е; ё"));
    }

    void textEqualityIgnoresCase()
    {
        Database db = open();
        QCOMPARE(rows(run(db.get(), "select idprsn from Person where name = :n", {QStringLiteral("АННА")})),
                 QStringLiteral("2"));
        // Equality ignores case for an expression too, not only for a column.
        QCOMPARE(rows(run(db.get(), "select idgoods from Goods where Trim(mark) = 'МОЛОТОК'")), QStringLiteral("2"));
    }

    // A quote, a semicolon or SQL in a parameter value stays data.
    void parametersStayData()
    {
        Database db = open();
        // The value mixes a quote, a double quote, a semicolon, a statement and a comment mark.
        const QString evil = QStringLiteral("O'Brien\"); drop table Person; --");
        run(db.get(), "insert into Person(name) values(:name)", {evil});
        QCOMPARE(rows(run(db.get(), "select name from Person where name = :n", {evil})), evil);
        // Five sample sellers plus the one inserted; no table was dropped.
        QCOMPARE(count(db.get(), "Person"), 6);
    }

    void wrongParameterCountRunsNothing_data()
    {
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("none") << QVariantList();
        QTest::newRow("two") << QVariantList{3, 4};
    }

    void wrongParameterCountRunsNothing()
    {
        QFETCH(QVariantList, params);
        Database db = open();
        // The statement has one parameter, so both zero and two values are a SyntaxError.
        QVERIFY_THROWS_EXCEPTION(jet::SyntaxError, run(db.get(), "delete * from Sales where idsl =:idsl", params));
        // All seven documents remain, so nothing was deleted.
        QCOMPARE(count(db.get(), "Sales"), 7);
    }

    void outsideTheSubsetRunsNothing_data()
    {
        QTest::addColumn<QString>("sql");
        // Each of these must fail before anything runs, including the first statement of a pair.
        QTest::newRow("second statement") << "delete * from Journal; drop table Person";
        QTest::newRow("second statement after blanks") << "delete * from Journal;  \n delete * from Person";
        QTest::newRow("drop") << "drop table Person";
        QTest::newRow("create") << "create table Extra (a integer)";
        QTest::newRow("alter") << "alter table Person add column extra integer";
        QTest::newRow("pragma") << "pragma writable_schema = 1";
        QTest::newRow("attach") << "attach database ':memory:' as other";
        QTest::newRow("vacuum") << "vacuum";
        QTest::newRow("backend function") << "select load_extension('x') from Person";
    }

    void outsideTheSubsetRunsNothing()
    {
        QFETCH(QString, sql);
        Database db = open();
        QVERIFY_THROWS_EXCEPTION(jet::SyntaxError, run(db.get(), sql));
        // The sample's five sellers and nine journal rows survive every rejected form.
        QCOMPARE(count(db.get(), "Person"), 5);
        QCOMPARE(count(db.get(), "Journal"), 9);
        // A single entry in the database list shows that no database was attached.
        QCOMPARE(scalar(db.get(), "SELECT count(*) FROM pragma_database_list"), QStringLiteral("1"));
    }

    void trailingSemicolonIsAccepted()
    {
        Database db = open();
        // The trailing semicolon and blanks are accepted, and document 1's two journal rows are
        // deleted.
        QCOMPARE(run(db.get(), "delete from Journal where idsl = 1 ;  ").rowsAffected, 2);
    }

    void executionErrorsAreReported()
    {
        Database db = open();
        // An unknown column or table parses but fails when run, which gives ExecutionError rather
        // than SyntaxError.
        QVERIFY_THROWS_EXCEPTION(jet::ExecutionError, run(db.get(), "select nosuchcolumn from Person"));
        QVERIFY_THROWS_EXCEPTION(jet::ExecutionError, run(db.get(), "select idprsn from NoSuchTable"));
    }
};

RZ_TEST_MAIN(TestJetSqlite)
#include "tst_jetsqlite.moc"
