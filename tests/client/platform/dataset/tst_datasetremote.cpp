// Client data sets against a provider: command text and parameters, opening with fields made in
// code or from the answer, the change log and its apply, refresh, execute and data requests.

#include "DataSetTestUtil.h"
#include "MemoryServer.h"
#include "TestEnv.h"

namespace {

struct ServerFixture
{
    MemoryServer *server = new MemoryServer;
    std::shared_ptr<IRemoteServer> remote{server};
    TClientDataSet sales;

    ServerFixture()
    {
        server->tables[QStringLiteral("provSales")] = {
            {{QStringLiteral("idsl"), TRemoteFieldType::Integer, 0, true},
             {QStringLiteral("idpokup"), TRemoteFieldType::Integer},
             {QStringLiteral("saletime"), TRemoteFieldType::DateTime},
             {QStringLiteral("done"), TRemoteFieldType::Boolean},
             {QStringLiteral("note"), TRemoteFieldType::String, 20}},
            {{1, 0, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), false, QStringLiteral("утро")},
             {2, 5, QDateTime(QDate(2024, 3, 1), QTime(10, 30, 15, 250)), true, QVariant()},
             {3, QVariant(), QVariant(), false, QStringLiteral("вечер")}},
            QStringLiteral("idsl")};
        sales.SetName(QStringLiteral("cdstSales"));
        sales.SetRemoteServer(remote);
        sales.SetProviderName(QStringLiteral("provSales"));
        sales.SetCommandText(QStringLiteral("select * from Sales where (idprsn=:idprsn)"));
        sales.SetIndexFieldNames(QStringLiteral("idsl"));
    }

    QList<QVariantList> &serverRows() { return server->tables[QStringLiteral("provSales")].rows; }
};

} // namespace

class TestDataSetRemote : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandTextMakesParameters_data();
    void commandTextMakesParameters();
    void parametersKeepTheirValues();
    void openSendsTheQueryAndMakesFields();
    void fieldsMadeInCodeBindByName();
    void textsAreCutToTheFieldSize();
    void reopenedSetHoldsOnlyTheNewRows();
    void unfitAnswerLeavesTheSetClosed_data();
    void unfitAnswerLeavesTheSetClosed();
    void applyUpdatesSendsTheDeltaAndMerges();
    void failedRecordsStayLogged_data();
    void failedRecordsStayLogged();
    void insertedRecordsLearnTheirKeys_data();
    void insertedRecordsLearnTheirKeys();
    void anApplyWhoseAnswerIsLost_data();
    void anApplyWhoseAnswerIsLost();
    void cancelUpdatesRestoresTheRows();
    void cancelUpdatesOfOneValue();
    void cancelUpdatesToOneValue();
    void refreshKeepsTheCursorOnTheRecord();
    void refreshRefusesPendingChanges();
    void refreshLeavesTheDetailsOfAKeptRecord_data();
    void refreshLeavesTheDetailsOfAKeptRecord();
    void executeAndDataRequest();
    void serverFailuresLeaveTheSetAsItWas();
};

void TestDataSetRemote::commandTextMakesParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("values"); // values sent
    QTest::newRow("one") << "delete * from Sales where idsl =:idsl" << QStringList{"idsl"} << 1;
    QTest::newRow("three")
        << "update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl"
        << QStringList{"saletime", "idpokup", "idsl"} << 3;
    QTest::newRow("quoted text is not a parameter")
        << "select ':a' as x, \"b:c\", [d:e] from T where t = '12:30' and y=:y" << QStringList{"y"} << 1;
    QTest::newRow("repeated name, one parameter, sent twice") << "select :p + :q + :P" << QStringList{"p", "q"} << 3;
    QTest::newRow("none") << "insert into Person(name) values('Продавец1')" << QStringList{} << 0;
}

void TestDataSetRemote::commandTextMakesParameters()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(int, values);
    TClientDataSet ds;
    ds.SetCommandText(sql);
    QStringList got;
    for (int i = 0; i < ds.Params().Count(); ++i)
        got << ds.Params()[i].Name();
    QCOMPARE(got, names);
    QCOMPARE(ds.Params().Values().size(), values);
}

