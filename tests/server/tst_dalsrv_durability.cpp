// A power cut in the middle of payments. Two tills pay through the server's own request handling on
// connections opened through a VFS that keeps unsynced writes in memory; power is cut at a chosen
// write or sync; the database is then opened as after a reboot. Every payment the server had
// acknowledged must be there whole, every transaction all or nothing, and the file sound.

#include "PowerCut.h"
#include "TestEnv.h"

#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/RequestHandler.h"
#include "server/Schema.h"

#include <QTemporaryDir>

#include <optional>

using namespace protocol;

namespace {

// Drives payments from two Till objects through dalsrv::RequestHandler on one database file while
// a powercut::Vfs is armed, then reopens the file and checks what is left. The schema and Goods
// are written in a scope before the Vfs exists, so their writes are neither counted nor cut.
// Till::pay sends the workstation's sequence of requests: apply a Sales row, apply two Journal
// rows, read the server time, find or make the invoice, then two executes that move the stock and
// close the sale. It returns the sale's id only when every request succeeded. After the cut the
// default VFS is restored, and `rows` reads the checks' results from a plain Database.
constexpr int Goods = 6;
// Each goods starts with this rest1, and the final check expects it minus the Journal amounts that
// were written into an invoice. Goods k is first once in every six payments (amount 1) and second
// once (amount 2), so 1000 payments take about 500 of each.
constexpr double Stock = 100000;

// One till's connection to the database and the server's handling of its requests.
class Till
{
public:
    // m_handler is built from m_db, which works because m_db is declared before it.
    Till(const QString &path, const dalsrv::ServerClock &clock, int seller)
        : m_db(path, clock), m_handler(m_db), m_seller(seller)
    {
        // Checkpoints often, so that power is also cut while the log is copied into the database.
        m_db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=40"));
    }

    // A payment as the workstation makes it; the document's id once the server acknowledged it all.
    std::optional<qint64> pay(int first, int second)
    {
        const QDateTime now = QDateTime::currentDateTime();
        // idsl is sent null, so the server assigns the key and returns it in sale.keys; a missing
        // key counts as a failure, like a reply with errors.
        const Reply sale = apply(QStringLiteral("provSales"),
                                 {{DeltaRecord::Insert, {},
                                   {{QStringLiteral("idsl"), QVariant()}, {QStringLiteral("idprsn"), m_seller},
                                    {QStringLiteral("idpokup"), 0}, {QStringLiteral("saledata"), now.date().startOfDay()},
                                    {QStringLiteral("saletime"), now}, {QStringLiteral("idkind"), 2}, {QStringLiteral("done"), false}}}});
        if (!sale.ok || sale.errors || sale.keys.value(0).isNull())
            return std::nullopt;
        const qint64 idsl = sale.keys.value(0).toLongLong();
        // Temporary idoper values -1 and -2 with amounts 1 and 2 give each sale exactly two
        // Journal rows, which is the count the final checks expect.
        const Reply rows = apply(QStringLiteral("provDetails"),
                                 {{DeltaRecord::Insert, {}, row(-1, idsl, first, 1.0)}, {DeltaRecord::Insert, {}, row(-2, idsl, second, 2.0)}});
        if (!rows.ok || rows.errors)
            return std::nullopt;
        // Read with provSelect; `scalar` yields a null QVariant when the select returns no row.
        const std::optional<QVariant> time = scalar(QStringLiteral("select servertime from SrvrTime"), {});
        const std::optional<qint64> idnakl = invoice();
        // Journal is updated before Sales, so a sale marked done already has its rows' frest and
        // idnakl. A failure in either execute returns nullopt, and the payment is not
        // acknowledged.
        if (!time || !idnakl
            || !execute(QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, "
                                       "j.idnakl=:idnakl, j.catnomer = g.catnomer, j.saletime=:saletime, "
                                       "j.frest = (g.rest1 - j.amount), g.rest1 = (g.rest1 - j.amount) where j.idsl =:idsl"),
                        {*idnakl, *time, idsl})
            || !execute(QStringLiteral("update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl"),
                        {*time, 0, idsl}))
            return std::nullopt;
        // Reached only after all six requests replied ok, which is what `acknowledged` records.
        return idsl;
    }

private:
    QVariantMap row(int temporaryId, qint64 idsl, int goods, double amount)
    {
        return {{QStringLiteral("idoper"), temporaryId}, {QStringLiteral("idsl"), idsl}, {QStringLiteral("idgoods"), goods},
                {QStringLiteral("amount"), amount}, {QStringLiteral("price"), 10.0}};
    }

