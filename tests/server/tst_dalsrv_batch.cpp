// A batch of statements is one step on the server: kept whole or not at all, its statements seeing one
// time, and refused as a conflict when a statement comes to another number of rows than the till
// expected. An apply sent again under its token is kept once. And the rules that keep a document's
// rows and its stock together: a row needs its document, a row whose stock moved stays as it moved,
// and a document's revision counts every change of what it sells.

#include "ShopOnServer.h"
#include "TestEnv.h"

#include <QTemporaryDir>

using namespace protocol;
using testenv::RawClient;
using testenv::recordValues;
using testenv::ServerProcess;

namespace {

// Refusal texts the server gives, compared whole or by containment against a reply's error message
// or apply messages; kPaidRows is what a row written into a paid document brings, kNoDocument what
// a row without an existing document brings, kMovedRow what a change or deletion of a stock-moved
// row brings.
const char kPaidRows[] = "Документ уже оплачен: его строки нельзя изменить";
const char kNoDocument[] = "Документ удалён: в него нельзя записать строки";
const char kMovedRow[] = "Строки документа уже проведены по складу: их нельзя изменить или удалить, документ можно только оплатить";

// Document numbers the seed creates, named for the state each is in; every one starts at revision
// 5, and Missing is never inserted, so a row pointing at it has no document.
constexpr int Open = 80;    // open: rows 800 (goods 1 x 2), 801 (goods 2 x 1)
constexpr int Other = 81;   // open: row 810 (goods 1 x 1)
constexpr int Cut = 82;     // open, its payment cut short by an older version: row 820 moved, 821 not
constexpr int Paid = 83;    // paid: row 830, moved
constexpr int Missing = 99; // no such document

// The payment as the workstation sends it: the stock move, then the paid mark of the revision seen.
const char kStockMove[] =
    "update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, j.idnakl=:idnakl, "
    "j.catnomer = g.catnomer, j.saletime=Now(), j.frest = (g.rest1 - j.amount), g.rest1 = (g.rest1 - j.amount) "
    "where j.idsl =:idsl and IsNull(j.idnakl)";
// The revision in the where clause makes this a guard: with a revision other than the stored one
// it changes 0 rows, which a batch's expected count of 1 turns into a Conflict.
const char kPaidMark[] =
    "update Sales set done = true, saletime = Now(), idpokup =:idpokup  where idsl =:idsl and revision =:revision";

// Without an expected row count the statement is not checked; with one, any other count (fewer
// changed, or more returned by a select) refuses the whole batch.
BatchStatement statement(const QString &sql, const QVariantList &params = {}, std::optional<qint64> rows = std::nullopt)
{
    return {sql, params, rows};
}

QCborMap batch(const QList<BatchStatement> &statements)
{
    // Every request here carries id 1; only the malformed-batch test builds its own request, with
    // id 5, to see the id come back.
    return batchRequest(1, QStringLiteral("provExecute"), statements);
}

QCborMap execute(const QString &sql, const QVariantList &params)
{
    return executeRequest(1, QStringLiteral("provExecute"), sql, params);
}

QCborMap apply(const DeltaRecord &record)
{
    // One record per call, so a test's apply carries no token and can be sent any number of times
    // without being taken as a repeat.
    return applyRequest(1, QStringLiteral("provDetails"), 0, {record});
}

// A row added to the open document, as a till's save sends it under a token.
QCborMap rowAdded(const QString &token, int idgoods = 2)
{
    // The negative idoper stands for a key the server gives the new row; the reply's keys carry
    // it, which lets the repeat test compare the two answers.
    return applyRequest(1, QStringLiteral("provDetails"), 0,
                        {{DeltaRecord::Insert, {},
                          recordValues({{"idoper", -1}, {"idsl", Open}, {"idgoods", idgoods}, {"amount", 1.0}, {"price", 55.5}})}},
                        token);
}

}