void TestDataSetRemote::parametersKeepTheirValues()
{
    ServerFixture f;
    f.sales.SetCommandText(QStringLiteral("select * from Sales where a=:a and b=:b and a2=:a"));
    f.sales.ParamByName(QStringLiteral("A")).SetAsInteger(7);
    f.sales.Params()[1].SetAsString(QStringLiteral("x"));
    f.sales.SetCommandText(QStringLiteral("select * from Sales where b=:b and c=:c"));
    QCOMPARE(f.sales.Params().Count(), 2);
    QCOMPARE(f.sales.ParamByName(QStringLiteral("b")).AsString(), QStringLiteral("x"));
    QVERIFY(f.sales.ParamByName(QStringLiteral("c")).IsNull());
    try {
        f.sales.ParamByName(QStringLiteral("idprsn"));
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("idprsn")));
    }
    f.sales.ParamByName(QStringLiteral("c")).SetValue(QDateTime(QDate(2024, 1, 2), QTime(3, 4)));
    f.sales.Open();
    QCOMPARE(f.server->calls.last().params,
             (QVariantList{QStringLiteral("x"), QDateTime(QDate(2024, 1, 2), QTime(3, 4))}));
}

void TestDataSetRemote::openSendsTheQueryAndMakesFields()
{
    ServerFixture f;
    f.sales.ParamByName(QStringLiteral("idprsn")).SetAsInteger(4);
    QList<int> afterScroll;
    f.sales.AfterScroll = [&](TClientDataSet *set) { afterScroll << set->RecNo(); };
    f.sales.Open();
    const MemoryServer::Call &call = f.server->calls.last();
    QCOMPARE(call.op, QStringLiteral("open"));
    QCOMPARE(call.provider, QStringLiteral("provSales"));
    QCOMPARE(call.sql, QStringLiteral("select * from Sales where (idprsn=:idprsn)"));
    QCOMPARE(call.params, QVariantList{4});
    QCOMPARE(afterScroll, QList<int>{1});
    QCOMPARE(f.sales.FieldCount(), 5);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->DataType(), ftInteger);
    QVERIFY(f.sales.FieldByName(QStringLiteral("idsl"))->InKey());
    QCOMPARE(f.sales.FieldByName(QStringLiteral("saletime"))->DataType(), ftDateTime);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("done"))->DataType(), ftBoolean);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->Size(), 20);
    f.sales.Next();
    QCOMPARE(f.sales.FieldByName(QStringLiteral("saletime"))->AsDateTime(),
             QDateTime(QDate(2024, 3, 1), QTime(10, 30, 15, 250)));
    QVERIFY(f.sales.FieldByName(QStringLiteral("done"))->AsBoolean());
    QVERIFY(f.sales.FieldByName(QStringLiteral("note"))->IsNull());
    f.sales.Close();
    QCOMPARE(f.sales.FieldCount(), 0); // fields made from the answer go with it
}

void TestDataSetRemote::fieldsMadeInCodeBindByName()
{
    ServerFixture f;
    auto *done = addField<TBooleanField>(f.sales, QStringLiteral("DONE"));
    addField<TIntegerField>(f.sales, QStringLiteral("idsl"));
    addField<TFloatField>(f.sales, QStringLiteral("idpokup")); // whole numbers fill a float field
    f.sales.Open();
    QCOMPARE(f.sales.FieldCount(), 3);
    QVERIFY(!f.sales.FindField(QStringLiteral("note"))); // a column without a field is not in the set
    QCOMPARE(f.sales.Fields().front(), done);
    f.sales.Last();
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 3);
    f.sales.Close();
    QCOMPARE(f.sales.FieldCount(), 3);
}

// A string field keeps what fits its size of a value set in code or calculated, a pair of
// surrogates never split; the server's rows are kept whole, so an apply finds them as they are.
void TestDataSetRemote::textsAreCutToTheFieldSize()
{
    ServerFixture f;
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    f.serverRows()[0][4] = QStringLiteral("понедельник");
    f.serverRows()[1][4] = QStringLiteral("abcd") + smile;
    addField<TIntegerField>(f.sales, QStringLiteral("idsl"));
    addField<TStringField>(f.sales, QStringLiteral("note"), 5);
    addField<TStringField>(f.sales, QStringLiteral("data"), 3, fkCalculated);
    f.sales.OnCalcFields = [](TClientDataSet *ds) {
        ds->FieldByName(QStringLiteral("data"))->SetAsString(QStringLiteral("вторник ") + ds->FieldByName(QStringLiteral("note"))->AsString());
    };
    f.sales.Open();
    QCOMPARE(column(f.sales, QStringLiteral("note")),
             (QVariantList{QStringLiteral("понедельник"), QStringLiteral("abcd") + smile, QStringLiteral("вечер")}));
    QCOMPARE(column(f.sales, QStringLiteral("data")),
             (QVariantList{QStringLiteral("вто"), QStringLiteral("вто"), QStringLiteral("вто")}));
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("пятница"));
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("пятни"));
    f.sales.Post();
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("пятни"));
    f.sales.Next();
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("abcd") + smile);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("abcd"));
}