    Reply call(Request request, const char *operation)
    {
        request.op = QLatin1String(operation);
        // Ids start at 1 and rise by one per request on this till.
        request.id = ++m_nextId;
        const QByteArray frame = m_handler.handle(request, [](const QByteArray &) { return false; }); // small results only
        // The first four bytes of the frame are its header; the body after them is decoded and
        // read as the reply to request.op.
        return readReply(decodeFrameBody(frame.mid(4)), request.op);
    }

    Reply apply(const QString &provider, const QList<DeltaRecord> &delta)
    {
        Request r;
        r.provider = provider;
        r.delta = delta;
        return call(r, op::Apply);
    }

    bool execute(const QString &sql, const QVariantList &params)
    {
        Request r;
        r.provider = QStringLiteral("provExecute");
        r.sql = sql;
        r.params = params;
        return call(r, op::Execute).ok;
    }

    std::optional<QVariant> scalar(const QString &sql, const QVariantList &params)
    {
        Request r;
        r.provider = QStringLiteral("provSelect");
        r.sql = sql;
        r.params = params;
        const Reply reply = call(r, op::Open);
        if (!reply.ok)
            return std::nullopt;
        // An empty result gives an invalid QVariant, and invoice() reads that as not found.
        return reply.rows.value(0).value(0);
    }

    // The day's cash-sale invoice of the seller: found, else made and found.
    std::optional<qint64> invoice()
    {
        // Bound by position in this order to :otkogo, :komu, :idk and :idprsn, in both the select
        // and the insert.
        const QVariantList key{1, 0, 2, m_seller};
        const QString find = QStringLiteral("select idnakl from Naklad where (data=Date()) and (idow = 1) and (otkogo =:otkogo) "
                                            "and (komu =:komu) and (idk =:idk) and done and (idprsn =:idprsn)");
        std::optional<QVariant> found = scalar(find, key);
        // A failed select (nullopt) skips the insert and fails at the check below; only a select
        // that found nothing leads to making the invoice.
        if (found && found->isNull()) {
            if (!execute(QStringLiteral("insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                        "values(Date(), 1, :otkogo, :komu, :idk, -1, :idprsn)"),
                         key))
                return std::nullopt;
            // Selected again because the insert's reply carries no key.
            found = scalar(find, key);
        }
        if (!found || found->isNull())
            return std::nullopt;
        return found->toLongLong();
    }

    dalsrv::Database m_db;
    dalsrv::RequestHandler m_handler;
    int m_seller;
    qint64 m_nextId = 0;
};

// Every row of the statement as a list of its columns, stepped until step() returns false.
QList<QVariantList> rows(dalsrv::Database &db, const QString &sql)
{
    dalsrv::Statement s(db, sql);
    QList<QVariantList> result;
    while (s.step()) {
        QVariantList row;
        for (int i = 0; i < s.columnCount(); ++i)
            row << s.column(i);
        result << row;
    }
    return result;
}

}

