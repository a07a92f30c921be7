// The data object's documents against a real dalsrv: the text of the sales list, the row fields,
// new documents and rows, saving and its rejection, deleting, the row check and the sums.

#include "CommandRecorder.h"
#include "ShopDocuments.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/Command.h"
#include "core/Mediator.h"
#include "data/MidasData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QLocale>

using testenv::addDocument;
using testenv::addRow;
using testenv::ShopFixture;

namespace {

// Stands for an empty field in the data rows; a default-constructed QVariant is null, so the
// isNull checks below take it as "no value".
const QVariant Null;

// Reads the current record's field as a QVariant, so the tests can check nullness and compare a
// field with an exact value and type.
QVariant value(TClientDataSet *set, const char *field) { return set->FieldByName(QLatin1String(field))->Value(); }

// Walks the details from First to Eof and collects each row's idoper in dataset order. Afterwards
// the cursor is past the last row, so the current row is moved; a caller that needs a particular
// row must Locate it again.
QList<int> idopers(TClientDataSet *details)
{
    QList<int> ids;
    for (details->First(); !details->Eof(); details->Next())
        ids << details->FieldByName(QStringLiteral("idoper"))->AsInteger();
    return ids;
}

}

// Each test seeds the shop through m_open.open with a lambda, or through openShop. Two data-driven
// tests open the shop only for their first data row and reuse it for the rows after it. Those
// tests must Delete or Cancel their appended row, so the next data row starts on document 11 again
// with none of its own rows. cleanupTestCase closes whatever is still open.
class TestDocuments : public QObject
{
    Q_OBJECT