// A set opened again fills the room of its last rows: nothing of them may show through, whatever
// the new answer's shape, and values that need converting land in the right cells.
void TestDataSetRemote::reopenedSetHoldsOnlyTheNewRows()
{
    ServerFixture f;
    f.sales.SetIndexFieldNames(QString());
    const auto values = [](TClientDataSet &ds) {
        QList<QVariantList> rows;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QVariantList row;
            for (TField *field : ds.Fields())
                row << field->Value();
            rows << row;
        }
        return rows;
    };
    f.sales.Open();
    const QList<QVariantList> first = values(f.sales);
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.at(2), (QVariantList{3, QVariant(), QVariant(), false, QStringLiteral("вечер")}));
    f.sales.Close();

    // Fewer rows, other columns in another order; 64-bit and text numbers, as a server sends them.
    f.server->tables[QStringLiteral("provOther")] = {
        {{QStringLiteral("name"), TRemoteFieldType::String, 30},
         {QStringLiteral("qty"), TRemoteFieldType::Float},
         {QStringLiteral("id"), TRemoteFieldType::Integer}},
        {{QVariant(), 2, qint64(7)}, {QStringLiteral("Ёлка зелёная"), QVariant(), QStringLiteral("12")}},
        QStringLiteral("id")};
    f.sales.SetProviderName(QStringLiteral("provOther"));
    f.sales.Open();
    QCOMPARE(values(f.sales), (QList<QVariantList>{{QVariant(), 2.0, 7}, {QStringLiteral("Ёлка зелёная"), QVariant(), 12}}));
    QCOMPARE(f.sales.FieldByName(QStringLiteral("id"))->Value().typeId(), int(QMetaType::Int));
    f.sales.Close();

    // A 64-bit number beyond an integer field is refused by name, and the set stays closed.
    f.server->tables[QStringLiteral("provOther")].rows = {{QStringLiteral("x"), 1.5, qint64(1) << 40}};
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.sales.Open());
    QVERIFY(!f.sales.Active());

    f.sales.SetProviderName(QStringLiteral("provSales"));
    f.sales.Open();
    QCOMPARE(values(f.sales), first);
}

void TestDataSetRemote::unfitAnswerLeavesTheSetClosed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("type"); // TFieldType of a field made in code
    QTest::addColumn<QString>("named");
    QTest::newRow("field missing in the answer") << "idoper" << int(ftInteger) << "idoper";
    QTest::newRow("integer field over a date column") << "saletime" << int(ftInteger) << "saletime";
    QTest::newRow("text field over an integer column") << "idsl" << int(ftString) << "idsl";
}

void TestDataSetRemote::unfitAnswerLeavesTheSetClosed()
{
    QFETCH(QString, field);
    QFETCH(int, type);
    QFETCH(QString, named);
    ServerFixture f;
    f.sales.SetIndexFieldNames(QString());
    if (type == int(ftInteger))
        addField<TIntegerField>(f.sales, field);
    else
        addField<TStringField>(f.sales, field, 10);
    try {
        f.sales.Open();
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(named) && e.Message().contains(QStringLiteral("cdstSales")),
                 qPrintable(e.Message()));
    }
    QVERIFY(!f.sales.Active());
    QCOMPARE(f.sales.FieldCount(), 1);
    f.sales.FieldByName(field)->SetFieldName(QStringLiteral("idpokup"));
    if (type == int(ftString))
        return;
    f.sales.Open();
    QCOMPARE(f.sales.RecordCount(), 3);
}