class TestDalsrvBatch : public QObject
{
    Q_OBJECT

    testenv::ShopOnServer m_shop;

    // Each returned row comes as one string, its columns joined by "|", as the compared lists such
    // as "7|95|95|1" show.
    QStringList rows(const QString &sql) { return testenv::queryRows(m_shop.db(), sql); }

    qint64 revision(int idsl)
    {
        // value(0) on an empty result is an empty string, so a document that does not exist reads
        // as revision 0.
        return rows(QStringLiteral("SELECT revision FROM Sales WHERE idsl = %1").arg(idsl)).value(0).toLongLong();
    }

    static void seed(dalsrv::Database &db)
    {
        // Clearing DalsrvApplies too keeps the tokens of one test function from making the same
        // token in another count as sent again.
        for (const char *table : {"Sales", "Journal", "Goods", "Naklad", "DalsrvApplies"})
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        db.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, rest1, zak, catnomer) VALUES"
                               " (1, 'Хлеб', 1, 30, 100, 20, 'Х-1'), (2, 'Молоко', 1, 55.5, 50, 40, 'М-2')"));
        db.exec(QStringLiteral("INSERT INTO Naklad(idnakl, data, idow, otkogo, komu, idk, done, idprsn) VALUES"
                               " (7, '2026-03-05 00:00:00.000', 1, 1, 0, 2, -1, 1)"));
        db.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) VALUES"
                               " (80, 1, 0, '2026-03-05 00:00:00.000', '1899-12-30 09:40:00.000', 2, 0),"
                               " (81, 1, 0, '2026-03-05 00:00:00.000', '1899-12-30 09:45:00.000', 2, 0),"
                               " (82, 1, 0, '2026-03-05 00:00:00.000', '1899-12-30 09:50:00.000', 2, 0),"
                               " (83, 1, 0, '2026-03-05 00:00:00.000', '2026-03-05 09:30:00.000', 2, 0)"));
        db.exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, idnakl, amount, price, zak, catnomer, saletime, frest) VALUES"
                               " (800, 80, 1, NULL, 2, 30, NULL, NULL, NULL, NULL), (801, 80, 2, NULL, 1, 55.5, NULL, NULL, NULL, NULL),"
                               " (810, 81, 1, NULL, 1, 30, NULL, NULL, NULL, NULL),"
                               " (820, 82, 1, 7, 3, 30, 20, 'Х-1', '2026-03-05 09:50:00.000', 97),"
                               " (821, 82, 2, NULL, 1, 55.5, NULL, NULL, NULL, NULL),"
                               " (830, 83, 2, 7, 1, 55.5, 40, 'М-2', '2026-03-05 09:30:00.000', 49)"));
        // The stock is set after the rows so it matches what the moved rows 820 and 830 left: 100
        // - 3 = 97 for goods 1 and 50 - 1 = 49 for goods 2, the frest those rows carry.
        db.exec(QStringLiteral("UPDATE Goods SET rest1 = 97 WHERE idgoods = 1"));
        db.exec(QStringLiteral("UPDATE Goods SET rest1 = 49 WHERE idgoods = 2"));
        // Set last, so whatever the inserts did to it every document starts at 5, the revision the
        // payment tests send as the one the till saw.
        db.exec(QStringLiteral("UPDATE Sales SET revision = 5")); // as a day of changes leaves them
        db.exec(QStringLiteral("UPDATE Sales SET done = -1 WHERE idsl = 83"));
    }

