// The statements the workstation sends, run by dalsrv against a small seeded shop whose clock says
// 2026-03-05 10:00.

#include "ServerProcess.h"
#include "TestEnv.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/RequestHandler.h"
#include "server/Schema.h"
#include "server/jet/Jet.h"
#include "protocol/Frame.h"
#include "protocol/RowCodec.h"

#include <QTemporaryDir>

#include <barrier>
#include <thread>

using namespace protocol;
using testenv::RawClient;
using testenv::ServerProcess;

namespace {

// Checks the server's handling of the workstation's SQL, both through a running server process
// over the wire and by reading the same SQLite file directly. initTestCase builds the schema in a
// temporary file, seeds a small shop, starts the server on that file with its clock set to 10:00
// on the seeded day, and connects one client. Each test sends open or execute requests through
// that client and checks the reply, the file read back through query(), or both. Tests that add
// rows of their own remove them through a local struct's destructor, and the
// documentLifeOnTheServer and joinUpdate cases change the seeded data for any test that runs after
// them.
const char kToday[] = "'2026-03-05 00:00:00.000'";
const char kYesterday[] = "'2026-03-04 00:00:00.000'";

// The %1 and %2 slots take the lowest and highest price as text. The range is widened by 0.01 at
// each end, so a bound of 12.5 admits 12.49 and 12.5 but not 12.52, and IsNull(price) lets goods
// without a price through any range.
const char kFind[] =
    "select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest from Goods where (not hidden) and "
    "([idgoods] & \"\" Like :ID) and (mark Like :mark) and (((price >=(%1 - 0.01)) and (price<=(%2 + 0.01))) or IsNull(price))";

// The %1 slot names the sum's column and %2 the kind of document, so one template serves both
// sales (kind 2) and returns (kind 6) of the seller bound to :idprsn.
const char kCashSum[] =
    "select Sum(j.price * j.amount) as %1 from Sales s inner join Journal j on s.idsl = j.idsl where "
    "(s.saledata=Date()) and (s.idpokup = 0) and s.done and (s.idkind = %2) and (s.idprsn =:idprsn)";

// The %1 slot takes "-" for a sale or "+" for a return. It is pasted into both the journal row's
// frest and the goods' rest1, so frest records the rest left after that row.
const char kJoinUpdate[] =
    "update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, j.idnakl=:idnakl, "
    "j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 %1 j.amount), g.rest1 = (g.rest1 %1 j.amount) "
    "where j.idsl =:idsl";

// Renders a value as text: a null or invalid value as NULL, a double to 12 significant digits so
// 89.9 stays 89.9, a date-time with milliseconds, and anything else through toString, which gives
// true or false for Booleans.
QString render(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 12);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

// Joins each row's rendered cells with '|', giving strings such as "1|40|12|NULL|2|10" that the
// data tables compare against.
QStringList render(const QList<QVariantList> &rows)
{
    QStringList result;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << render(v);
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

}

// Runs every case against one seeded database and one server process, both made in initTestCase
// and shared by all cases in the order they are declared.
class TestDalsrvSql : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The clock handed to each Database this test opens directly. The server process gets its
    // start time from --now instead.
    dalsrv::ServerClock m_clock;
    // A direct handle on the same file the server serves, used to seed rows and to check what the
    // server wrote.
    std::unique_ptr<dalsrv::Database> m_db;
    std::unique_ptr<ServerProcess> m_server;
    // The single connection that open() and execute() send through.
    RawClient m_client;
    // Request ids count up from 1 across every open and execute this client sends.
    qint64 m_nextId = 1;