void TestDataSetRemote::applyUpdatesSendsTheDeltaAndMerges()
{
    ServerFixture f;
    f.sales.Open();
    f.sales.Next();
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("днём"));
    f.sales.Append(); // the edit is posted first
    f.sales.FieldByName(QStringLiteral("idpokup"))->SetValue(8);
    f.sales.Post();
    QCOMPARE(f.sales.RecNo(), 1); // a Null id sorts first
    f.sales.Locate(QStringLiteral("idsl"), 1);
    f.sales.Delete();
    f.sales.Locate(QStringLiteral("idsl"), 3);
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("done"))->SetValue(true); // pending: ApplyUpdates posts it
    QCOMPARE(f.sales.ChangeCount(), 3);
    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QCOMPARE(f.sales.ChangeCount(), 0);
    QCOMPARE(f.sales.State(), dsBrowse);

    const QList<TDeltaRecord> &delta = f.server->deltas.last();
    QCOMPARE(delta.size(), 4);
    QCOMPARE(delta[0].kind, TDeltaRecord::Modify);
    QCOMPARE(delta[0].Old.value(QStringLiteral("idsl")), QVariant(2));
    QCOMPARE(delta[0].Old.value(QStringLiteral("note")), QVariant());
    QCOMPARE(delta[0].New, (QVariantMap{{QStringLiteral("note"), QStringLiteral("днём")}}));
    QCOMPARE(delta[1].kind, TDeltaRecord::Insert);
    QVERIFY(delta[1].New.contains(QStringLiteral("idsl")));
    QCOMPARE(delta[1].New.value(QStringLiteral("idpokup")), QVariant(8));
    QCOMPARE(delta[2].kind, TDeltaRecord::Delete);
    QCOMPARE(delta[2].Old.value(QStringLiteral("idsl")), QVariant(1));
    QCOMPARE(delta[3].New, (QVariantMap{{QStringLiteral("done"), true}}));

    // The server's rows now hold the changes; a refresh brings the new id.
    f.sales.Refresh();
    QCOMPARE(column(f.sales, QStringLiteral("idsl")), (QVariantList{2, 3, 1000}));
    QCOMPARE(f.sales.Lookup(QStringLiteral("idsl"), 2, QStringLiteral("note")), QVariant(QStringLiteral("днём")));
    QCOMPARE(f.sales.ApplyUpdates(0), 0); // nothing to send
    QCOMPARE(f.server->deltas.size(), 1);
}

void TestDataSetRemote::failedRecordsStayLogged_data()
{
    QTest::addColumn<int>("maxErrors");
    QTest::addColumn<int>("logged");       // changes left in the log
    QTest::addColumn<QString>("serverNote"); // the other record's note on the server
    QTest::newRow("errors tolerated: the rest merges") << -1 << 1 << "новое";
    QTest::newRow("no error tolerated: nothing merges") << 0 << 2 << "утро";
}

void TestDataSetRemote::failedRecordsStayLogged()
{
    QFETCH(int, maxErrors);
    QFETCH(int, logged);
    QFETCH(QString, serverNote);
    ServerFixture f;
    f.server->failKeys = {2};
    f.sales.Open();
    for (int idsl : {1, 2}) {
        f.sales.Locate(QStringLiteral("idsl"), idsl);
        f.sales.Edit();
        f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("новое"));
        f.sales.Post();
    }
    QCOMPARE(f.sales.ApplyUpdates(maxErrors), 1);
    QCOMPARE(f.sales.ChangeCount(), logged);
    QCOMPARE(f.serverRows()[0][4], QVariant(serverNote));
    QCOMPARE(f.sales.Lookup(QStringLiteral("idsl"), 2, QStringLiteral("note")), QVariant(QStringLiteral("новое")));
    f.server->failKeys.clear();
    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QCOMPARE(f.sales.ChangeCount(), 0);
    QCOMPARE(f.serverRows()[1][4], QVariant(QStringLiteral("новое")));
}

// The keys the server gave inserted records, one per insert in the order posted; Null for an insert
// it did not take, and for all when it rolled back or names no keys.
void TestDataSetRemote::insertedRecordsLearnTheirKeys_data()
{
    QTest::addColumn<bool>("namesKeys");
    QTest::addColumn<int>("maxErrors");
    QTest::addColumn<QVariantList>("keys");
    QTest::newRow("keys named") << true << -1 << QVariantList{1000, QVariant(), 1001};
    QTest::newRow("rolled back") << true << 0 << QVariantList{QVariant(), QVariant(), QVariant()};
    QTest::newRow("a server that names none") << false << -1 << QVariantList{QVariant(), QVariant(), QVariant()};
}