    testenv::OpenShop m_open;
    // Today's open documents 10 and 11 of "Анна", document 10 with two rows.
    bool openShop()
    {
        // The addDocument arguments are the id, the seller, the kind (2 sale, 6 return, 7
        // write-off, as the tests below use them) and the buyer, 0 meaning cash. The addRow
        // arguments are idoper, idsl, goods, quantity and price. Document 11 gets no rows, which
        // the tests on document 11 rely on.
        return m_open.open([](ShopFixture &shop) {
            addDocument(shop, 10, 1, 2, 0, false);
            addDocument(shop, 11, 1, 2, 0, false);
            // Row 100 is 2 × 30.0, whose onsum 60 is checked in rowFieldsOfTheFocusedDocument. Row
            // 101 is 1 × 55.5, which shows as "55,50".
            addRow(shop, 100, 10, 1, 2.0, 30.0);
            addRow(shop, 101, 10, 2, 1.0, 55.5);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The mediator must be up before any test opens a data object, and it is shut down only
        // after m_open is closed.
        MediatorStartup();
        // The Russian locale also gives the comma decimal separator that the DisplayText checks
        // expect, e.g. "55,50".
        QLocale::setDefault(QLocale(QLocale::Russian)); // long time format "14:05:09"
    }
    void cleanupTestCase()
    {
        // Closes the last opened shop while the mediator is still running; MediatorShutdown comes
        // after it.
        m_open.close();
        MediatorShutdown();
    }

    void documentText_data()
    {
        QTest::addColumn<QVariant>("idkind");
        QTest::addColumn<int>("idpokup");
        QTest::addColumn<QVariant>("saletime");
        QTest::addColumn<QString>("text");
        // 1899-12-30 is day zero of the Delphi/OLE date system, so this value holds only the time
        // of day 14:05:09, as a saletime field would.
        const QVariant t = QDateTime(QDate(1899, 12, 30), QTime(14, 5, 9));
        // Kind 2 with buyer 0 or -1 gives the time alone. A buyer above 0 adds five spaces and the
        // buyer's nik in quotes, and a quote inside the nik is doubled.
        QTest::newRow("cash sale") << QVariant(2) << 0 << t << QStringLiteral("14:05:09");
        QTest::newRow("sale, negative buyer") << QVariant(2) << -1 << t << QStringLiteral("14:05:09");
        QTest::newRow("sale to a buyer") << QVariant(2) << 5 << t << QStringLiteral("14:05:09     'Смирнов'");
        QTest::newRow("quote doubled") << QVariant(2) << 6 << t << QStringLiteral("14:05:09     'О''Нил'");
        // Buyer 99 has no Rekvizit record, and buyer 7 has one with a NULL nik. Both fall back to
        // the same placeholder name.
        QTest::newRow("unknown buyer") << QVariant(2) << 99 << t << QStringLiteral("14:05:09     'имя не назначено'");
        QTest::newRow("buyer without nik") << QVariant(2) << 7 << t << QStringLiteral("14:05:09     'имя не назначено'");
        // A return (kind 6) shows its word and adds "от" with the nik only when there is a buyer.
        // A write-off (kind 7) ignores the buyer.
        QTest::newRow("return from a buyer") << QVariant(6) << 5 << t
                                             << QStringLiteral("14:05:09     Возврат от 'Смирнов'");
        QTest::newRow("cash return") << QVariant(6) << 0 << t << QStringLiteral("14:05:09     Возврат");
        QTest::newRow("write-off with buyer") << QVariant(7) << 5 << t << QStringLiteral("14:05:09     Брак");
        QTest::newRow("write-off") << QVariant(7) << 0 << t << QStringLiteral("14:05:09     Брак");
        // An unknown kind, a null kind or a null time each give an empty text rather than a
        // partial one.
        QTest::newRow("other kind") << QVariant(8) << 5 << t << QString();
        QTest::newRow("no kind") << QVariant() << 5 << t << QString();
        QTest::newRow("no time") << QVariant(2) << 5 << QVariant() << QString();
    }

    void documentText()
    {
        QFETCH(QVariant, idkind);
        QFETCH(int, idpokup);
        QFETCH(QVariant, saletime);
        QFETCH(QString, text);
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            // The buyer without a nik is inserted here and not by the fixture, so the "unknown
            // buyer" case (99) and the "nik is NULL" case are distinct.
            shop.exec(QStringLiteral("INSERT INTO Rekvizit(idr, name, nik, special) VALUES (7, 'Безымянный', NULL, 3)"));
            addDocument(shop, 1, 1, idkind, idpokup, false, saletime);
        }));
        // The single document is the current record, so both the text and Pokup are read from it.
        // Pokup returns the stored idpokup even when that is -1 or a buyer that does not exist.
        QCOMPARE(m_open.sales->RecordCount(), 1);
        QCOMPARE(m_open.sales->FieldByName(QStringLiteral("data"))->AsString(), text);
        QCOMPARE(m_open.data->Pokup(), idpokup); // the buyer of the focused document
    }

    void rowFieldsOfTheFocusedDocument()
    {
        QVERIFY(openShop());
        // Moving the sales cursor makes the details show only document 10's rows, 100 and 101.
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        QCOMPARE(m_open.details->RecordCount(), 2);
        // recnum is the row's position within the document, not its idoper; the first row reads
        // "1".
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("recnum"))->AsString(), QStringLiteral("1"));
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("onsum"))->AsFloat(), 60.0);
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Хлеб"));
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("edizm"))->AsString(), QStringLiteral("шт"));
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("idmark"))->AsString(), QStringLiteral("1"));
        m_open.details->Last();
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("recnum"))->AsString(), QStringLiteral("2"));
        // DisplayText formats to two decimals under the default locale. The value 55.5 becomes
        // "55,50", while AsFloat would give 55.5.
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("onsum"))->DisplayText(), QStringLiteral("55,50"));

        // A row being appended has no number yet.
        m_open.data->NewRow();
        // An appended row that is not yet posted shows ">" for its number. It takes idsl from the
        // current document, and idnakl stays null.
        QCOMPARE(m_open.details->FieldByName(QStringLiteral("recnum"))->AsString(), QStringLiteral(">"));
        QCOMPARE(value(m_open.details, "idsl"), QVariant(10));
        QVERIFY(value(m_open.details, "idnakl").isNull());
        // Cancel discards the appended row, so the shop state this test leaves behind keeps only
        // the seeded rows.
        m_open.details->Cancel();
    }

    void rowSumIsNullUntilPriceAndAmount_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("onsum");
        QTest::newRow("neither") << Null << Null << Null;
        QTest::newRow("price only") << QVariant(12.5) << Null << Null;
        QTest::newRow("amount only") << Null << QVariant(2.0) << Null;
        // onsum is null until both factors are present. A zero quantity still gives a sum of 0,
        // not null.
        QTest::newRow("both") << QVariant(12.5) << QVariant(2.0) << QVariant(25.0);
        QTest::newRow("zero amount") << QVariant(12.5) << QVariant(0.0) << QVariant(0.0);
        // The row's sum is what the buyer pays: 347,945 in whole kopecks.
        QTest::newRow("half a kopeck") << QVariant(695.89) << QVariant(0.5) << QVariant(347.95);
    }

    void rowSumIsNullUntilPriceAndAmount()
    {
        QFETCH(QVariant, price);
        QFETCH(QVariant, amount);
        QFETCH(QVariant, onsum);
        // The shop is opened only when no data object exists yet, that is for the first data row.
        // Later rows reuse it.
        if (!m_open.data)
            QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 11));
        m_open.data->NewRow();
        // Goods are set first, because a row without goods refuses a quantity or a price (see the
        // next test).
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        m_open.details->FieldByName(QStringLiteral("price"))->SetValue(price);
        m_open.details->FieldByName(QStringLiteral("amount"))->SetValue(amount);
        const QVariant sum = value(m_open.details, "onsum");
        QCOMPARE(sum.isNull(), onsum.isNull());
        if (!onsum.isNull())
            QCOMPARE(sum.toDouble(), onsum.toDouble());
        // Posted, a missing price or amount becomes 0.
        m_open.details->Post();
        QCOMPARE(value(m_open.details, "price").toDouble(), price.isNull() ? 0.0 : price.toDouble());
        QCOMPARE(value(m_open.details, "amount").toDouble(), amount.isNull() ? 0.0 : amount.toDouble());
        QVERIFY(!value(m_open.details, "onsum").isNull());
        // Removes the posted row, so the next data row again appends into document 11 with none of
        // its own rows.
        m_open.details->Delete();
    }

    // A quantity and a price are of a row's goods: a row without goods takes neither, and a row
    // with goods keeps them; a refused value leaves the row as it was.
    void aRowWithoutGoodsTakesNoQuantityOrPrice_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("quantity") << "amount";
        QTest::newRow("price") << "price";
    }

    void aRowWithoutGoodsTakesNoQuantityOrPrice()
    {
        QFETCH(QString, field);
        if (!m_open.data)
            QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 11));
        m_open.data->NewRow();
        TField *value = m_open.details->FieldByName(field);
        TField *goods = m_open.details->FieldByName(QStringLiteral("idgoods"));
        // The expected message for the refused clearing of the goods.
        const QString refusal = QStringLiteral("В строке нет товара: введите код или наименование товара");
        // With no goods in the row, setting the quantity or price throws. The field stays null and
        // the row is not marked as modified.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, value->SetAsFloat(2));
        QVERIFY(value->IsNull());
        QVERIFY(!m_open.details->Modified());
        goods->SetAsInteger(3);
        // Once the row has goods, the same value is accepted.
        value->SetAsFloat(2);
        try {
            // Clearing the goods of a row that already holds a quantity or price is refused. The
            // catch checks the message, and the lines after it check that neither field changed.
            goods->Clear();
            QFAIL("the goods went");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), refusal);
        }
        QCOMPARE(goods->AsInteger(), 3);
        QCOMPARE(value->AsFloat(), 2.0);
        // Cancel drops the appended row, so the shared open shop is left for the other data row of
        // this test.
        m_open.details->Cancel();
    }

    void temporaryIdsRunDownAcrossDocuments()
    {
        QVERIFY(openShop());
        // Temporary ids are negative and count down from -1. NextOperId reports the next one
        // without taking it.
        QCOMPARE(m_open.data->NextOperId(), -1);
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        m_open.data->NewRow();
        QCOMPARE(value(m_open.details, "idoper"), QVariant(-1));
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        // NewRow first posts the current row because its goods were set; the new row then takes
        // -2.
        m_open.data->NewRow(); // the changed row is posted first
        QCOMPARE(value(m_open.details, "idoper"), QVariant(-2));
        // Scrolling to another document drops the untouched row -2. Its id is not handed out
        // again: the next row gets -3, and the counter is shared by all documents.
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 11)); // the untouched row is dropped
        m_open.data->NewRow();
        QCOMPARE(value(m_open.details, "idoper"), QVariant(-3));
        QCOMPARE(value(m_open.details, "idsl"), QVariant(11));
        QCOMPARE(m_open.data->NextOperId(), -4);
    }

    void pendingRowPostedOrDroppedOnScroll_data()
    {
        QTest::addColumn<bool>("touched");
        QTest::newRow("changed row posted") << true;
        QTest::newRow("untouched row dropped") << false;
    }

    void pendingRowPostedOrDroppedOnScroll()
    {
        QFETCH(bool, touched);
        QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        m_open.data->NewRow();
        if (touched)
            m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 11));
        // Document 11 has no rows of its own. ChangeCount still counts the row posted in document
        // 10, so it spans every document's details, not just the visible ones.
        QCOMPARE(m_open.details->RecordCount(), 0);
        QCOMPARE(m_open.details->ChangeCount(), touched ? 1 : 0);
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        // The posted row returns with document 10, which now has 3 rows. The untouched row is
        // gone, which leaves the seeded 2.
        QCOMPARE(m_open.details->RecordCount(), touched ? 3 : 2);
        if (touched) {
            QVERIFY(m_open.details->Locate(QStringLiteral("idoper"), -1));
            // Posting with no quantity or price stored 0.0 in each, as
            // rowSumIsNullUntilPriceAndAmount also shows.
            QCOMPARE(value(m_open.details, "amount"), QVariant(0.0));
            QCOMPARE(value(m_open.details, "price"), QVariant(0.0));
        }
    }

    void newDocumentsOfEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sale") << 2;
        QTest::newRow("return") << 6;
        QTest::newRow("write-off") << 7;
    }

    void newDocumentsOfEachKind()
    {
        QFETCH(int, kind);
        QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        // A buyer is set on the old document before the new one is made. The check below shows
        // that the new document does not inherit it.
        m_open.data->SetPokup(5);
        // One second of slack, because the stored sale time may be truncated to whole seconds
        // before this test reads it.
        const QTime before = QTime::currentTime().addSecs(-1);
        if (kind == 2)
            m_open.data->NewSale();
        else if (kind == 6)
            m_open.data->NewVozvrat();
        else
            m_open.data->NewBrak();

        // The new document is current, with the server's id, and holds one fresh row.
        const int idsl = m_open.sales->FieldByName(QStringLiteral("idsl"))->AsInteger();
        // The id comes from the server, above the seeded 10 and 11. ChangeCount 0 shows the insert
        // was already applied, not left pending.
        QVERIFY(idsl > 11);
        QCOMPARE(m_open.sales->ChangeCount(), 0);
        QCOMPARE(m_open.data->Pokup(), 0);
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT idprsn, idpokup, idkind, done FROM Sales WHERE idsl = ?"), {idsl}),
                 (QList<QVariantList>{{1, 0, kind, 0}}));
        QCOMPARE(m_open.sales->FieldByName(QStringLiteral("saledata"))->AsDateTime().date(), QDate::currentDate());
        QVERIFY(m_open.sales->FieldByName(QStringLiteral("saletime"))->AsDateTime().time() >= before);
        // RecordCount 0 with recnum ">" means the fresh row is still in append state and not yet
        // posted.
        QCOMPARE(m_open.details->RecordCount(), 0);
        QCOMPARE(value(m_open.details, "recnum"), QVariant(QStringLiteral(">")));
        QCOMPARE(value(m_open.details, "idsl"), QVariant(idsl));

        // Two rows typed, an untouched third one; the save sends the two and brings back their ids.
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(1);
        m_open.details->FieldByName(QStringLiteral("amount"))->SetAsFloat(2);
        m_open.details->FieldByName(QStringLiteral("price"))->SetAsFloat(30);
        // The first row (goods 1, 2 × 30) is posted here. The second has goods 3 and quantity 0.5
        // but no price, so posting stores a price of 0.
        m_open.data->NewRow();
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        m_open.details->FieldByName(QStringLiteral("amount"))->SetAsFloat(0.5);
        m_open.data->NewRow();
        // The third row is untouched and is dropped. Only the two posted rows are sent, and after
        // that the change log is empty.
        m_open.data->SaveDetails();
        QCOMPARE(m_open.details->ChangeCount(), 0);
        const QList<QVariantList> stored = m_open.shop->rows(
            QStringLiteral("SELECT idoper, idgoods, amount, price FROM Journal WHERE idsl = ? ORDER BY idgoods"), {idsl});
        QCOMPARE(stored.size(), 2);
        // The server's ids are positive, replacing the local -1 and -2. Both lists are sorted
        // before comparing, because the details and the ORDER BY idgoods query may list them in
        // different orders.
        QVERIFY(stored[0][0].toInt() > 0 && stored[1][0].toInt() > 0);
        QCOMPARE(stored[0].mid(1), (QVariantList{1, 2.0, 30.0}));
        QCOMPARE(stored[1].mid(1), (QVariantList{3, 0.5, 0.0}));
        QList<int> local = idopers(m_open.details);
        std::sort(local.begin(), local.end());
        QList<int> server{stored[0][0].toInt(), stored[1][0].toInt()};
        std::sort(server.begin(), server.end());
        QCOMPARE(local, server);

        // Nothing logged: nothing sent, nothing refreshed.
        m_open.shop->exec(QStringLiteral("UPDATE Journal SET amount = 7 WHERE idsl = ? AND idgoods = 1"), {idsl});
        // With an empty change log SaveDetails does not refresh, so the local quantity stays 2.0
        // instead of the server's 7.
        m_open.data->SaveDetails();
        QVERIFY(m_open.details->Locate(QStringLiteral("idgoods"), 1));
        QCOMPARE(value(m_open.details, "amount"), QVariant(2.0));
    }

    // A till whose clock is a day off the server's: its new document is of the server's day, so it
    // is in the day's list, and the next start keeps it.
    void newDocumentTakesTheServersDate_data()
    {
        QTest::addColumn<int>("serverAhead"); // days
        QTest::newRow("the till's clock a day behind") << 1;
        QTest::newRow("the till's clock a day ahead") << -1;
    }

    void newDocumentTakesTheServersDate()
    {
        QFETCH(int, serverAhead);
        // serverAhead shifts the server's day relative to the till's clock: +1 puts the server a
        // day later, -1 a day earlier.
        const QDate serverDay = QDate::currentDate().addDays(serverAhead);
        ShopFixture shop;
        // The fixture starts the server with "--now" set to noon of that day. The test then checks
        // that the new sale's saledata matches it.
        QVERIFY(shop.start({QStringLiteral("--now"), QDateTime(serverDay, QTime(12, 0)).toString(Qt::ISODate)}));
        shop.seedSmallShop();
        {
            // The till's shared_ptr ends at the closing brace, so the check after it reads with a
            // second data object opened afresh.
            const std::shared_ptr<TMidasData> till = testenv::OpenDataObject(0);
            QVERIFY(till);
            till->NewSale();
            TClientDataSet *sales = till->DataSetByName(QStringLiteral("cdstSales"));
            QCOMPARE(sales->RecordCount(), 1);
            QCOMPARE(sales->FieldByName(QStringLiteral("saledata"))->AsDateTime().date(), serverDay);
        }
        const std::shared_ptr<TMidasData> nextStart = testenv::OpenDataObject(0);
        QVERIFY(nextStart);
        // The restarted object lists the document in its day's sales. This holds only because its
        // date is the server's day.
        QCOMPARE(nextStart->DataSetByName(QStringLiteral("cdstSales"))->RecordCount(), 1);
        QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 1);
    }

    // Two tills of one seller. A document the other till adds between this till's apply and its
    // refresh has the higher id, yet the document this till made becomes current and gets the new
    // row. A server that names no key leaves the last document to be taken, as it always was.
    void theNewDocumentIsTheOneThisTillMade_data()
    {
        QTest::addColumn<bool>("otherTillMeanwhile");
        QTest::addColumn<bool>("keysNamed");
        QTest::newRow("another till adds one meanwhile") << true << true;
        QTest::newRow("a server that names no key") << false << false;
    }

    void theNewDocumentIsTheOneThisTillMade()
    {
        QFETCH(bool, otherTillMeanwhile);
        QFETCH(bool, keysNamed);
        QVERIFY(openShop());
        const std::shared_ptr<TMidasData> otherTill = testenv::OpenDataObject(0); // the same seller
        QVERIFY(otherTill);
        // The interposer sits in the sales dataset's path to the server. dropKeys makes it
        // withhold the keys the server names, and afterApply runs between this till's apply and
        // its refresh.
        const auto interposer = testenv::Interposer::Between(*m_open.sales);
        interposer->dropKeys = !keysNamed;
        if (otherTillMeanwhile)
            interposer->afterApply = [&] { otherTill->NewVozvrat(); };
        m_open.data->NewSale();

        const int idsl = m_open.sales->FieldByName(QStringLiteral("idsl"))->AsInteger();
        // The current document is still kind 2, the sale this till made, not the other till's kind
        // 6 return. The server agrees on the kind.
        QCOMPARE(m_open.sales->FieldByName(QStringLiteral("idkind"))->AsInteger(), 2);
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT idkind FROM Sales WHERE idsl = ?"), {idsl}).toInt(), 2);
        QCOMPARE(value(m_open.details, "idsl"), QVariant(idsl)); // the new row is the new document's
        const int highest = m_open.shop->scalar(QStringLiteral("SELECT max(idsl) FROM Sales")).toInt();
        // Only in the first case is there a higher id. In the no-key case the last document is
        // also this till's own, so the fallback still lands on the new sale.
        QCOMPARE(highest > idsl, otherTillMeanwhile);
    }

    void newDocumentRefusedByTheServer()
    {
        QVERIFY(openShop());
        // The trigger makes every insert into Sales fail on the server, so applying the new
        // document is rejected.
        m_open.shop->exec(QStringLiteral(
            "CREATE TRIGGER RefuseSales BEFORE INSERT ON Sales BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        try {
            m_open.data->NewSale();
            QFAIL("the new document was not refused");
        } catch (const EApplyUpdates &e) {
            QCOMPARE(e.Message(), QStringLiteral("Новая запись не создана"));
        }
        // The rejected insert remains in the change log, with no server id.
        QCOMPARE(m_open.sales->ChangeCount(), 1); // the record stays, unapplied
        QVERIFY(value(m_open.sales, "idsl").isNull());
        // NextOperId is still -1, so NewSale stopped before appending the document's first row.
        QCOMPARE(m_open.data->NextOperId(), -1); // no row appended
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 2);
    }

    void rejectedSaveRevertsTheRows_data()
    {
        QTest::addColumn<QString>("otherClient");
        QTest::newRow("row changed on the server") << QStringLiteral("UPDATE Journal SET amount = 9 WHERE idoper = 100");
        QTest::newRow("row deleted on the server") << QStringLiteral("DELETE FROM Journal WHERE idoper = 100");
    }

    void rejectedSaveRevertsTheRows()
    {
        QFETCH(QString, otherClient);
        QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        // A snapshot taken before the other client's change. It is used at the end to prove that
        // the other client's statement altered the table.
        const QList<QVariantList> before = m_open.shop->rows(QStringLiteral("SELECT * FROM Journal ORDER BY idoper"));
        // Row 100 edited, row 101 deleted, a new row typed.
        QVERIFY(m_open.details->Locate(QStringLiteral("idoper"), 100));
        m_open.details->Edit();
        m_open.details->FieldByName(QStringLiteral("amount"))->SetAsFloat(5);
        m_open.details->Post();
        QVERIFY(m_open.details->Locate(QStringLiteral("idoper"), 101));
        m_open.details->Delete();
        m_open.data->NewRow();
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        // A second client changes or deletes row 100 on the server after this till read it. This
        // makes the till's save of row 100 conflict.
        m_open.shop->exec(otherClient);
        const QList<QVariantList> changed = m_open.shop->rows(QStringLiteral("SELECT * FROM Journal ORDER BY idoper"));

        try {
            // The save holds three changes: row 100 edited, row 101 deleted and a new row with
            // goods 3. Rows 100 and 101 are the ones removed or altered here.
            m_open.data->SaveDetails();
            QFAIL("the save was not rejected");
        } catch (const EApplyUpdates &e) {
            QCOMPARE(e.Message(), QStringLiteral("Изменения не сохранены"));
        }
        // The rejection empties the change log. The local rows return to 100 and 101 as last read,
        // not re-read from the server, so row 100 shows 2.0 even when the server holds 9 or has
        // deleted it.
        QCOMPARE(m_open.details->ChangeCount(), 0);
        QCOMPARE(idopers(m_open.details), (QList<int>{100, 101}));
        QVERIFY(m_open.details->Locate(QStringLiteral("idoper"), 100));
        QCOMPARE(value(m_open.details, "amount"), QVariant(2.0)); // as last read
        // Nothing of the rejected save reached the server.
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT * FROM Journal ORDER BY idoper")), changed);
        // Without this check an otherClient statement that changed nothing would let the previous
        // comparison pass trivially.
        QVERIFY(changed != before);
    }

    void deleteDocument()
    {
        QVERIFY(openShop());
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 10));
        // Deletes document 10 on the server together with its Journal rows. The count is 0 because
        // document 11 never had any.
        m_open.data->DeleteSale();
        QCOMPARE(m_open.shop->rows(QStringLiteral("SELECT idsl FROM Sales")), (QList<QVariantList>{{11}}));
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT count(*) FROM Journal")).toInt(), 0);
        QCOMPARE(m_open.sales->RecordCount(), 1);
        QCOMPARE(m_open.sales->ChangeCount(), 0); // the local delete is not sent again
        // The list keeps one document, and document 11 becomes current.
        QCOMPARE(value(m_open.sales, "idsl"), QVariant(11));

        // Rows typed into a document and not saved go with it: no later save sends them.
        m_open.data->NewRow();
        m_open.details->FieldByName(QStringLiteral("idgoods"))->SetAsInteger(3);
        m_open.details->FieldByName(QStringLiteral("amount"))->SetAsFloat(1);
        m_open.details->Post();
        QCOMPARE(m_open.details->ChangeCount(), 1);
        // Deleting document 11 also discards the row posted into it, so the details' change log is
        // empty and the SaveDetails after it sends nothing.
        m_open.data->DeleteSale();
        QCOMPARE(m_open.sales->RecordCount(), 0);
        QCOMPARE(m_open.details->ChangeCount(), 0);
        m_open.data->SaveDetails();
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT count(*) FROM Journal")).toInt(), 0);
        // With no documents left, DeleteSale does not throw and GetIdsl reports -1.
        m_open.data->DeleteSale(); // no document: the statements delete nothing
        QCOMPARE(m_open.data->GetIdsl(), -1);
        QCOMPARE(m_open.shop->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 0);
    }

    void checkDetails_data()
    {
        QTest::addColumn<QVariantList>("amounts");
        QTest::addColumn<bool>("result");
        // A row counts as missing its quantity when the amount is 0 or empty. In "empty, 0" the
        // row made current is the one with 0, at index 1, not the empty one before it.
        QTest::addColumn<int>("current"); // index of the row made current, -1 when not checked
        QTest::newRow("3, 0, empty") << QVariantList{3.0, 0.0, Null} << false << 1;
        QTest::newRow("3, empty") << QVariantList{3.0, Null} << false << 1;
        QTest::newRow("empty, 0") << QVariantList{Null, 0.0} << false << 1;
        // With no rows the check fails without moving to a row, but it still sends the
        // enter-amount command.
        QTest::newRow("no rows") << QVariantList{} << false << -1;
        QTest::newRow("3, 1") << QVariantList{3.0, 1.0} << true << -1;
    }

    void checkDetails()
    {
        QFETCH(QVariantList, amounts);
        QFETCH(bool, result);
        QFETCH(int, current);
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            for (int i = 0; i < amounts.size(); ++i)
                addRow(shop, 200 + i, 1, 1, amounts[i], 30.0);
        }));
        // Starts from the first row, so the check's move to an offending row is visible. The
        // recorder is created before the call so that it catches the commands sent during it.
        m_open.details->First();
        testenv::CommandRecorder commands;
        QCOMPARE(m_open.data->CheckDetails(), result);
        // A passing check sends no command. A failing one sends exactly one cmdEnterAmount.
        QCOMPARE(commands.codes, result ? QList<std::uint8_t>{} : QList<std::uint8_t>{cmdEnterAmount});
        if (current >= 0)
            QCOMPARE(value(m_open.details, "idoper"), QVariant(200 + current));
    }

    // The sum a buyer pays: the rows' sums as they show, in whole kopecks, added exactly.
    void saleSum_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows"); // goods, quantity, price
        QTest::addColumn<double>("sum");
        // 2 × 10.00 = 20.00, plus 1 × 5.50, gives 25.50.
        QTest::newRow("2 x 10,00 + 5,50") << QList<QVariantList>{{1, 2.0, 10.0}, {2, 1.0, 5.5}} << 25.5;
        // Each half of 695.89 is 347.945, which rounds to 347.95; two of them give 695.90, not the
        // unrounded 695.89.
        QTest::newRow("two halves of 695,89") << QList<QVariantList>{{3, 0.5, 695.89}, {3, 0.5, 695.89}} << 695.90;
        // The rows give 140.40 + 90.95 + 347.95 (from 347.945) + 169.02 (from 169.015) = 748.32.
        // Adding the unrounded sums and rounding once would give 748.31.
        QTest::newRow("140,40 + 90,95 + 347,95 + 169,02")
            << QList<QVariantList>{{1, 1.0, 140.40}, {2, 1.0, 90.95}, {3, 0.5, 695.89}, {3, 0.5, 338.03}} << 748.32;
    }
    void saleSum()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(double, sum);
        QVERIFY(m_open.open([&rows](ShopFixture &shop) {
            addDocument(shop, 1, 1, 2, 0, false);
            addDocument(shop, 2, 1, 2, 0, false);
            for (int i = 0; i < rows.size(); ++i)
                addRow(shop, i + 1, 1, rows[i].at(0).toInt(), rows[i].at(1), rows[i].at(2));
            // Document 2's row of 4 × 100 must not be counted. It shows that only the current
            // document's rows are summed.
            addRow(shop, 100, 2, 2, 4.0, 100.0);
        }));
        QVERIFY(m_open.sales->Locate(QStringLiteral("idsl"), 1));
        m_open.details->First();
        QCOMPARE(m_open.data->GetSaleSum(), sum);
        // GetSaleSum walks the rows and leaves the cursor on the last one, RecNo equal to the row
        // count. It turns the controls back on before returning.
        QCOMPARE(m_open.details->RecNo(), rows.size());
        QVERIFY(!m_open.details->ControlsDisabled());
    }

    void cashSum_data()
    {
        QTest::addColumn<bool>("withCashDocuments");
        QTest::addColumn<bool>("halfKopecks");
        QTest::addColumn<double>("sum");
        QTest::newRow("none paid in cash") << false << false << 0.0;
        QTest::newRow("sales 100, return 30") << true << false << 70.0;
        // As the checks print them: 695,90 + 22,63 sold, 140,40 returned.
        QTest::newRow("half kopecks") << true << true << 578.13;
    }

    void cashSum()
    {
        QFETCH(bool, withCashDocuments);
        QFETCH(bool, halfKopecks);
        QFETCH(double, sum);
        QVERIFY(m_open.open([&](ShopFixture &shop) {
            // The documents open, their rows, then the payments, as at the counter: a row needs its
            // document, and a paid document takes no more rows.
            // Never counted: a sale to a buyer, a write-off, an unpaid sale, another seller's sale.
            addDocument(shop, 1, 1, 2, 5, false);
            addDocument(shop, 2, 1, 7, 0, false);
            addDocument(shop, 3, 1, 2, 0, false);
            addDocument(shop, 4, 2, 2, 0, false);
            addDocument(shop, 5, 1, 6, 5, false);
            if (withCashDocuments) {
                addDocument(shop, 6, 1, 2, 0, false);
                addDocument(shop, 7, 1, 2, 0, false);
                addDocument(shop, 8, 1, 6, 0, false);
            }
            for (int idsl = 1; idsl <= 5; ++idsl)
                addRow(shop, idsl, idsl, 1, 1.0, 1000.0);
            if (withCashDocuments && !halfKopecks) {
                // Sales 6 and 7 come to 2 × 30 + 40 = 100, and the return 8 is 0.5 × 60 = 30, so
                // the cash sum is 70.
                addRow(shop, 6, 6, 1, 2.0, 30.0);
                addRow(shop, 7, 7, 2, 1.0, 40.0);
                addRow(shop, 8, 8, 3, 0.5, 60.0);
            }
            if (halfKopecks) {
                // Document 6 is 347.95 + 347.95 = 695.90 and document 7 is 22.625, rounded to
                // 22.63. The return 8 is 140.395, rounded to 140.40, plus a row without a quantity
                // that adds nothing. 695.90 + 22.63 − 140.40 = 578.13.
                addRow(shop, 6, 6, 3, 0.5, 695.89);
                addRow(shop, 7, 6, 3, 0.5, 695.89);
                addRow(shop, 8, 7, 2, 0.5, 45.25);
                addRow(shop, 9, 8, 3, 0.5, 280.79);
                addRow(shop, 10, 8, 1, QVariant(), 30.0); // a row without a quantity has no sum
            }
            // Every document except 3 is marked done after its rows are added, so document 3 is
            // the one unpaid sale.
            shop.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl <> 3"));
        }));
        QCOMPARE(m_open.data->GetCashSum(), sum);
    }
};

RZ_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