    // Sends an open under the given provider and returns the server's reply, which carries the
    // fields and the rows.
    Reply open(const QString &provider, const QString &sql, const QVariantList &params = {})
    {
        return m_client.call(openRequest(m_nextId++, provider, sql, params), QStringLiteral("open"));
    }
    Reply execute(const QString &sql, const QVariantList &params = {})
    {
        // Every execute goes under the provExecute provider.
        return m_client.call(executeRequest(m_nextId++, QStringLiteral("provExecute"), sql, params), QStringLiteral("execute"));
    }
    // Reads a statement straight from the file, without going through the server, and returns each
    // row as cells joined with '|'. Values come raw from SQLite, so a stored true reads as -1.
    QStringList query(const QString &sql)
    {
        dalsrv::Statement s(*m_db, sql);
        QStringList rows;
        while (s.step()) {
            QStringList cells;
            // Column 0 is always rendered. After it, the loop stops at the first column whose
            // value is invalid, and it stops after the tenth column (i = 9) in any case.
            for (int i = 0; s.column(i).isValid() || i == 0; ++i) {
                cells << render(s.column(i));
                if (i > 8)
                    break;
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    void seed()
    {
        // The statements run in the order listed. Sale 43 is the only one left undone by the
        // UPDATE, which the cash sums and the payment case rely on. Goods 15 is the only hidden
        // item, and invoice 7 is the only one made today for buyer 0.
        const QStringList rows{
            "INSERT INTO Person(idprsn, name) VALUES(1, 'Петров'), (2, 'Иванова  '), (3, 'андреев')",
            "INSERT INTO Rekvizit(idr, name, nik, special) VALUES(1, 'Магазин', 'Магазин', 1), (2, 'ООО «Бета»', 'бета', 1),"
            " (3, 'Альфа', 'Альфа', 1), (5, 'Смирнов', 'смирнов', 3), (6, 'Кафе', 'Кафе', 3)",
            "INSERT INTO Edizm(ided, ed) VALUES(1, 'шт'), (2, 'кг')",
            "INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES"
            " (12, 'Молоко', 1, 89.9, 0, 10, 60, 'КН-12'), (13, 'Хлеб', 1, 12.49, 0, 20, 9, 'КН-13'),"
            " (14, 'Сыр', 2, NULL, 0, 3.5, NULL, NULL), (15, 'Скрытое молоко', 1, 12.5, -1, 1, 1, 'КН-15'),"
            " (120, 'МОЛОКО топлёное', 1, 12.5, 0, 5, 8, 'КН-120'), (121, 'Кефир', 1, 12.52, 0, 7, 8, 'КН-121')",
            // The documents open, their rows, then the payments: a row needs its document, and a paid
            // document takes no more rows.
            QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) VALUES"
                           " (40, 1, 0, %1, '2026-03-05 09:00:00.000', 2, 0), (41, 1, 0, %1, '2026-03-05 09:10:00.000', 6, 0),"
                           " (42, 1, 5, %1, '2026-03-05 09:20:00.000', 2, 0), (43, 1, 0, %1, '2026-03-05 09:30:00.000', 2, 0),"
                           " (44, 2, 0, %1, '2026-03-05 09:40:00.000', 2, 0), (30, 1, 0, %2, '2026-03-04 18:00:00.000', 2, 0)")
                .arg(QLatin1String(kToday), QLatin1String(kYesterday)),
            "INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES (1, 40, 12, 2, 10), (2, 40, 13, 1, 5.5),"
            " (3, 41, 12, 1, 10), (4, 42, 12, 1, 100), (5, 43, 13, 1, 50), (6, 44, 13, 1, 70), (7, 30, 13, 1, 30)",
            "UPDATE Sales SET done = -1 WHERE idsl <> 43",
            QStringLiteral("INSERT INTO Naklad(idnakl, data, idow, otkogo, komu, idk, done, idprsn) VALUES"
                           " (7, %1, 1, 1, 0, 2, -1, 1), (8, %2, 1, 1, 0, 2, -1, 1), (9, %1, 1, 1, 5, 2, -1, 1)")
                .arg(QLatin1String(kToday), QLatin1String(kYesterday)),
        };
        for (const QString &sql : rows)
            m_db->exec(sql);
    }

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("shop.db"));
        // The schema is created and seeded before the server starts, so the server opens a file
        // that already holds the shop.
        m_db = std::make_unique<dalsrv::Database>(path, m_clock);
        dalsrv::createSchema(*m_db);
        seed();
        // The server gets the same file and a fixed start time, so Date() on the server yields
        // 2026-03-05.
        m_server = std::make_unique<ServerProcess>(path, QStringList{QStringLiteral("--now"), QStringLiteral("2026-03-05T10:00:00")});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorOutput()));
        QVERIFY(m_client.connectTo(m_server->port()));
        QVERIFY(m_client.hello());
    }

    // An open writes its rows into the reply as SQLite steps through them: the reply must hold the
    // very bytes of the rows execute() reads, with the same types, for every kind of value. The
    // samples are goods (integer, float, text, Boolean) with a journal row each (date-time), taken
    // away again after each case.
    void openRepliesHoldTheRowsExecuteReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rowCount");
        // Only the six journal rows this test adds have idoper above 1000, and each joins one of
        // the new goods. That is why the sample cases expect 6 rows, with the negative goods id
        // first.
        const QString samples = QStringLiteral(" from Goods g inner join Journal j on j.idgoods = g.idgoods where j.idoper > 1000 order by g.idgoods");
        QTest::newRow("every kind of value") << "select g.idgoods as n, g.price as f, g.mark as t, g.hidden as b, j.saletime as d" + samples << 6;
        QTest::newRow("computed columns") << "select g.idgoods & \"\" as s, Trim(g.mark) as tt, IsNull(g.price) as nf, (g.price > 1) as big" + samples << 6;
        QTest::newRow("aggregate over no rows") << "select Sum(price) as total from Goods where idgoods = 0" << 1;
        QTest::newRow("no rows") << "select idgoods, mark from Goods where idgoods = 0" << 0;
        QTest::newRow("view of the server's time") << "select servertime from SrvrTime" << 1;
        // Each alias is about 32 characters long, so the 40 field names alone take well over a
        // kilobyte.
        QStringList many; // a field list longer than the room kept before the rows for a frame's head
        for (int i = 1; i <= 40; ++i)
            many << QStringLiteral("g.mark as a_column_named_at_some_length_%1").arg(i);
        QTest::newRow("a long field list") << "select " + many.join(QStringLiteral(", ")) + samples << 6;
    }

    void openRepliesHoldTheRowsExecuteReads()
    {
        QFETCH(QString, sql);
        QFETCH(int, rowCount);
        // The destructor runs however the test leaves, including an early return from a failed
        // QVERIFY or QCOMPARE, so later cases see only the seeded rows. "idgoods < 10" also covers
        // the negative id.
        struct Samples
        {
            dalsrv::Database &db;
            ~Samples()
            {
                db.exec(QStringLiteral("DELETE FROM Journal WHERE idoper > 1000"));
                db.exec(QStringLiteral("DELETE FROM Sales WHERE idsl = 46"));
                db.exec(QStringLiteral("DELETE FROM Goods WHERE idgoods < 10"));
            }
        } samples{*m_db};
        // Goods hidden after their rows were sold, as only listed goods are sold.
        m_db->exec(QStringLiteral(
            "INSERT INTO Goods(idgoods, mark, price, hidden) VALUES (1, 'Молоко «Эконом» 3,2%', 2.5, 0), (2, NULL, NULL, 0),"
            " (3, '', -0.25, 0), (4, 'ё', 1e300, 0), (5, CAST(X'41C328E2' AS TEXT), 7, 0), (-9000000000000, ' пробелы ', 0, 0)"));
        // Sale 46 exists only to hold the sample journal rows. It is removed again by the
        // destructor.
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, saledata, idkind, done) VALUES(46, 1, %1, 2, 0)")
                       .arg(QLatin1String(kToday)));
        // The sale times cover milliseconds, NULL, a date without time, text that is no date, a
        // day that does not exist, and a time without milliseconds.
        m_db->exec(QStringLiteral(
            "INSERT INTO Journal(idoper, idsl, idgoods, saletime) VALUES (1001, 46, 1, '2026-03-05 09:00:00.123'),"
            " (1002, 46, 2, NULL), (1003, 46, 3, '2026-03-05'), (1004, 46, 4, 'не дата'),"
            " (1005, 46, 5, '2026-02-30 10:00:00.000'), (1006, 46, -9000000000000, '1999-12-31 23:59:59')"));
        m_db->exec(QStringLiteral("UPDATE Goods SET hidden = -1 WHERE idgoods IN (1, 4, -9000000000000)"));

        const auto plan = jet::compileForSqlite(sql);
        dalsrv::RequestHandler handler(*m_db);
        Request request;
        request.op = QStringLiteral("open");
        request.id = 77;
        request.provider = QStringLiteral("provSelect");
        request.sql = sql;
        jet::Result expected;
        QByteArray frame, written;
        Reply reply;
        // The server's clock may tick between the two reads of its time: read both again then.
        for (int attempt = 0; attempt < 5 && (attempt == 0 || frame != written); ++attempt) {
            // The expected result is the compiled plan run directly on the database handle with no
            // parameters. It is the variant path that the handler's frame is compared against.
            expected = jet::execute(m_db->handle(), *plan, {});
            frame = handler.handle(request, [](const QByteArray &) { return false; }); // one frame holds these rows
            // The reply is read from the frame minus its first four bytes.
            reply = readOpenReply(frame.mid(4));
            QVERIFY2(reply.ok, qPrintable(reply.errorMessage));
            // Each row becomes an array head with the row's length, followed by its values one by
            // one.
            QByteArray items; // the rows as the variant path writes them
            for (const QVariantList &row : expected.rows) {
                cbor::appendArrayHead(items, quint64(row.size()));
                for (const QVariant &v : row)
                    cbor::appendValue(items, v);
            }
            // Rebuilds the frame from the fields the handler reported and the rows the plan
            // produced. Equal bytes mean the rows streamed by the handler match what the variant
            // path writes.
            written = openReplyFrame(77, reply.fields, expected.rows.size(), items);
        }
        // Field names and kinds must match the plan's columns one for one.
        QCOMPARE(reply.fields.size(), expected.columns.size());
        for (qsizetype i = 0; i < reply.fields.size(); ++i) {
            QCOMPARE(reply.fields.at(i).name, expected.columns.at(i).name);
            QCOMPARE(int(reply.fields.at(i).type), int(expected.columns.at(i).type)); // the enums list the kinds alike
        }
        QCOMPARE(frame, written);
        // Decodes the rows from the reply's row bytes, starting at rowsPos.
        const QList<QVariantList> rows = cbor::Reader(reply.rowData, reply.rowsPos).rows();
        QCOMPARE(rows.size(), expected.rows.size());
        QCOMPARE(rows.size(), rowCount);
        for (qsizetype r = 0; r < rows.size(); ++r)
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
                const QVariant &got = rows.at(r).at(c);
                const QVariant &want = expected.rows.at(r).at(c);
                // Every value must agree on being present. Expected values of type Int are checked
                // for presence only, and all other values must also compare equal.
                QCOMPARE(got.isValid(), want.isValid());
                if (want.isValid() && want.typeId() != QMetaType::Int)
                    QCOMPARE(got, want);
            }
    }

    void queries_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        // Each field is given as name:type, separated by commas, in reply order.
        QTest::addColumn<QString>("fields"); // name:type,...
        QTest::addColumn<QStringList>("rows");
        // When this is false, both lists are sorted before comparing, because the statement has no
        // order by.
        QTest::addColumn<bool>("ordered");

        QTest::newRow("seller table test") << "provSelect" << "select idprsn from Person" << QVariantList{}
                                           << "idprsn:integer" << QStringList{"1", "2", "3"} << false;
        // Trim drops the trailing spaces of 'Иванова  ', and the lowercase 'андреев' still sorts
        // first.
        QTest::newRow("sellers by name, trimmed, Cyrillic order without case")
            << "provPerson" << "select idprsn, Trim(name) as name from Person order by name" << QVariantList{}
            << "idprsn:integer,name:string" << QStringList{"3|андреев", "2|Иванова", "1|Петров"} << true;
        QTest::newRow("traders") << "provTrader" << "select idr, Trim(name) as name from Rekvizit where (special = 1) order by name"
                                 << QVariantList{} << "idr:integer,name:string"
                                 << QStringList{"3|Альфа", "1|Магазин", "2|ООО «Бета»"} << true;
        QTest::newRow("buyers") << "provPokup" << "select idr, nik from Rekvizit where (special = 3) order by nik" << QVariantList{}
                                << "idr:integer,nik:string" << QStringList{"6|Кафе", "5|смирнов"} << true;
        // Goods 15 is hidden and left out. Goods 14 has no price and renders as NULL.
        QTest::newRow("goods not hidden, code as text")
            << "provGoods" << "select idgoods, mark, ided, price, [idgoods] & \"\" as ID from Goods where not hidden order by idgoods"
            << QVariantList{} << "idgoods:integer,mark:string,ided:integer,price:float,ID:string"
            << QStringList{"12|Молоко|1|89.9|12", "13|Хлеб|1|12.49|13", "14|Сыр|2|NULL|14", "120|МОЛОКО топлёное|1|12.5|120",
                           "121|Кефир|1|12.52|121"}
            << true;
        QTest::newRow("units of goods") << "provEdizm" << "select e.ed, g.idgoods from Edizm e inner join Goods g on e.ided = g.ided"
                                        << QVariantList{} << "ed:string,idgoods:integer"
                                        << QStringList{"шт|12", "шт|13", "кг|14", "шт|15", "шт|120", "шт|121"} << false;
        // Sale 44 belongs to seller 2 and sale 30 is from yesterday, so four sales remain. Sale 43
        // shows false because the seed's UPDATE skipped it.
        QTest::newRow("today's documents of the seller")
            << "provSales" << "select idsl, idprsn, idpokup, saledata, saletime, idkind, done from Sales where (saledata=Date()) and (idprsn=:idprsn)"
            << QVariantList{1} << "idsl:integer,idprsn:integer,idpokup:integer,saledata:datetime,saletime:datetime,idkind:integer,done:boolean"
            << QStringList{"40|1|0|2026-03-05 00:00:00.000|2026-03-05 09:00:00.000|2|true",
                           "41|1|0|2026-03-05 00:00:00.000|2026-03-05 09:10:00.000|6|true",
                           "42|1|5|2026-03-05 00:00:00.000|2026-03-05 09:20:00.000|2|true",
                           "43|1|0|2026-03-05 00:00:00.000|2026-03-05 09:30:00.000|2|false"}
            << false;
        // No journal row has an invoice yet, so idnakl is NULL in all seven rows.
        QTest::newRow("rows of the documents")
            << "provDetails" << "select j.idoper, j.idsl, j.idgoods, j.idnakl, j.amount, j.price from Journal as j inner join Sales as s on s.idsl = j.idsl"
            << QVariantList{} << "idoper:integer,idsl:integer,idgoods:integer,idnakl:integer,amount:float,price:float"
            << QStringList{"1|40|12|NULL|2|10", "2|40|13|NULL|1|5.5", "3|41|12|NULL|1|10", "4|42|12|NULL|1|100",
                           "5|43|13|NULL|1|50", "6|44|13|NULL|1|70", "7|30|13|NULL|1|30"}
            << false;
        // Only sale 40 is a done cash sale of kind 2 today for seller 1 with buyer 0. Its rows
        // give 2 × 10 + 1 × 5.5 = 25.5.
        QTest::newRow("cash sales of the day") << "provSelect" << QString::fromLatin1(kCashSum).arg("totsum").arg(2) << QVariantList{1}
                                               << "totsum:float" << QStringList{"25.5"} << true;
        // Only sale 41 has kind 6, so the returns total its one row: 1 × 10 = 10.
        QTest::newRow("cash returns of the day") << "provSelect" << QString::fromLatin1(kCashSum).arg("vozvrtsum").arg(6) << QVariantList{1}
                                                 << "vozvrtsum:float" << QStringList{"10"} << true;
        // Seller 99 has no sales, and Sum over no rows yields one row holding NULL.
        QTest::newRow("sum over no rows is null") << "provSelect" << QString::fromLatin1(kCashSum).arg("totsum").arg(2) << QVariantList{99}
                                                  << "totsum:float" << QStringList{"NULL"} << true;
        // The parameters bind otkogo 1, komu 0, idk 2 and idprsn 1. Invoice 8 is from yesterday
        // and invoice 9 has komu 5, which leaves invoice 7.
        QTest::newRow("today's invoice") << "provSelect"
                                         << "select idnakl from Naklad where (data=Date()) and (idow = 1) and (otkogo =:otkogo) and "
                                            "(komu =:komu) and (idk =:idk) and done and (idprsn =:idprsn)"
                                         << QVariantList{1, 0, 2, 1} << "idnakl:integer" << QStringList{"7"} << true;
        // "12%" on the code as text matches 12, 120 and 121. Hidden goods 15 does not match
        // anyway.
        QTest::newRow("search by code") << "provFind" << QString::fromLatin1(kFind).arg("0", "10000000")
                                        << QVariantList{"12%", "%%"} << "idgoods:integer,ID:string,mark:string,ided:integer,price:float,rest:float"
                                        << QStringList{"12|12|Молоко|1|89.9|10", "120|120|МОЛОКО топлёное|1|12.5|5", "121|121|Кефир|1|12.52|7"}
                                        << false;
        // The pattern matches both 'Молоко' and 'МОЛОКО топлёное' regardless of case. 'Скрытое
        // молоко' also matches but is hidden.
        QTest::newRow("search by name, Cyrillic without case")
            << "provFind" << QString::fromLatin1(kFind).arg("0", "10000000") << QVariantList{"%%", "%молок%"}
            << "idgoods:integer,ID:string,mark:string,ided:integer,price:float,rest:float"
            << QStringList{"12|12|Молоко|1|89.9|10", "120|120|МОЛОКО топлёное|1|12.5|5"} << false;
        // The range becomes 12.49 to 12.51. That takes 13 at 12.49, 120 at 12.5, and 14 through
        // IsNull, and leaves out 121 at 12.52.
        QTest::newRow("search by price, ends included, goods without price")
            << "provFind" << QString::fromLatin1(kFind).arg("12.5", "12.5") << QVariantList{"%%", "%%"}
            << "idgoods:integer,ID:string,mark:string,ided:integer,price:float,rest:float"
            << QStringList{"13|13|Хлеб|1|12.49|20", "14|14|Сыр|2|NULL|3.5", "120|120|МОЛОКО топлёное|1|12.5|5"} << false;
        QTest::newRow("search without criteria") << "provFind" << QString::fromLatin1(kFind).arg("-1000000", "-1000000")
                                                 << QVariantList{"Foo", "Foo"}
                                                 << "idgoods:integer,ID:string,mark:string,ided:integer,price:float,rest:float"
                                                 << QStringList{} << false;
        // The quote-laden text is bound as the :mark value, so it has to match a name literally,
        // and none does.
        QTest::newRow("a pattern is bound, never pasted")
            << "provFind" << QString::fromLatin1(kFind).arg("0", "10000000") << QVariantList{"%%", "x' or 1=1 or mark like '"}
            << "idgoods:integer,ID:string,mark:string,ided:integer,price:float,rest:float" << QStringList{} << false;
    }

    void queries()
    {
        QFETCH(QString, provider);
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, fields);
        QFETCH(QStringList, rows);
        QFETCH(bool, ordered);
        // The reply's fields are turned into name:type strings and compared as one comma-joined
        // string, so order and types both count.
        const Reply r = open(provider, sql, params);
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QStringList names;
        for (const FieldInfo &f : r.fields)
            names << f.name + QLatin1Char(':') + fieldTypeName(f.type);
        QCOMPARE(names.join(QLatin1Char(',')), fields);
        QStringList got = render(r.rows);
        if (!ordered) {
            got.sort();
            rows.sort();
        }
        QCOMPARE(got, rows);
    }

    // A computed column that neither schema nor statement types takes the type of its first value,
    // however many Nulls come before it: a long result goes out in parts from its first rows on,
    // and the first part must not settle the column as text while it holds only Nulls.
    void aComputedColumnTakesItsFirstValuesTypeAfterManyNulls()
    {
        // There are 5000 NULL values before the first one that carries a type.
        constexpr int nulls = 5000;
        struct Rows
        {
            dalsrv::Database &db;
            ~Rows()
            {
                db.exec(QStringLiteral("DELETE FROM Journal WHERE idsl = 47"));
                db.exec(QStringLiteral("DELETE FROM Sales WHERE idsl = 47"));
            }
        } rows{*m_db};
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, saledata, idkind, done) VALUES(47, 1, %1, 2, 0)")
                       .arg(QLatin1String(kToday)));
        {
            // One immediate transaction holds all 5001 inserts, which commit together.
            dalsrv::Transaction tx(*m_db, dalsrv::Transaction::Immediate);
            dalsrv::Statement insert(*m_db, QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, price) VALUES(?, 47, 12, ?)"));
            for (int i = 1; i <= nulls + 1; ++i) {
                // Rows 10001 to 15000 get a NULL price, and row 15001 gets 7.5.
                insert.bindAll({10000 + i, i > nulls ? QVariant(7.5) : QVariant()});
                insert.run();
            }
            tx.commit();
        }
        const Reply r = open(QStringLiteral("provSelect"),
                             QStringLiteral("select idoper, price + 1 as n from Journal where idsl = 47 order by idoper"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(r.fields.size(), 2);
        // price + 1 takes its type from the one non-NULL value, 7.5 + 1 = 8.5, so the field must
        // be float and not text.
        QCOMPARE(fieldTypeName(r.fields.at(1).type), QStringLiteral("float"));
        QCOMPARE(r.rows.size(), nulls + 1);
        // A NULL arrives as an invalid QVariant.
        QCOMPARE(r.rows.first(), (QVariantList{qint64(10001), QVariant()}));
        QCOMPARE(r.rows.last(), (QVariantList{qint64(10000 + nulls + 1), 8.5}));
    }

    // The open reply marks the fields read from the provider's key column, under any name, and no
    // other: not a computed one, not another table's, not one of a provider of free queries.
    void keyFieldsAreMarked_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("documents") << "provSales" << "select idsl, idprsn, done from Sales" << QStringList{"idsl"};
        // Over the join, only Journal's idoper is marked. The idsl taken from Journal is not.
        QTest::newRow("rows of the documents, over a join")
            << "provDetails" << "select j.idoper, j.idsl, s.idprsn from Journal as j inner join Sales as s on s.idsl = j.idsl"
            << QStringList{"idoper"};
        QTest::newRow("the key under another name") << "provSales" << "select idsl as id, idkind from Sales" << QStringList{"id"};
        // idsl read from Journal is not Sales' key, even though the provider's key has that name.
        QTest::newRow("another table's column of the same name")
            << "provSales" << "select idoper, idsl from Journal" << QStringList{};
        QTest::newRow("computed from the key") << "provGoods" << "select [idgoods] & \"\" as ID, mark from Goods" << QStringList{};
        QTest::newRow("goods") << "provGoods" << "select idgoods, mark, [idgoods] & \"\" as ID from Goods" << QStringList{"idgoods"};
        QTest::newRow("units of goods") << "provEdizm" << "select e.ed, g.idgoods from Edizm e inner join Goods g on e.ided = g.ided"
                                        << QStringList{"idgoods"};
        QTest::newRow("sellers") << "provPerson" << "select idprsn, Trim(name) as name from Person order by name" << QStringList{"idprsn"};
        QTest::newRow("buyers") << "provPokup" << "select idr, nik from Rekvizit where (special = 3)" << QStringList{"idr"};
        QTest::newRow("free queries have no key") << "provSelect" << "select idsl from Sales" << QStringList{};
    }

    void keyFieldsAreMarked()
    {
        QFETCH(QString, provider);
        QFETCH(QString, sql);
        QFETCH(QStringList, keys);
        const Reply r = open(provider, sql);
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QStringList marked;
        for (const FieldInfo &f : r.fields)
            if (f.key)
                marked << f.name;
        // The marked names must match exactly, including in order.
        QCOMPARE(marked, keys);
    }

    void serverTimeRunsFromTheGivenStart()
    {
        const Reply r = open(QStringLiteral("provSelect"), QStringLiteral("select servertime from SrvrTime"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        // The first field of the view is a date-time.
        QCOMPARE(r.fields.value(0).type, FieldType::DateTime);
        const QDateTime t = r.rows.value(0).value(0).toDateTime();
        const QDateTime start(QDate(2026, 3, 5), QTime(10, 0));
        // The server's clock runs on from 10:00, so the read must fall within two minutes of that
        // start.
        QVERIFY2(t >= start && t < start.addSecs(120), qPrintable(t.toString(Qt::ISODateWithMs)));
    }

    void statementsOutsideTheDialectRunNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("second statement") << "select idprsn from Person; delete * from Goods";
        QTest::newRow("pragma") << "PRAGMA journal_mode=DELETE";
        QTest::newRow("attach") << "ATTACH 'other.db' AS other";
        QTest::newRow("ddl") << "drop table Goods";
        QTest::newRow("broken select") << "select idprsn from Person where";
        // The dialect names the shop's tables and views only: not SQLite's own, not its table-valued
        // functions, not the server's own table.
        QTest::newRow("the database's path") << "select * from pragma_database_list";
        QTest::newRow("a pragma as a table") << "select name from pragma_table_info where arg = 'Goods'";
        QTest::newRow("SQLite's schema") << "select name, sql from sqlite_master";
        QTest::newRow("SQLite's schema, bracketed") << "select * from [sqlite_schema]";
        QTest::newRow("SQLite's schema, joined") << "select g.idgoods from Goods g inner join sqlite_master m on m.rootpage = g.idgoods";
        QTest::newRow("a table-valued function") << "select g.idgoods from Goods g, json_each";
        QTest::newRow("key counters written") << "update sqlite_sequence set seq = 0";
        QTest::newRow("key counters deleted") << "delete * from sqlite_sequence";
        QTest::newRow("the server's own table deleted") << "delete * from DalsrvInfo";
        QTest::newRow("the server's own table written") << "insert into DalsrvInfo(name, value) values('demo', 'x')";
    }

    void statementsOutsideTheDialectRunNothing()
    {
        QFETCH(QString, sql);
        // Makes sure the server's own table holds at least one row, so the checks below have
        // something to watch. OR IGNORE skips the row when it conflicts with one already there.
        m_db->exec(QStringLiteral("INSERT OR IGNORE INTO DalsrvInfo(name, value) VALUES('marker', 'kept')"));
        // Snapshots of the key counters and the server's table, taken before the statement runs,
        // for comparison afterwards.
        const QStringList counters = query(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name"));
        const QStringList own = query(QStringLiteral("SELECT name, value FROM DalsrvInfo ORDER BY name"));
        const Reply r = execute(sql);
        QVERIFY(!r.ok);
        // Every rejected statement must come back as a SyntaxError whose message names a position.
        QCOMPARE(r.errorClass, QStringLiteral("SyntaxError"));
        QVERIFY2(r.errorMessage.contains(QLatin1String("position")), qPrintable(r.errorMessage));
        // The seed holds six goods, so this count shows that neither the second statement nor the
        // drop ran.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Goods")), QStringList{"6"});
        QCOMPARE(query(QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
        QCOMPARE(query(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name")), counters);
        QCOMPARE(query(QStringLiteral("SELECT name, value FROM DalsrvInfo ORDER BY name")), own);
        // The error text must not carry the database file's name.
        QVERIFY(!r.errorMessage.contains(QStringLiteral("shop.db")));
        // The connection still serves a plain open after the rejection.
        QVERIFY(open(QStringLiteral("provSelect"), QStringLiteral("select idprsn from Person")).ok);
    }

    // Tills of one seller that pay their first sale of the day at once all search for the day's
    // invoice, find none and insert one, as the workstation does. The invoice's key is unique: every
    // insert but one fails, and those tills find the one invoice made.
    void tillsRacingForTheDaysInvoiceMakeOne()
    {
        constexpr int Tills = 16;
        constexpr int Rounds = 12;
        const QString find = QStringLiteral("select idnakl from Naklad where (data=Date()) and (idow = 1) and (otkogo =:otkogo) "
                                            "and (komu =:komu) and (idk =:idk) and done and (idprsn =:idprsn)");
        const QString insert = QStringLiteral("insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                              "values(Date(), 1, :otkogo, :komu, :idk, -1, :idprsn)");
        // All tills start each round together, so their searches and inserts overlap.
        std::barrier roundStart(Tills);
        // Each till's invoice for each round starts at 0. A till that never connects leaves its
        // zeros in place, and the comparison below fails on them.
        std::vector<std::vector<qint64>> found(Tills, std::vector<qint64>(Rounds, 0));
        std::vector<std::thread> tills;
        const quint16 port = m_server->port();
        for (int t = 0; t < Tills; ++t)
            tills.emplace_back([&, t] {
                RawClient client;
                const bool connected = client.connectTo(port) && client.hello();
                // Each till numbers its requests from 100 × t. Each round makes at most three
                // calls, so twelve rounds use at most 36 ids and the tills' ranges never meet.
                qint64 id = 100 * t;
                auto search = [&](const QVariantList &key) {
                    const Reply r = client.call(openRequest(++id, QStringLiteral("provSelect"), find, key), QStringLiteral("open"));
                    // Returns 0 when the search finds no row, because value(0) on an empty list
                    // yields an invalid variant, and -1 when the call fails.
                    return r.ok ? r.rows.value(0).value(0).toLongLong() : -1;
                };
                for (int round = 0; round < Rounds; ++round) {
                    // The barrier is met before the connected check, so a till that could not
                    // connect still arrives every round and the others are not held up.
                    roundStart.arrive_and_wait();
                    if (!connected)
                        continue;
                    // The key binds otkogo 1, komu 0, idk 2 and idprsn 100 + round. A new seller
                    // each round means every round starts with no invoice.
                    const QVariantList key{1, 0, 2, 100 + round};
                    qint64 idnakl = search(key);
                    if (idnakl == 0) {
                        // The insert's reply is ignored. A till whose insert loses on the unique
                        // key still finds the winner's invoice with the second search.
                        client.call(executeRequest(++id, QStringLiteral("provExecute"), insert, key), QStringLiteral("execute"));
                        idnakl = search(key); // made by this till or by the one that was first
                    }
                    found[size_t(t)][size_t(round)] = idnakl;
                }
            });
        for (auto &t : tills)
            t.join();
        // Each round must have left exactly one invoice, and all sixteen tills must have found
        // that one.
        for (int round = 0; round < Rounds; ++round) {
            const QStringList made = query(QStringLiteral("SELECT idnakl FROM Naklad WHERE idprsn = %1").arg(100 + round));
            QCOMPARE(made.size(), 1);
            for (int t = 0; t < Tills; ++t)
                QCOMPARE(found[size_t(t)][size_t(round)], made.first().toLongLong());
        }
    }

    // A database made before invoice keys were unique may hold invoices that share one: the server
    // starts, keeps them, and every invoice made from then on has a key of its own.
    void invoicesOfOldThatShareAKeyAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.db"));
        const QString naklad = QStringLiteral("INSERT INTO Naklad(data, idow, otkogo, komu, idk, done, idprsn) VALUES(%1, 1, 1, %2, 2, -1, 1)");
        {
            dalsrv::Database old(path, m_clock);
            dalsrv::createSchema(old);
            // Without this index the old file takes duplicate keys.
            old.exec(QStringLiteral("DROP INDEX NakladKey"));
            // The three invoices with komu 0 share today's date, otkogo 1, idk 2 and idprsn 1, so
            // they share one key.
            for (int komu : {0, 0, 5, 0})
                old.exec(naklad.arg(QLatin1String(kToday)).arg(komu));
        }
        ServerProcess server(path, {QStringLiteral("--now"), QStringLiteral("2026-03-05T10:00:00")});
        QVERIFY2(server.start(), qPrintable(server.errorOutput()));
        RawClient client;
        QVERIFY(client.connectTo(server.port()) && client.hello());
        const QString insert = QStringLiteral("insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                              "values(Date(), 1, 1, :komu, 2, -1, 1)");
        // The first invoice for komu 7 is new, so it goes in.
        QVERIFY(client.call(executeRequest(1, QStringLiteral("provExecute"), insert, {7}), QStringLiteral("execute")).ok);
        const Reply again = client.call(executeRequest(2, QStringLiteral("provExecute"), insert, {7}), QStringLiteral("execute"));
        // The same key a second time fails with an ExecutionError, so new invoices are held to one
        // per key while the old duplicates stay.
        QVERIFY(!again.ok);
        QCOMPARE(again.errorClass, QStringLiteral("ExecutionError"));
        // The server is stopped before the file is opened directly.
        QVERIFY(server.stop());
        dalsrv::Database db(path, m_clock);
        dalsrv::Statement kept(db, QStringLiteral("SELECT group_concat(komu) FROM (SELECT komu FROM Naklad ORDER BY idnakl)"));
        QVERIFY(kept.step());
        // In idnakl order, the four old invoices come first and the one new invoice last.
        QCOMPARE(kept.column(0).toString(), QStringLiteral("0,0,5,0,7"));
    }

    void parameterCountMustMatch()
    {
        const Reply r = open(QStringLiteral("provSales"),
                             QStringLiteral("select idsl from Sales where (saledata=Date()) and (idprsn=:idprsn)"), {});
        QVERIFY(!r.ok);
        QVERIFY(!r.errorMessage.isEmpty());
    }

    void documentLifeOnTheServer()
    {
        // Purge of earlier days.
        Reply r = execute(QStringLiteral("delete * from Sales where saledata<Date()"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(r.rowsAffected, 1);
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = 30")), QStringList{"0"});

        // The default seller.
        r = execute(QStringLiteral("insert into Person(name) values('Продавец1')"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Person WHERE name = 'Продавец1'")), QStringList{"1"});

        // A new invoice of today, found by the search.
        r = execute(QStringLiteral("insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) values(Date(), 1, :otkogo, :komu, :idk, -1, :idprsn)"),
                    {5, 1, 6, 1});
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        // Date() is stored as midnight of the server's day, and -1 is stored as written.
        QCOMPARE(query(QStringLiteral("SELECT data, done FROM Naklad WHERE idk = 6")), QStringList{"2026-03-05 00:00:00.000|-1"});

        // Payment marks the document done with the time given.
        const QDateTime paid(QDate(2026, 3, 5), QTime(10, 1, 2, 345));
        // The parameters bind saletime, idpokup and idsl in the order they appear. The stored time
        // keeps its 345 milliseconds.
        r = execute(QStringLiteral("update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl"), {paid, 5, 43});
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(r.rowsAffected, 1);
        // true reads back from the file as -1.
        QCOMPARE(query(QStringLiteral("SELECT done, saletime, idpokup FROM Sales WHERE idsl = 43")),
                 QStringList{"-1|2026-03-05 10:01:02.345|5"});

        // Deleting an open document: its rows through SaleDetail, then the document.
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, saledata, idkind, done) VALUES(45, 1, %1, 2, 0)").arg(QLatin1String(kToday)));
        m_db->exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES(45, 12, 1, 10), (45, 13, 2, 5)"));
        // Deleting through SaleDetail removes the sale's journal rows.
        r = execute(QStringLiteral("delete * from SaleDetail where idsl =:idsl"), {45});
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        r = execute(QStringLiteral("delete * from Sales where idsl =:idsl"), {45});
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = 45")), QStringList{"0"});
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Sales WHERE idsl = 45")), QStringList{"0"});
        // Sale 40 keeps both of its rows, so only sale 45's rows went.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = 40")), QStringList{"2"});
    }

    void joinUpdateMovesARepeatedItemTwice_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QStringList>("journal"); // idoper|frest|zak|catnomer|idnakl
        QTest::addColumn<QString>("rest");
        // Goods 12 starts at 10. Row 60 leaves 10 − 2 = 8, row 61 leaves 8 − 3 = 5, and goods 13
        // goes from 20 − 1 = 19. The goods' rest ends at 5.
        QTest::newRow("sale") << "-" << QStringList{"60|8|60|КН-12|7|2026-03-05 10:05:00.000", "61|5|60|КН-12|7|2026-03-05 10:05:00.000",
                                                     "62|19|9|КН-13|7|2026-03-05 10:05:00.000"}
                              << "5";
        // The same rows added back give 10 + 2 = 12, then 12 + 3 = 15, and 20 + 1 = 21 for goods
        // 13.
        QTest::newRow("return") << "+" << QStringList{"60|12|60|КН-12|7|2026-03-05 10:05:00.000", "61|15|60|КН-12|7|2026-03-05 10:05:00.000",
                                                       "62|21|9|КН-13|7|2026-03-05 10:05:00.000"}
                                << "15";
    }

    void joinUpdateMovesARepeatedItemTwice()
    {
        QFETCH(QString, sign);
        QFETCH(QStringList, journal);
        QFETCH(QString, rest);
        // Rests are reset so each case starts from 10 and 20, whatever the case before left
        // behind.
        m_db->exec(QStringLiteral("UPDATE Goods SET rest1 = 10 WHERE idgoods = 12"));
        m_db->exec(QStringLiteral("UPDATE Goods SET rest1 = 20 WHERE idgoods = 13"));
        // The document of the case before goes first: its moved rows are kept while it exists.
        m_db->exec(QStringLiteral("DELETE FROM Sales WHERE idsl = 50"));
        m_db->exec(QStringLiteral("DELETE FROM Journal WHERE idsl = 50"));
        m_db->exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, saledata, idkind, done) VALUES(50, 1, %1, 2, 0)").arg(QLatin1String(kToday)));
        // Rows 60 to 62 reuse the keys of the case before, so its rows must already be gone. Goods
        // 12 appears twice, with amounts 2 and 3.
        m_db->exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES(60, 50, 12, 2, 1), (61, 50, 12, 3, 1), (62, 50, 13, 1, 1)"));
        // The parameters bind idnakl 7, saletime 10:05 and idsl 50 in the order they appear in the
        // template.
        const Reply r = execute(QString::fromLatin1(kJoinUpdate).arg(sign),
                                {7, QDateTime(QDate(2026, 3, 5), QTime(10, 5)), 50});
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(query(QStringLiteral("SELECT idoper, frest, zak, catnomer, idnakl, saletime FROM Journal WHERE idsl = 50 ORDER BY idoper")),
                 journal);
        QCOMPARE(query(QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = 12")), QStringList{rest});
        // Other documents' rows are untouched.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Journal WHERE idnakl IS NOT NULL AND idsl <> 50")), QStringList{"0"});
    }
};

RZ_TEST_MAIN(TestDalsrvSql)
#include "tst_dalsrv_sql.moc"