void TestDataSetRemote::insertedRecordsLearnTheirKeys()
{
    QFETCH(bool, namesKeys);
    QFETCH(int, maxErrors);
    QFETCH(QVariantList, keys);
    ServerFixture f;
    f.server->namesKeys = namesKeys;
    f.server->failKeys = {77};
    f.sales.Open();
    f.sales.Locate(QStringLiteral("idsl"), 1);
    f.sales.Edit(); // a change that is no insert comes first in the log
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("новое"));
    f.sales.Post();
    for (const QVariant &idsl : {QVariant(), QVariant(77), QVariant()}) {
        f.sales.Append();
        f.sales.FieldByName(QStringLiteral("idsl"))->SetValue(idsl);
        f.sales.FieldByName(QStringLiteral("idpokup"))->SetValue(9);
        f.sales.Post();
    }
    QCOMPARE(f.sales.ApplyUpdates(maxErrors), 1);
    QCOMPARE(f.sales.InsertedKeys(), keys);
    f.server->failKeys.clear();
    f.sales.CancelUpdates();
    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QVERIFY(f.sales.InsertedKeys().isEmpty()); // nothing was sent this time
}

// An apply whose request or answer was lost: the set cannot know whether the server kept it. The
// next apply sends it again under its token first, and then only what was done here since; the
// server ends with the rows as the set shows them, none twice, whatever the seller did meanwhile.
void TestDataSetRemote::anApplyWhoseAnswerIsLost_data()
{
    QTest::addColumn<int>("lost"); // MemoryServer::Lost
    QTest::addColumn<QString>("meanwhile");
    const QStringList meanwhile{"nothing", "the new row edited", "the new row deleted", "the edited row edited again",
                                "the edited row deleted", "a row more", "the new row's changes taken back"};
    for (const QString &then : meanwhile) {
        QTest::addRow("answer lost, %s", qPrintable(then)) << int(MemoryServer::Lost::TheAnswer) << then;
        QTest::addRow("request lost, %s", qPrintable(then)) << int(MemoryServer::Lost::TheRequest) << then;
    }
}

void TestDataSetRemote::anApplyWhoseAnswerIsLost()
{
    QFETCH(int, lost);
    QFETCH(QString, meanwhile);
    ServerFixture f;
    f.sales.Open();
    f.sales.Locate(QStringLiteral("idsl"), 2);
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("днём"));
    f.sales.Append();
    f.sales.FieldByName(QStringLiteral("idpokup"))->SetValue(8);
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("новый"));
    f.sales.Post();
    f.sales.Locate(QStringLiteral("idsl"), 1);
    f.sales.Delete();
    f.server->lose = MemoryServer::Lost(lost);
    QVERIFY_THROWS_EXCEPTION(Exception, f.sales.ApplyUpdates(0));
    QCOMPARE(f.sales.ChangeCount(), 3);

    const auto goTo = [&](const QString &note) { QVERIFY(f.sales.Locate(QStringLiteral("note"), note)); };
    if (meanwhile == QLatin1String("the new row edited")) {
        goTo(QStringLiteral("новый"));
        f.sales.Edit();
        f.sales.FieldByName(QStringLiteral("idpokup"))->SetValue(9);
        f.sales.Post();
    } else if (meanwhile == QLatin1String("the new row deleted")) {
        goTo(QStringLiteral("новый"));
        f.sales.Delete();
    } else if (meanwhile == QLatin1String("the edited row edited again")) {
        goTo(QStringLiteral("днём"));
        f.sales.Edit();
        f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("вечером"));
        f.sales.Post();
    } else if (meanwhile == QLatin1String("the edited row deleted")) {
        goTo(QStringLiteral("днём"));
        f.sales.Delete();
    } else if (meanwhile == QLatin1String("a row more")) {
        appendRow(f.sales, {QVariant(), 4, QVariant(), false, QStringLiteral("ещё")});
    } else if (meanwhile == QLatin1String("the new row's changes taken back")) {
        QCOMPARE(f.sales.CancelUpdatesOf(QStringLiteral("idpokup"), 8), 1);
    }
    // What the set shows, to be what the server holds: the rows without their keys (new rows learn
    // theirs only from the server).
    const auto shown = [](const QList<QVariantList> &rows) {
        QStringList texts;
        for (const QVariantList &row : rows) {
            QStringList cells;
            for (qsizetype c = 1; c < row.size(); ++c)
                cells << row[c].toString();
            texts << cells.join(QLatin1Char('|'));
        }
        texts.sort();
        return texts;
    };
    QList<QVariantList> local;
    for (f.sales.First(); !f.sales.Eof(); f.sales.Next()) {
        QVariantList row;
        for (const char *name : {"idsl", "idpokup", "saletime", "done", "note"})
            row << f.sales.FieldByName(QLatin1String(name))->Value();
        local << row;
    }

    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QCOMPARE(f.sales.ChangeCount(), 0);
    QCOMPARE(shown(f.serverRows()), shown(local));
    f.sales.Refresh();
    QCOMPARE(f.sales.RecordCount(), int(local.size()));
}