private slots:
    void initTestCase()
    {
        // The server runs with its clock set by --now; its output is shown if it fails to start.
        QVERIFY2(m_shop.start({QStringLiteral("--now"), QStringLiteral("2026-03-05T10:10:00")}), qPrintable(m_shop.errorOutput()));
    }

    // Reseeding before every test function means each one starts from the same rows, whatever an
    // earlier one changed.
    void init() { seed(m_shop.db()); }

    void aBatchIsKeptWhole()
    {
        // The first two statements carry an expected count of 1 and meet it; the third carries
        // none and still reports the 1 row it changed.
        const Reply r = m_shop.client().call(batch({statement(QStringLiteral("update Journal set amount = :amount where idoper = :idoper"), {5, 800}, 1),
                                             statement(QStringLiteral("select idsl from Sales where idsl = :idsl"), {Open}, 1),
                                             statement(QStringLiteral("update Sales set idpokup = :idpokup where idsl = :idsl"), {6, Open})}),
                                      QStringLiteral("batch"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        // A select's count is the rows it returned, so the middle statement reports 1 like the
        // updates around it.
        QCOMPARE(r.rowsAffectedEach, (QList<qint64>{1, 1, 1}));
        QCOMPARE(rows(QStringLiteral("SELECT amount FROM Journal WHERE idoper = 800")), QStringList{"5"});
        QCOMPARE(rows(QStringLiteral("SELECT idpokup FROM Sales WHERE idsl = 80")), QStringList{"6"});
    }

    void aBatchIsKeptNotAtAll_data()
    {
        QTest::addColumn<QList<BatchStatement>>("statements");
        QTest::addColumn<QString>("errorClass");
        QTest::addColumn<QString>("message"); // a part of it
        // Valid alone: it would set row 800 to 5, so an unchanged shop state afterwards shows it
        // was undone with the statement that failed.
        const BatchStatement first = statement(QStringLiteral("update Journal set amount = :amount where idoper = :idoper"), {5, 800});
        QTest::newRow("a later statement refused by the database")
            << QList<BatchStatement>{first, statement(QStringLiteral("insert into Journal(idsl, idgoods, amount, price) "
                                                                     "values(:idsl, 2, 1, 55.5)"), {Paid})}
            << "ExecutionError" << QString::fromUtf8(kPaidRows);
        // With the seeded revision 5, the paid mark for revision 4 matches no row: 0 against the
        // expected 1.
        QTest::newRow("a statement that changes fewer rows than expected")
            << QList<BatchStatement>{first, statement(QString::fromLatin1(kPaidMark), {0, Open, 4}, 1)}
            << "Conflict" << "statement 2 of the batch came to 0 rows where 1 were expected";
        // The open document has rows 800 and 801, so the select returns 2 against the expected 1.
        QTest::newRow("a select that returns more rows than expected")
            << QList<BatchStatement>{first, statement(QStringLiteral("select idoper from Journal where idsl = :idsl"), {Open}, 1)}
            << "Conflict" << "statement 2 of the batch came to 2 rows where 1 were expected";
        // Refused before running, so even the first statement never touches the database; the
        // message names the statement by its place in the batch, counted from 1.
        QTest::newRow("a statement outside the dialect: nothing runs")
            << QList<BatchStatement>{first, statement(QStringLiteral("update Sales set done = true; drop table Goods"))}
            << "SyntaxError" << "statement 2 of the batch";
        QTest::newRow("a table that is not the shop's: nothing runs")
            << QList<BatchStatement>{first, statement(QStringLiteral("select name from sqlite_master"))}
            << "SyntaxError" << "sqlite_master";
    }

    void aBatchIsKeptNotAtAll()
    {
        QFETCH(QList<BatchStatement>, statements);
        QFETCH(QString, errorClass);
        QFETCH(QString, message);
        // The whole shop is read before and after, so any statement kept from a refused batch
        // would show as a difference.
        const QStringList before = testenv::shopState(m_shop.db());
        const Reply r = m_shop.client().call(batch(statements), QStringLiteral("batch"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errorClass, errorClass);
        QVERIFY2(r.errorMessage.contains(message), qPrintable(r.errorMessage));
        QCOMPARE(testenv::shopState(m_shop.db()), before);
        // The connection serves on.
        const Reply next = m_shop.client().call(execute(QStringLiteral("select idsl from Sales"), {}), QStringLiteral("execute"));
        QVERIFY2(next.ok, qPrintable(next.errorMessage));
        // For a select, rowsAffected is the number of rows returned: the four seeded documents.
        QCOMPARE(next.rowsAffected, 4);
    }

    void aMalformedBatchIsRefused_data()
    {
        QTest::addColumn<QCborMap>("request");
        // Each case changes only the statements field of an otherwise well-formed batch request,
        // so the refusal can come from nothing else.
        const auto withStatements = [](const QCborValue &statements) {
            return QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("op"), QStringLiteral("batch")},
                            {QStringLiteral("provider"), QStringLiteral("provExecute")}, {QStringLiteral("statements"), statements}};
        };
        QTest::newRow("no statement") << withStatements(QCborArray());
        QTest::newRow("statements not a list") << withStatements(QStringLiteral("update Sales set done = true"));
        QTest::newRow("a statement not a map") << withStatements(QCborArray{QStringLiteral("update Sales set done = true")});
        QTest::newRow("a statement without its text") << withStatements(QCborArray{QCborMap{{QStringLiteral("params"), QCborArray()}}});
        QTest::newRow("expected rows not a number")
            << withStatements(QCborArray{QCborMap{{QStringLiteral("sql"), QStringLiteral("update Sales set done = true")},
                                                  {QStringLiteral("rows"), QStringLiteral("one")}}});
    }

    void aMalformedBatchIsRefused()
    {
        QFETCH(QCborMap, request);
        const QStringList before = testenv::shopState(m_shop.db());
        const Reply r = m_shop.client().call(request, QStringLiteral("batch"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errorClass, QStringLiteral("ProtocolError"));
        // The id the request carried comes back even though the request was refused.
        QCOMPARE(r.id, 5);
        QCOMPARE(testenv::shopState(m_shop.db()), before);
    }

    // A till whose answer was lost sends its apply again under the same token: the server keeps it
    // once and answers as it answered the first time, the key it gave included. Another token is
    // another apply; an apply rolled back is not kept, so sent again it is applied.
    void anApplySentAgainUnderItsTokenIsKeptOnce()
    {
        const QString openRows = QStringLiteral("SELECT count(*) FROM Journal WHERE idsl = 80");
        // Open starts with two rows, so a kept apply makes three.
        const Reply first = m_shop.client().call(rowAdded(QStringLiteral("till-a-1")), QStringLiteral("apply"));
        QVERIFY2(first.ok && first.errors == 0, qPrintable(first.errorMessage));
        const Reply again = m_shop.client().call(rowAdded(QStringLiteral("till-a-1")), QStringLiteral("apply"));
        QVERIFY2(again.ok && again.errors == 0, qPrintable(again.errorMessage));
        // The repeat is answered with the first answer's keys, and neither the row count nor the
        // revision moves a second time: 5 to 6 once.
        QCOMPARE(again.keys, first.keys);
        QCOMPARE(rows(openRows), QStringList{"3"});
        QCOMPARE(revision(Open), 6);

        // A new token is a new apply, even with the same record: a fourth row.
        QVERIFY(m_shop.client().call(rowAdded(QStringLiteral("till-a-2")), QStringLiteral("apply")).ok);
        QCOMPARE(rows(openRows), QStringList{"4"});

        // A row of goods that does not exist rolls the apply back: nothing kept under the token.
        const QCborMap refused = applyRequest(
            1, QStringLiteral("provDetails"), 0,
            {{DeltaRecord::Insert, {}, recordValues({{"idoper", -1}, {"idsl", Open}, {"idgoods", 2}, {"amount", 1.0}})},
             {DeltaRecord::Insert, {}, recordValues({{"idoper", -2}, {"idsl", Paid}, {"idgoods", 2}, {"amount", 1.0}})}},
            QStringLiteral("till-a-3"));
        // The second record, written into the paid document, is refused, so errors is 1; the first
        // record, valid on its own, is undone with it and the count stays at 4.
        const Reply rolledBack = m_shop.client().call(refused, QStringLiteral("apply"));
        QCOMPARE(rolledBack.errors, 1);
        QCOMPARE(rows(openRows), QStringList{"4"});
        // Nothing was kept under the rolled-back token, so the same token now applies: a fifth
        // row.
        QVERIFY(m_shop.client().call(rowAdded(QStringLiteral("till-a-3")), QStringLiteral("apply")).ok);
        QCOMPARE(rows(openRows), QStringList{"5"});

        // The token is a short text.
        QCborMap badToken = rowAdded(QStringLiteral("x"));
        // 65 characters is refused as a protocol error before anything is written, so the count
        // stays at 5.
        badToken.insert(QStringLiteral("token"), QString(65, QLatin1Char('x')));
        const Reply bad = m_shop.client().call(badToken, QStringLiteral("apply"));
        QVERIFY(!bad.ok);
        QCOMPARE(bad.errorClass, QStringLiteral("ProtocolError"));
        QCOMPARE(rows(openRows), QStringList{"5"});
    }

    // However long the work between them, the statements of one request read one time: the rows a
    // payment moves and the document it marks carry the same.
    void theStatementsOfARequestSeeOneTime()
    {
        QList<BatchStatement> statements{statement(QStringLiteral("update Journal set saletime = Now() where idsl = :idsl"), {Open})};
        // 400 statements that change nothing, alternating goods 1 and 2, only stretch the time
        // between the first and the last statement.
        for (int i = 0; i < 400; ++i)
            statements << statement(QStringLiteral("update Goods set zak = zak where idgoods = :idgoods"), {1 + i % 2});
        statements << statement(QStringLiteral("update Sales set saletime = Now() where idsl = :idsl"), {Open});
        const Reply r = m_shop.client().call(batch(statements), QStringLiteral("batch"));
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        // Both Journal rows of document 80 and the document itself carry saletime from Now(); if
        // the clock were read per statement, the union would hold more than one distinct value.
        QCOMPARE(rows(QStringLiteral("SELECT DISTINCT saletime FROM Journal WHERE idsl = 80 UNION SELECT saletime FROM Sales WHERE idsl = 80")).size(), 1);
        // The next request reads the clock again.
        QTest::qWait(5);
        const Reply later = m_shop.client().call(execute(QStringLiteral("update Sales set saletime = Now() where idsl = :idsl"), {Other}),
                                          QStringLiteral("execute"));
        QVERIFY2(later.ok, qPrintable(later.errorMessage));
        QVERIFY(rows(QStringLiteral("SELECT saletime FROM Sales WHERE idsl = 81")) != rows(QStringLiteral("SELECT saletime FROM Sales WHERE idsl = 80")));
    }

    // The payment as one step: the stock moved and the document marked paid together; with the
    // revision the till saw gone (another till changed the rows since), neither.
    void thePaymentIsOneStep_data()
    {
        QTest::addColumn<int>("seenRevision");
        QTest::addColumn<bool>("paid");
        // 5 is the seeded revision, so the guard matches; 4 makes the paid mark change 0 rows and
        // the whole batch, the stock move included, is refused.
        QTest::newRow("the rows as the till saw them") << 5 << true;
        QTest::newRow("the rows changed since") << 4 << false;
    }

    void thePaymentIsOneStep()
    {
        QFETCH(int, seenRevision);
        QFETCH(bool, paid);
        const QStringList before = testenv::shopState(m_shop.db());
        // Parameters are given in the order of their placeholders: idnakl 7 and idsl for the stock
        // move; idpokup 0, idsl and the seen revision for the paid mark.
        const Reply r = m_shop.client().call(batch({statement(QString::fromLatin1(kStockMove), {7, Open}),
                                             statement(QString::fromLatin1(kPaidMark), {0, Open, seenRevision}, 1)}),
                                      QStringLiteral("batch"));
        QCOMPARE(r.ok, paid);
        if (!paid) {
            QCOMPARE(r.errorClass, QStringLiteral("Conflict"));
            QCOMPARE(testenv::shopState(m_shop.db()), before);
            return;
        }
        // The stock move reports both open rows, the paid mark the one document.
        QCOMPARE(r.rowsAffectedEach, (QList<qint64>{2, 1}));
        // Goods 1 at 97 less row 800's 2 gives 95, goods 2 at 49 less row 801's 1 gives 48; frest
        // records the stock left after each row, and each row's saletime equals the document's.
        QCOMPARE(rows(QStringLiteral("SELECT j.idnakl, j.frest, g.rest1, j.saletime = s.saletime FROM Journal j JOIN Goods g ON "
                                     "g.idgoods = j.idgoods JOIN Sales s ON s.idsl = j.idsl WHERE j.idsl = 80 ORDER BY j.idoper")),
                 (QStringList{"7|95|95|1", "7|48|48|1"}));
        // done reads -1 after being set true, and the revision stays at 5: neither the stock move
        // nor the paid mark counts as a change of what is sold.
        QCOMPARE(rows(QStringLiteral("SELECT done, revision FROM Sales WHERE idsl = 80")), QStringList{"-1|5"});
    }

    // A row is written into a document that exists: another till may have deleted it (or a purge
    // removed it) while this one still shows it.
    void aRowNeedsItsDocument_data()
    {
        QTest::addColumn<QCborMap>("request");
        const QString noDocument = QString::fromUtf8(kNoDocument);
        // The row is inserted with idsl Missing.
        QTest::newRow("apply: a row added") << apply({DeltaRecord::Insert, {},
            recordValues({{"idoper", -1}, {"idsl", Missing}, {"idgoods", 2}, {"amount", 4.0}, {"price", 55.5}})});
        // Row 800 exists in Open; the change moves it to Missing.
        QTest::newRow("apply: a row moved there") << apply({DeltaRecord::Modify,
            recordValues({{"idoper", 800}, {"idsl", Open}}), recordValues({{"idsl", Missing}})});
        QTest::newRow("a row inserted") << execute(QStringLiteral("insert into Journal(idsl, idgoods, amount, price) "
                                                                  "values(:idsl, 2, 1, 55.5)"), {Missing});
        // No idsl at all: a row without any document is refused the same way.
        QTest::newRow("a row of no document") << execute(QStringLiteral("insert into Journal(idgoods, amount, price) values(2, 1, 55.5)"), {});
    }

    void aRowNeedsItsDocument()
    {
        QFETCH(QCborMap, request);
        const QStringList before = testenv::shopState(m_shop.db());
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_shop.client().call(request, op);
        // An apply answers ok and carries the refusal among its messages; an execute fails as a
        // whole with the refusal as its error message; either way the shop is unchanged.
        if (op == QLatin1String("apply")) {
            QVERIFY2(r.ok, qPrintable(r.errorMessage));
            QCOMPARE(r.messages, QStringList{QString::fromUtf8(kNoDocument)});
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.errorMessage, QString::fromUtf8(kNoDocument));
        }
        QCOMPARE(testenv::shopState(m_shop.db()), before);
    }

    // A document whose payment an older version cut short: its moved row stays as it moved, it is
    // not deleted with its rows, and paying it again moves the other row once.
    void aMovedRowStaysAsItMoved_data()
    {
        QTest::addColumn<QCborMap>("request");
        // Row 820 of Cut already carries idnakl 7, so its quantity of 3 stays.
        QTest::newRow("its quantity") << apply({DeltaRecord::Modify, recordValues({{"idoper", 820}, {"idsl", Cut}, {"amount", 3.0}}),
                                                recordValues({{"amount", 1.0}})});
        QTest::newRow("deleted") << apply({DeltaRecord::Delete, recordValues({{"idoper", 820}, {"idsl", Cut}}), {}});
        // Execute against SaleDetail, with Cut's moved row among the rows it would delete.
        QTest::newRow("the document's rows deleted")
            << execute(QStringLiteral("delete * from SaleDetail where idsl =:idsl"), {Cut});
    }

    void aMovedRowStaysAsItMoved()
    {
        QFETCH(QCborMap, request);
        const QStringList before = testenv::shopState(m_shop.db());
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_shop.client().call(request, op);
        // The apply's refusal is its first message, the execute's is its error message; both must
        // be the moved-row text.
        QCOMPARE(op == QLatin1String("apply") ? r.messages.value(0) : r.errorMessage, QString::fromUtf8(kMovedRow));
        QCOMPARE(testenv::shopState(m_shop.db()), before);

        // The stock move's IsNull(j.idnakl) filter skips row 820, which already has an idnakl, so
        // only row 821 moves.
        const Reply pay = m_shop.client().call(batch({statement(QString::fromLatin1(kStockMove), {7, Cut}),
                                               statement(QString::fromLatin1(kPaidMark), {0, Cut, 5}, 1)}),
                                        QStringLiteral("batch"));
        QVERIFY2(pay.ok, qPrintable(pay.errorMessage));
        // Row 820 keeps its frest of 97; row 821 takes goods 2 from 49 to 48 and gets idnakl 7.
        QCOMPARE(rows(QStringLiteral("SELECT idoper, idnakl, frest FROM Journal WHERE idsl = 82 ORDER BY idoper")),
                 (QStringList{"820|7|97", "821|7|48"}));
        // Goods 1 stays at 97 because 820 is not moved a second time.
        QCOMPARE(rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods ORDER BY idgoods")), (QStringList{"1|97", "2|48"}));
    }

    // The revision counts what changes the sum or the goods of a document, whichever way it comes;
    // the payment's own stock move and what it stamps are not such a change.
    void theRevisionCountsChangesOfWhatIsSold_data()
    {
        QTest::addColumn<QCborMap>("request");
        // Expected revisions of Open and Other after the request, both seeded at 5.
        QTest::addColumn<QList<int>>("revisions"); // of Open and Other after it
        QTest::newRow("apply: a row added") << apply({DeltaRecord::Insert, {},
            recordValues({{"idoper", -1}, {"idsl", Open}, {"idgoods", 2}, {"amount", 4.0}, {"price", 55.5}})}) << QList<int>{6, 5};
        QTest::newRow("apply: a quantity changed") << apply({DeltaRecord::Modify,
            recordValues({{"idoper", 800}, {"idsl", Open}, {"amount", 2.0}}), recordValues({{"amount", 5.0}})}) << QList<int>{6, 5};
        QTest::newRow("apply: a row deleted") << apply({DeltaRecord::Delete,
            recordValues({{"idoper", 801}, {"idsl", Open}}), {}}) << QList<int>{6, 5};
        // Moving a row changes what both documents sell, so both go from 5 to 6.
        QTest::newRow("apply: a row moved to another document") << apply({DeltaRecord::Modify,
            recordValues({{"idoper", 801}, {"idsl", Open}}), recordValues({{"idsl", Other}})}) << QList<int>{6, 6};
        // Execute statements on Journal count too, not only applies.
        QTest::newRow("a price changed") << execute(QStringLiteral("update Journal set price = 31 where idoper = 800"), {})
                                         << QList<int>{6, 5};
        QTest::newRow("a goods changed") << execute(QStringLiteral("update Journal set idgoods = 2 where idoper = 800"), {})
                                         << QList<int>{6, 5};
        // The two rows of Open deleted in one statement bring it from 5 to 7: one per row.
        QTest::newRow("the rows deleted through SaleDetail")
            << execute(QStringLiteral("delete * from SaleDetail where idsl =:idsl"), {Open}) << QList<int>{7, 5};
        // The payment's stock move and the buyer chosen on the document leave both revisions at 5.
        QTest::newRow("the stock moved") << execute(QString::fromLatin1(kStockMove), {7, Open}) << QList<int>{5, 5};
        QTest::newRow("the buyer chosen") << execute(QStringLiteral("update Sales set idpokup = 6 where idsl = :idsl"), {Open})
                                          << QList<int>{5, 5};
    }

    void theRevisionCountsChangesOfWhatIsSold()
    {
        QFETCH(QCborMap, request);
        QFETCH(QList<int>, revisions);
        const QString op = request.value(QLatin1String("op")).toString();
        const Reply r = m_shop.client().call(request, op);
        // The apply messages are added to the failure text, since an apply's refusals come there
        // rather than in errorMessage.
        QVERIFY2(r.ok && r.errors == 0, qPrintable(r.errorMessage + r.messages.join(QLatin1Char('\n'))));
        QCOMPARE((QList<int>{int(revision(Open)), int(revision(Other))}), revisions);
    }

    // A database made before documents had a revision gets it, and the rules, when the server starts.
    void anOldDatabaseGetsTheRevisionAtStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.db"));
        {
            dalsrv::Database old(path, m_shop.clock());
            dalsrv::createSchema(old);
            // The triggers on Sales and Journal and the revision column are removed after
            // createSchema, so the file lacks what the server adds at start.
            for (const QString &name : testenv::queryRows(old, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                                              "'trigger' AND tbl_name IN ('Sales', 'Journal')")))
                old.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
            old.exec(QStringLiteral("ALTER TABLE Sales DROP COLUMN revision"));
            old.exec(QStringLiteral("INSERT INTO Goods(idgoods, mark, ided, price, rest1) VALUES (2, 'Молоко', 1, 55.5, 50)"));
            old.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, idkind, done) VALUES (80, 1, 0, '2026-03-05 00:00:00.000', 2, 0)"));
        }
        ServerProcess server(path, {QStringLiteral("--now"), QStringLiteral("2026-03-05T10:10:00")});
        QVERIFY2(server.start(), qPrintable(server.errorOutput()));
        RawClient client;
        // The client must connect and say hello before its requests are served.
        QVERIFY(client.connectTo(server.port()) && client.hello());
        const Reply row = client.call(apply({DeltaRecord::Insert, {}, recordValues({{"idoper", -1}, {"idsl", Open}, {"idgoods", 2},
                                                                                     {"amount", 1.0}, {"price", 55.5}})}),
                                      QStringLiteral("apply"));
        // Open here is document 80, the one inserted above, so the row has its document.
        QVERIFY2(row.ok && row.errors == 0, qPrintable(row.errorMessage + row.messages.join(QLatin1Char('\n'))));
        const Reply orphan = client.call(execute(QStringLiteral("insert into Journal(idsl, idgoods, amount, price) "
                                                                "values(:idsl, 2, 1, 55.5)"), {Missing}),
                                         QStringLiteral("execute"));
        // Only the rules added at start can refuse this row, since the old file's triggers were
        // dropped.
        QCOMPARE(orphan.errorMessage, QString::fromUtf8(kNoDocument));
        // The server is stopped before the file is read directly, so the revision it wrote is
        // seen.
        QVERIFY(server.stop());
        dalsrv::Database db(path, m_shop.clock());
        // Read after the server stops: document 80 has the revision column, and the one added row
        // leaves it at 1.
        QCOMPARE(testenv::queryRows(db, QStringLiteral("SELECT idsl, revision FROM Sales")), QStringList{"80|1"});
    }
};

RZ_TEST_MAIN(TestDalsrvBatch)
#include "tst_dalsrv_batch.moc"