class TestDalsrvDurability : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgedPaymentsSurviveAPowerCut_data()
    {
        QTest::addColumn<bool>("atSync"); // else at a write
        QTest::addColumn<int>("moment");  // the how-manieth write or sync
        QTest::addColumn<int>("lost");    // powercut::Lost
        QTest::addColumn<uint>("seed");
        // `lost` travels as an int and is cast back to powercut::Lost when the Vfs is made.
        const int all = int(powercut::Lost::All), part = int(powercut::Lost::RandomPart);
        QTest::newRow("at an early write") << false << 30 << all << 1u;
        QTest::newRow("at a write") << false << 777 << all << 2u;
        QTest::newRow("at a later write") << false << 2345 << all << 3u;
        QTest::newRow("at a sync") << true << 61 << all << 4u;
        QTest::newRow("at a later sync") << true << 250 << all << 5u;
        QTest::newRow("at a write, part of the unsynced writes kept") << false << 1000 << part << 6u;
        QTest::newRow("at a later write, part kept") << false << 2600 << part << 7u;
        QTest::newRow("at a sync, part kept") << true << 131 << part << 8u;
        QTest::newRow("at a later sync, part kept") << true << 307 << part << 9u;
    }

    void acknowledgedPaymentsSurviveAPowerCut()
    {
        QFETCH(bool, atSync);
        QFETCH(int, moment);
        QFETCH(int, lost);
        QFETCH(uint, seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        dalsrv::ServerClock clock;
        {
            // Closed at the end of this scope, before the Vfs is armed.
            dalsrv::Database db(path, clock);
            dalsrv::createSchema(db);
            for (int g = 1; g <= Goods; ++g)
                db.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, price, rest1, zak, catnomer) VALUES(%1, 'Товар %1', 10, %2, 7, 'КН-%1')")
                            .arg(g)
                            .arg(Stock));
        }

        QList<qint64> acknowledged;
        {
            powercut::Vfs vfs(powercut::Lost(lost), seed);
            // Only one kind of cut is armed per row: the moment counts writes or syncs.
            atSync ? vfs.cutAtSync(moment) : vfs.cutAtWrite(moment);
            Till first(path, clock, 1), second(path, clock, 2);
            // Stops when the power is cut or after 1000 payments; if the moment was never reached,
            // the QVERIFY2 below fails the row.
            for (int p = 0; p < 1000 && !vfs.isCut(); ++p) {
                // Even p pays at the first till and odd p at the second. For example, p = 5 uses
                // the second till with goods 6 and 1.
                Till &till = p % 2 ? second : first;
                if (const std::optional<qint64> idsl = till.pay(1 + p % Goods, 1 + (p + 1) % Goods))
                    acknowledged << *idsl;
            }
            QVERIFY2(vfs.isCut(), "the power was never cut");
            vfs.restoreDefault(); // the reboot: what follows opens the files as they are on the disk
        }

        dalsrv::Database db(path, clock);
        // A sound file answers integrity_check with a single row, "ok".
        QCOMPARE(rows(db, QStringLiteral("PRAGMA integrity_check")), (QList<QVariantList>{{QStringLiteral("ok")}}));
        for (const qint64 idsl : acknowledged) {
            // done is stored as -1 when the update set it true.
            QCOMPARE(rows(db, QStringLiteral("SELECT done FROM Sales WHERE idsl = %1").arg(idsl)), (QList<QVariantList>{{-1}}));
            // Both of the sale's rows must carry an invoice and a frest, the marks of the Journal
            // update.
            QCOMPARE(rows(db, QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = %1 AND idnakl > 0 AND frest IS NOT NULL").arg(idsl)),
                     (QList<QVariantList>{{2}}));
        }
        // Whatever was not acknowledged is all there or not at all: the rows of a document, the move
        // of its stock.
        QCOMPARE(rows(db, QStringLiteral("SELECT count(*) FROM (SELECT idsl FROM Journal GROUP BY idsl "
                                         "HAVING count(*) <> 2 OR count(frest) NOT IN (0, 2))")),
                 (QList<QVariantList>{{0}}));
        // Only rows with frest set had their stock moved. If a goods' rest1 differs from Stock
        // minus those amounts, a stock move was kept or lost apart from its rows.
        QCOMPARE(rows(db, QStringLiteral("SELECT count(*) FROM Goods g WHERE g.rest1 <> %1 - "
                                         "(SELECT coalesce(sum(amount), 0) FROM Journal j WHERE j.idgoods = g.idgoods AND j.frest IS NOT NULL)")
                              .arg(Stock)),
                 (QList<QVariantList>{{0}}));
        // A payment cut after its last update but before its reply reached pay() may be stored
        // done without being acknowledged, so this is a lower bound.
        QVERIFY(rows(db, QStringLiteral("SELECT count(*) FROM Sales WHERE done <> 0")).value(0).value(0).toLongLong() >= acknowledged.size());
    }
};

RZ_TEST_MAIN(TestDalsrvDurability)
#include "tst_dalsrv_durability.moc"