void TestDataSetRemote::cancelUpdatesRestoresTheRows()
{
    ServerFixture f;
    f.sales.Open();
    const QVariantList before = column(f.sales, QStringLiteral("note"));
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("x"));
    f.sales.Post();
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("y"));
    f.sales.Post();
    f.sales.Last();
    f.sales.Delete();
    appendRow(f.sales, {50});
    f.sales.Append();
    f.sales.FieldByName(QStringLiteral("idsl"))->SetValue(51); // pending insert: dropped too
    f.sales.CancelUpdates();
    QCOMPARE(f.sales.State(), dsBrowse);
    QCOMPARE(f.sales.ChangeCount(), 0);
    QCOMPARE(column(f.sales, QStringLiteral("idsl")), (QVariantList{1, 2, 3}));
    QCOMPARE(column(f.sales, QStringLiteral("note")), before);

    // Changes made with the log off are not undone.
    f.sales.SetLogChanges(false);
    f.sales.Delete();
    f.sales.SetLogChanges(true);
    f.sales.CancelUpdates();
    QCOMPARE(f.sales.RecordCount(), 2);
}

// The changes of the rows of one value (a document's rows, by its id) are taken back; the other rows'
// stay logged and reach the server with the next apply.
void TestDataSetRemote::cancelUpdatesOfOneValue()
{
    ServerFixture f;
    f.sales.Open();
    const QString note = QStringLiteral("note"), buyer = QStringLiteral("idpokup");
    f.sales.Locate(QStringLiteral("idsl"), 1); // buyer 0
    f.sales.Edit();
    f.sales.FieldByName(note)->SetValue(QStringLiteral("x"));
    f.sales.Post();
    f.sales.Locate(QStringLiteral("idsl"), 2); // moved from buyer 5 to buyer 0
    f.sales.Edit();
    f.sales.FieldByName(buyer)->SetValue(0);
    f.sales.Post();
    f.sales.Locate(QStringLiteral("idsl"), 3); // no buyer
    f.sales.Delete();
    appendRow(f.sales, {50, 5});
    f.sales.Append(); // being typed, buyer 0
    f.sales.FieldByName(QStringLiteral("idsl"))->SetValue(51);
    f.sales.FieldByName(buyer)->SetValue(0);

    QCOMPARE(f.sales.CancelUpdatesOf(buyer, 5), 2); // the move and the insert
    QCOMPARE(f.sales.State(), dsBrowse);             // another buyer's row: posted
    QCOMPARE(column(f.sales, QStringLiteral("idsl")), (QVariantList{1, 2, 51}));
    QCOMPARE(column(f.sales, buyer), (QVariantList{0, 5, 0}));
    QCOMPARE(column(f.sales, note), (QVariantList{QStringLiteral("x"), QVariant(), QVariant()}));
    QCOMPARE(f.sales.CancelUpdatesOf(buyer, 7), 0);
    QCOMPARE(f.sales.ChangeCount(), 3);
    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QCOMPARE(f.serverRows().size(), 3);
    QCOMPARE(f.serverRows().at(1).at(1), QVariant(5)); // buyer 5's row as it was
    QCOMPARE(f.serverRows().at(0).at(4), QVariant(QStringLiteral("x")));

    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.sales.CancelUpdatesOf(QStringLiteral("nosuch"), 1));
}

// Taken back by the value rows have now, not the one they were read with: a row moved away from
// the value stays as it was changed. The values rows have now, each once, exclude deleted rows.
void TestDataSetRemote::cancelUpdatesToOneValue()
{
    ServerFixture f;
    f.sales.Open();
    const QString buyer = QStringLiteral("idpokup");
    f.sales.Locate(QStringLiteral("idsl"), 2); // buyer 5 changed to 7
    f.sales.Edit();
    f.sales.FieldByName(buyer)->SetValue(7);
    f.sales.Post();
    appendRow(f.sales, {50, 5});
    appendRow(f.sales, {51, 7});
    f.sales.Locate(QStringLiteral("idsl"), 1); // buyer 0, deleted
    f.sales.Delete();
    QCOMPARE(f.sales.LoggedValuesOf(buyer), (QVariantList{7, 5}));

    QCOMPARE(f.sales.CancelUpdatesTo(buyer, 5), 1); // the new row only, not the row read with 5
    QCOMPARE(column(f.sales, QStringLiteral("idsl")), (QVariantList{2, 3, 51}));
    QCOMPARE(f.sales.CancelUpdatesTo(buyer, 7), 2);
    QCOMPARE(column(f.sales, buyer), (QVariantList{5, QVariant()}));
    QCOMPARE(f.sales.ChangeCount(), 1); // the delete
    QCOMPARE(f.sales.LoggedValuesOf(buyer), QVariantList());
}

void TestDataSetRemote::refreshKeepsTheCursorOnTheRecord()
{
    ServerFixture f;
    f.sales.Open();
    f.sales.Locate(QStringLiteral("idsl"), 2);
    int afterScroll = 0;
    f.sales.AfterScroll = [&](TClientDataSet *) { ++afterScroll; };
    f.serverRows()[1][3] = false;                                // the record changed
    f.serverRows().insert(0, QVariantList{0, 0, QVariant(), false, QVariant()}); // one more before it
    f.sales.Refresh();
    QCOMPARE(afterScroll, 1);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 2);
    QCOMPARE(f.sales.RecNo(), 3);
    QVERIFY(!f.sales.FieldByName(QStringLiteral("done"))->AsBoolean());
    // A record gone from the server leaves the cursor at the same place.
    f.serverRows().removeAt(2);
    f.sales.Refresh();
    QCOMPARE(f.sales.RecNo(), 3);
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 3);
}

void TestDataSetRemote::refreshRefusesPendingChanges()
{
    ServerFixture f;
    f.sales.Open();
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.sales.Refresh()); // the edit is posted, then refused
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("x"));
    QCOMPARE(f.sales.ChangeCount(), 1);
    f.sales.ApplyUpdates(0);
    f.sales.Refresh();
    QCOMPARE(f.sales.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("x"));
}

// A row being typed into the detail of the current record (a cell editor still holding its value)
// while the master is read again: when the master keeps that record with the values the detail
// follows, the row, the editor and the detail's place stay untouched and no BeforeScroll runs;
// when it does not, the row is first posted under the record it belongs to, as before any move.
void TestDataSetRemote::refreshLeavesTheDetailsOfAKeptRecord_data()
{
    QTest::addColumn<QString>("link");     // the master field the detail follows
    QTest::addColumn<int>("changedId");    // the server's document that changes
    QTest::addColumn<QString>("field");    // and its field; empty: the document is deleted
    QTest::addColumn<QVariant>("newValue");
    QTest::addColumn<bool>("kept");
    QTest::newRow("another document paid") << "idsl" << 1 << "done" << QVariant(true) << true;
    QTest::newRow("this document paid") << "idsl" << 2 << "done" << QVariant(true) << true;
    QTest::newRow("this document's buyer, followed by idsl") << "idsl" << 2 << "idpokup" << QVariant(9) << true;
    QTest::newRow("this document's buyer, followed by idpokup") << "idpokup" << 2 << "idpokup" << QVariant(9) << false;
    QTest::newRow("this document deleted") << "idsl" << 2 << "" << QVariant() << false;
}

void TestDataSetRemote::refreshLeavesTheDetailsOfAKeptRecord()
{
    QFETCH(QString, link);
    QFETCH(int, changedId);
    QFETCH(QString, field);
    QFETCH(QVariant, newValue);
    QFETCH(bool, kept);
    ServerFixture f;
    f.serverRows()[1][3] = false;
    f.sales.Open();
    QVERIFY(f.sales.Locate(QStringLiteral("idsl"), 2));
    TDataSource master;
    master.SetDataSet(&f.sales);
    TClientDataSet rows;
    addField<TIntegerField>(rows, QStringLiteral("idsl"));
    addField<TIntegerField>(rows, QStringLiteral("idpokup"));
    addField<TFloatField>(rows, QStringLiteral("amount"));
    rows.SetIndexFieldNames(link);
    rows.SetMasterSource(&master);
    rows.SetMasterFields(link);
    rows.CreateDataSet();
    TDataSource rowsSource;
    rowsSource.SetDataSet(&rows);
    int written = 0; // a cell editor asked for what it holds
    rowsSource.SetUpdateData(&rowsSource, [&] {
        ++written;
        rows.FieldByName(QStringLiteral("amount"))->SetValue(0.125);
    });
    rows.Append();
    rows.FieldByName(QStringLiteral("idsl"))->SetValue(2);
    rows.FieldByName(QStringLiteral("idpokup"))->SetValue(5);
    int beforeScroll = 0, afterScroll = 0;
    f.sales.BeforeScroll = [&](TClientDataSet *) { ++beforeScroll; };
    f.sales.AfterScroll = [&](TClientDataSet *) { ++afterScroll; };

    const QStringList fields{QStringLiteral("idsl"), QStringLiteral("idpokup"), QStringLiteral("saletime"),
                             QStringLiteral("done"), QStringLiteral("note")};
    if (field.isEmpty())
        f.serverRows().removeAt(changedId - 1);
    else
        f.serverRows()[changedId - 1][fields.indexOf(field)] = newValue;
    f.sales.Refresh();

    QCOMPARE(beforeScroll, kept ? 0 : 1);
    QCOMPARE(afterScroll, 1);
    QCOMPARE(written > 0, !kept);
    QCOMPARE(rows.State(), kept ? dsInsert : dsBrowse);
    QCOMPARE(rows.ChangeCount(), kept ? 0 : 1);
    if (!field.isEmpty())
        QCOMPARE(f.sales.Lookup(QStringLiteral("idsl"), changedId, field), newValue);
    if (kept) {
        QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 2);
        QVERIFY(rows.FieldByName(QStringLiteral("amount"))->IsNull()); // still the editor's
        QCOMPARE(rows.FieldByName(QStringLiteral("idpokup"))->AsInteger(), 5);
    }
}

void TestDataSetRemote::executeAndDataRequest()
{
    ServerFixture f;
    TClientDataSet exec;
    exec.SetRemoteServer(f.remote);
    exec.SetProviderName(QStringLiteral("provExecute"));
    exec.SetCommandText(QStringLiteral("delete * from Sales where idsl =:idsl"));
    exec.Params()[0].SetAsInteger(12);
    f.server->executeResult = 3;
    QCOMPARE(exec.Execute(), 3);
    QCOMPARE(f.server->calls.last().op, QStringLiteral("execute"));
    QCOMPARE(f.server->calls.last().provider, QStringLiteral("provExecute"));
    QCOMPARE(f.server->calls.last().params, QVariantList{12});
    QVERIFY(!exec.Active());

    // The connection check goes to the set's provider; a server without it refuses the check.
    QCOMPARE(f.sales.DataRequest(QString()), QVariant(QString()));
    QCOMPARE(f.server->calls.last().op, QStringLiteral("request"));
    QCOMPARE(f.server->calls.last().provider, QStringLiteral("provSales"));
    QVERIFY_THROWS_EXCEPTION(Exception, exec.DataRequest(QString()));
    QCOMPARE(f.server->calls.last().provider, QStringLiteral("provExecute"));

    TClientDataSet unlinked;
    unlinked.SetName(QStringLiteral("cdstExec"));
    try {
        unlinked.Execute();
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("cdstExec")));
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, unlinked.DataRequest(1));
    // Linked to a server but to no provider: nothing is sent.
    unlinked.SetRemoteServer(f.remote);
    const qsizetype sent = f.server->calls.size();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, unlinked.DataRequest(1));
    QCOMPARE(f.server->calls.size(), sent);
}

void TestDataSetRemote::serverFailuresLeaveTheSetAsItWas()
{
    ServerFixture f;
    f.server->failAll = true;
    QVERIFY_THROWS_EXCEPTION(Exception, f.sales.Open());
    QVERIFY(!f.sales.Active());
    f.server->failAll = false;
    f.sales.Open();
    f.sales.Last();
    f.server->failAll = true;
    QVERIFY_THROWS_EXCEPTION(Exception, f.sales.Refresh());
    QCOMPARE(f.sales.RecordCount(), 3);
    QCOMPARE(f.sales.RecNo(), 3);
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(Exception, f.sales.ApplyUpdates(0));
    QCOMPARE(f.sales.ChangeCount(), 1); // nothing merged
    f.server->failAll = false;
    QCOMPARE(f.sales.ApplyUpdates(0), 0);
    QCOMPARE(f.sales.ChangeCount(), 0);
}

RZ_TEST_MAIN(TestDataSetRemote)
#include "tst_datasetremote.moc"
