// States, posting, cancelling, deleting, scroll events, the cursor and searching of client data
// sets, and what bad input does to them.

#include "DataSetTestUtil.h"
#include "TestEnv.h"

#include "platform/dataset/DataSetMessages.h"

namespace {

// Three goods rows: ids 1 to 3, marks in mixed case so that case-sensitive and case-insensitive
// searches give different results, and amounts 3.0, Null and 0.0 so that searches can tell Null
// apart from zero.
QList<QVariantList> threeGoods()
{
    return {{1, QStringLiteral("Хлеб"), 20.5, 3.0}, {2, QStringLiteral("молоко"), 55.0, QVariant()},
            {3, QStringLiteral("Яблоко"), 80.0, 0.0}};
}

} // namespace

// Each slot builds its own data set, so no state carries from one test to the next. makeGoods
// leaves the cursor on record 1 with the change log on.
class TestDataSetEditing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appendFinishesPendingEdit_data();
    void appendFinishesPendingEdit();
    void newRecordValuesLeaveRecordUnmodified();
    void postRunsBeforePostAndStoresTheRecord();
    void failingBeforePostKeepsTheEdit();
    void validationRefusesAValue();
    void validateAdjustsOrRefusesAWrittenValue();
    void cancelRestoresTheRecord();
    void deleteOfUnpostedRecordCancelsIt();
    void deleteRemovesAndLogsTheCurrentRecord();
    void scrollEventsSurroundEveryMove();
    void exceptionInBeforeScrollStopsTheMove();
    void recordCountAndRecNoIgnoreTheInsertedRecord();
    void eofAndBofFollowTheCursor();
    void locate_data();
    void locate();
    void locatePostsPendingEditFirst();
    void lookupLeavesTheCursorAlone();
    void fieldsReadAndConvert();
    void badInputRaisesAndLeavesTheSetUsable();
    void closedSetRefusesWork();
};

// Data rows for the slot of the same name: each row names the kind of pending work, whether it was
// modified, and what the set should hold afterwards.
void TestDataSetEditing::appendFinishesPendingEdit_data()
{
    QTest::addColumn<bool>("insert");   // pending record is an insert (else an edit)
    QTest::addColumn<bool>("modify");   // a field was changed
    QTest::addColumn<int>("count");     // records after the second Append is posted
    QTest::addColumn<QString>("firstMark");
    // Counts: the three rows plus the second appended record (id 10) make 4. Only a posted first
    // insert (id 9) adds a fifth.
    QTest::newRow("modified edit is posted") << false << true << 4 << "Батон";
    QTest::newRow("unmodified edit is cancelled") << false << false << 4 << "Хлеб";
    QTest::newRow("modified insert is posted") << true << true << 5 << "Хлеб";
    QTest::newRow("unmodified insert is cancelled") << true << false << 4 << "Хлеб";
}

void TestDataSetEditing::appendFinishesPendingEdit()
{
    QFETCH(bool, insert);
    QFETCH(bool, modify);
    QFETCH(int, count);
    QFETCH(QString, firstMark);
    // The edit case works on record 1 (Хлеб), so the first mark after First() shows whether that
    // edit was kept or rolled back.
    auto ds = makeGoods(threeGoods());
    if (insert) {
        ds->Append();
        if (modify)
            ds->FieldByName(QStringLiteral("idgoods"))->SetValue(9);
    } else {
        ds->Edit();
        if (modify)
            ds->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("Батон"));
    }
    // Append and Edit alone do not set Modified; only a field write does.
    QCOMPARE(ds->Modified(), modify);
    // The second Append has to end the pending work first: it is posted if modified, or dropped or
    // cancelled if not. The new insert then starts unmodified.
    ds->Append();
    QCOMPARE(ds->State(), dsInsert);
    QVERIFY(!ds->Modified());
    // Writing the id makes the new record modified, so Post stores it and it counts in
    // RecordCount.
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(10);
    ds->Post();
    QCOMPARE(ds->RecordCount(), count);
    ds->First();
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), firstMark);
}

// OnNewRecord runs on both Append and Insert. Values written there do not mark the record
// modified. nextId counts down, so the first new record gets -1 and the second gets -2.
void TestDataSetEditing::newRecordValuesLeaveRecordUnmodified()
{
    auto ds = makeGoods(threeGoods());
    int nextId = -1;
    ds->OnNewRecord = [&](TClientDataSet *set) {
        set->FieldByName(QStringLiteral("idgoods"))->SetValue(nextId--);
        set->FieldByName(QStringLiteral("amount"))->Clear();
    };
    ds->Append();
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), -1);
    QVERIFY(!ds->Modified());
    // Because only handler values are in it, CheckBrowseMode drops the record: 3 rows and no
    // logged change.
    ds->CheckBrowseMode(); // an untouched new record is dropped
    QCOMPARE(ds->State(), dsBrowse);
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->ChangeCount(), 0);

    ds->Insert();
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), -2);
    // A user write after the handler does mark the record, so CheckBrowseMode posts it: 4 rows, 1
    // change, and the cursor stays on id -2.
    ds->FieldByName(QStringLiteral("price"))->SetValue(1.5);
    QVERIFY(ds->Modified());
    ds->CheckBrowseMode();
    QCOMPARE(ds->RecordCount(), 4);
    QCOMPARE(ds->ChangeCount(), 1);
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), -2);
}

// A hand-built set with a calculated field. BeforePost turns Null price and amount into 0 before
// the record is stored. OnCalcFields sets onsum to price * amount when both are valid, and to Null
// otherwise.
void TestDataSetEditing::postRunsBeforePostAndStoresTheRecord()
{
    auto ds = std::make_unique<TClientDataSet>();
    addField<TIntegerField>(*ds, QStringLiteral("id"));
    addField<TFloatField>(*ds, QStringLiteral("price"));
    addField<TFloatField>(*ds, QStringLiteral("amount"));
    addField<TFloatField>(*ds, QStringLiteral("onsum"), 0, fkCalculated);
    ds->BeforePost = [](TClientDataSet *set) {
        for (const char *name : {"price", "amount"})
            if (set->FieldByName(QLatin1String(name))->IsNull())
                set->FieldByName(QLatin1String(name))->SetValue(0);
    };
    int calcs = 0;
    ds->OnCalcFields = [&](TClientDataSet *set) {
        ++calcs;
        const QVariant p = set->FieldByName(QStringLiteral("price"))->Value();
        const QVariant a = set->FieldByName(QStringLiteral("amount"))->Value();
        set->FieldByName(QStringLiteral("onsum"))->SetValue(p.isValid() && a.isValid() ? QVariant(p.toDouble() * a.toDouble()) : QVariant());
    };
    // CreateDataSet comes after the fields and handlers are in place; the closed-set test shows
    // that fields cannot be added once the set is active.
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("price"))->SetValue(12.5);
    QVERIFY(ds->FieldByName(QStringLiteral("onsum"))->IsNull()); // amount still Null
    ds->Post();
    // BeforePost filled amount with 0, so onsum was recomputed as 12.5 * 0 = 0.
    QCOMPARE(ds->FieldByName(QStringLiteral("amount"))->Value(), QVariant(0.0));
    QCOMPARE(ds->FieldByName(QStringLiteral("onsum"))->Value(), QVariant(0.0));
    ds->Edit();
    // 12.5 * 2 gives the 25 checked next.
    ds->FieldByName(QStringLiteral("amount"))->SetValue(2);
    QCOMPARE(ds->FieldByName(QStringLiteral("onsum"))->AsFloat(), 25.0); // recomputed on change
    ds->Post();
    QCOMPARE(ds->ChangeCount(), 1); // insert and edit fold into one insert
    // Only checks that the handler ran at all; how many times it runs is left open.
    QVERIFY(calcs > 0);
}

// An exception from BeforePost comes out of Post and leaves the set in dsEdit with the new value.
// Cancel then restores Хлеб and logs nothing.
void TestDataSetEditing::failingBeforePostKeepsTheEdit()
{
    auto ds = makeGoods(threeGoods());
    ds->BeforePost = [](TClientDataSet *) { throw Exception(QStringLiteral("нельзя")); };
    ds->Edit();
    ds->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("Батон"));
    QVERIFY_THROWS_EXCEPTION(Exception, ds->Post());
    QCOMPARE(ds->State(), dsEdit);
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Батон"));
    ds->Cancel();
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Хлеб"));
    QCOMPARE(ds->ChangeCount(), 0);
}

// OnValidate reads the record with the new value in it. Raising refuses the value: the field keeps
// the one it had, the record stays unchanged, and nothing hears of a change; a value it lets pass
// stays as any value does.
void TestDataSetEditing::validationRefusesAValue()
{
    auto ds = makeGoods(threeGoods());
    TField *price = ds->FieldByName(QStringLiteral("price"));
    QVariantList seen;
    int changes = 0;
    // The handler looks at amount in the same record. It refuses a non-Null price while amount is
    // Null. seen records the field's value as the handler sees it.
    price->OnValidate = [&](TField *Sender, QVariant &) {
        seen << Sender->Value();
        if (Sender->DataSet()->FieldByName(QStringLiteral("amount"))->IsNull() && !Sender->IsNull())
            throw Exception(QStringLiteral("нет количества"));
    };
    price->OnChange = [&](TField *) { ++changes; };
    // Record 2, молоко, has a Null amount, so the first write is refused.
    ds->Next(); // молоко: no quantity
    ds->Edit();
    QVERIFY_THROWS_EXCEPTION(Exception, price->SetValue(12.5));
    // After the refusal price keeps 55.0, the record is not modified, and OnChange did not run.
    QCOMPARE(price->Value(), QVariant(55.0));
    QVERIFY(!ds->Modified());
    QCOMPARE(changes, 0);
    // With amount set to 2 the same write passes, and OnChange runs once.
    ds->FieldByName(QStringLiteral("amount"))->SetValue(2);
    price->SetValue(12.5);
    QCOMPARE(price->Value(), QVariant(12.5));
    QCOMPARE(changes, 1);
    // 12.5 appears twice: once for the refused write and once for the accepted one.
    QCOMPARE(seen, (QVariantList{12.5, 12.5}));
    ds->Post();
    // Only record 2's price changed; column walks every row and then returns the cursor to record
    // 1.
    QCOMPARE(column(*ds, QStringLiteral("price")), (QVariantList{20.5, 12.5, 80.0}));
}

// A value written to a field passes its validation first: the handler's value is the one stored
// (and the one the field's change handler sees); a refusal leaves the record as it was.
void TestDataSetEditing::validateAdjustsOrRefusesAWrittenValue()
{
    auto ds = makeGoods(threeGoods());
    TField *price = ds->FieldByName(QStringLiteral("price"));
    QVariantList validated;
    // The handler gets the value by reference. It refuses negative values and replaces valid ones
    // with ShownValue, which rounds to price's "0.00" format.
    price->OnValidate = [&](TField *sender, QVariant &value) {
        QCOMPARE(sender, price);
        validated << value;
        if (value.isValid() && value.toDouble() < 0)
            throw Exception(QStringLiteral("нельзя"));
        if (value.isValid())
            value = sender->ShownValue(value.toDouble());
    };
    QVariantList changed;
    price->OnChange = [&](TField *sender) { changed << sender->Value(); };

    ds->Edit();
    // The text uses a comma as its decimal separator; the next check expects it read as 12.345
    // before validation.
    price->SetAsString(QStringLiteral("12,345"));
    QCOMPARE(validated, QVariantList{12.345}); // already of the field's type
    // 12.345 rounded to two places gives 12.35, and both the stored value and OnChange see the
    // rounded value.
    QCOMPARE(price->Value(), QVariant(12.35));
    QCOMPARE(changed, QVariantList{12.35});
    ds->Post();

    ds->Edit();
    // -1 is refused: the value stays at 12.35, the record is unmodified, and changed does not
    // grow.
    QVERIFY_THROWS_EXCEPTION(Exception, price->SetValue(-1));
    QCOMPARE(price->Value(), QVariant(12.35));
    QVERIFY(!ds->Modified());
    QCOMPARE(changed.size(), 1);
    price->Clear(); // Null passes the handler too
    QCOMPARE(validated.last(), QVariant());
    QVERIFY(price->IsNull());
    ds->Cancel();

    // A field without a display format shows every decimal: nothing to round.
    QCOMPARE(ds->FieldByName(QStringLiteral("amount"))->ShownValue(0.0001), 0.0001);
    // price's "0.00" format rounds 0.005 up to 0.01.
    QCOMPARE(price->ShownValue(0.005), 0.01);
}

// Insert puts the new row where the current record was. With 4 visible rows, the zero-based
// CurrentRow 1 is that spot. Cancel removes the row and puts the cursor back on id 2.
void TestDataSetEditing::cancelRestoresTheRecord()
{
    auto ds = makeGoods(threeGoods());
    ds->Next();
    ds->Insert();
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(7);
    QCOMPARE(ds->VisibleRowCount(), 4);
    QCOMPARE(ds->CurrentRow(), 1);
    ds->Cancel();
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 2);
    // Cancelling an edit brings back the stored price 55.0, and nothing is logged.
    ds->Edit();
    ds->FieldByName(QStringLiteral("price"))->SetValue(1);
    ds->Cancel();
    QCOMPARE(ds->FieldByName(QStringLiteral("price"))->AsFloat(), 55.0);
    QCOMPARE(ds->ChangeCount(), 0);
}

// Delete while appending cancels the unposted record instead of removing a stored one. The set
// stays at 3 rows with no change logged, and the cursor returns to the last record, id 3.
void TestDataSetEditing::deleteOfUnpostedRecordCancelsIt()
{
    auto ds = makeGoods(threeGoods());
    ds->Last();
    ds->Append();
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(4);
    ds->Delete();
    QCOMPARE(ds->State(), dsBrowse);
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->ChangeCount(), 0);
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 3);
}

// Delete during an edit drops the edit and removes the stored record. One change is logged, and
// the cursor moves to the following record, id 3.
void TestDataSetEditing::deleteRemovesAndLogsTheCurrentRecord()
{
    auto ds = makeGoods(threeGoods());
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("кефир"));
    ds->Delete(); // the pending edit goes with the record
    QCOMPARE(ds->RecordCount(), 2);
    QCOMPARE(ds->ChangeCount(), 1);
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 3);
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), (QVariantList{1, 3}));

    // column() left the cursor on id 1. With logging off, its delete adds nothing to ChangeCount.
    ds->SetLogChanges(false);
    ds->Delete();
    ds->SetLogChanges(true);
    QCOMPARE(ds->ChangeCount(), 1);
    // Removes id 3, the last row. After that Eof and Bof are both set, and a further Delete
    // raises.
    ds->Delete();
    ds->CheckBrowseMode();
    QVERIFY(ds->IsEmpty());
    QVERIFY(ds->Eof() && ds->Bof());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Delete());
}

// Each handler logs the RecNo it sees. BeforeScroll shows the record being left and AfterScroll
// the record reached. The trace goes 1→3, 3→2, 2→1, 1→2, 2→3, then Append goes 3→-1. The failed
// Locate and the Cancel add no entries.
void TestDataSetEditing::scrollEventsSurroundEveryMove()
{
    auto ds = makeGoods(threeGoods());
    QStringList log;
    ds->BeforeScroll = [&](TClientDataSet *set) { log << QStringLiteral("B%1").arg(set->RecNo()); };
    ds->AfterScroll = [&](TClientDataSet *set) { log << QStringLiteral("A%1").arg(set->RecNo()); };
    ds->Last();
    ds->Prior();
    ds->First();
    ds->Next();
    QVERIFY(ds->Locate(QStringLiteral("idgoods"), 3));
    QVERIFY(!ds->Locate(QStringLiteral("idgoods"), 99)); // no move, no events
    ds->Append();
    ds->Cancel();
    QCOMPARE(log, (QStringList{"B1", "A3", "B3", "A2", "B2", "A1", "B1", "A2", "B2", "A3", "B3", "A-1"}));
}

// A throwing BeforeScroll stops Next, Last, Locate and Append. The cursor stays on record 1, no
// insert starts, and AfterScroll never runs.
void TestDataSetEditing::exceptionInBeforeScrollStopsTheMove()
{
    auto ds = makeGoods(threeGoods());
    int after = 0;
    ds->BeforeScroll = [](TClientDataSet *) { throw Exception(QStringLiteral("стоп")); };
    ds->AfterScroll = [&](TClientDataSet *) { ++after; };
    QVERIFY_THROWS_EXCEPTION(Exception, ds->Next());
    QVERIFY_THROWS_EXCEPTION(Exception, ds->Last());
    QVERIFY_THROWS_EXCEPTION(Exception, ds->Locate(QStringLiteral("idgoods"), 3));
    QVERIFY_THROWS_EXCEPTION(Exception, ds->Append());
    QCOMPARE(ds->RecNo(), 1);
    QCOMPARE(ds->State(), dsBrowse);
    QCOMPARE(after, 0);
    // Clearing the handler with nullptr lets moves work again.
    ds->BeforeScroll = nullptr;
    ds->Next();
    QCOMPARE(ds->RecNo(), 2);
}

// While appending, RecordCount and RecNo (-1) leave out the unposted record. VisibleRowCount
// counts it, and CurrentRow gives its zero-based row, 3. After Post it becomes record 4.
void TestDataSetEditing::recordCountAndRecNoIgnoreTheInsertedRecord()
{
    auto ds = makeGoods(threeGoods());
    ds->Next();
    QCOMPARE(ds->RecNo(), 2);
    ds->Append();
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->RecNo(), -1);
    QCOMPARE(ds->VisibleRowCount(), 4);
    QCOMPARE(ds->CurrentRow(), 3);
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(0);
    ds->Post();
    QCOMPARE(ds->RecordCount(), 4);
    QCOMPARE(ds->RecNo(), 4);
    ds->SetRecNo(2);
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 2);
}

void TestDataSetEditing::eofAndBofFollowTheCursor()
{
    auto ds = makeGoods(threeGoods());
    QVERIFY(ds->Bof() && !ds->Eof());
    // MoveBy returns how far it actually moved: from record 1 only 2 steps forward are possible,
    // and reaching the end sets Eof.
    QCOMPARE(ds->MoveBy(5), 2);
    QVERIFY(ds->Eof() && !ds->Bof());
    QCOMPARE(ds->RecNo(), 3);
    ds->Next();
    QCOMPARE(ds->RecNo(), 3);
    // Moving back clears Eof. MoveBy(-5) from record 2 manages one step and sets Bof.
    QCOMPARE(ds->MoveBy(-1), -1);
    QVERIFY(!ds->Eof() && !ds->Bof());
    QCOMPARE(ds->MoveBy(-5), -1);
    QVERIFY(ds->Bof());
    int visited = 0;
    // visited < 10 keeps the loop finite if Eof were never set; three rows give three visits.
    for (ds->First(); !ds->Eof() && visited < 10; ds->Next())
        ++visited;
    QCOMPARE(visited, 3);
    // An emptied set has RecNo 0, Eof and Bof both set, and Null fields.
    ds->EmptyDataSet();
    QVERIFY(ds->Eof() && ds->Bof() && ds->IsEmpty());
    QCOMPARE(ds->RecNo(), 0);
    QVERIFY(ds->FieldByName(QStringLiteral("idgoods"))->IsNull());
    ds->Edit(); // nothing to edit: a new record instead
    QCOMPARE(ds->State(), dsInsert);
}

void TestDataSetEditing::locate_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<bool>("caseInsensitive");
    // A recNo of 0 means the search fails and the cursor has to stay where it was.
    QTest::addColumn<int>("recNo"); // 0: not found
    QTest::newRow("integer") << "idgoods" << QVariant(2) << false << 2;
    QTest::newRow("one value in a list") << "idgoods" << QVariant(QVariantList{2}) << false << 2;
    QTest::newRow("integer as text") << "idgoods" << QVariant(QStringLiteral("3")) << false << 3;
    // amount is a float field: the integer 3 matches 3.0 on record 1.
    QTest::newRow("float equal to integer") << "amount" << QVariant(3) << false << 1;
    // Zero matches record 3's 0.0 and not record 2's Null; Null in the next row matches only
    // record 2.
    QTest::newRow("zero") << "amount" << QVariant(0) << true << 3;
    QTest::newRow("null") << "amount" << QVariant() << true << 2;
    QTest::newRow("cyrillic exact") << "mark" << QVariant(QStringLiteral("Яблоко")) << false << 3;
    // A case-sensitive search for a lower-case Я finds nothing.
    QTest::newRow("cyrillic other case") << "mark" << QVariant(QStringLiteral("яблоко")) << false << 0;
    QTest::newRow("cyrillic without case") << "mark" << QVariant(QStringLiteral("МОЛОКО")) << true << 2;
    // The field name is matched regardless of case; the value matches Хлеб because the search
    // ignores case.
    QTest::newRow("field name in other case") << "MARK" << QVariant(QStringLiteral("хлеб")) << true << 1;
    // Fields separated by ";" take their values from the list in order. In the next row, 20
    // against 20.5 makes the whole match fail.
    QTest::newRow("two fields") << "mark;price" << QVariant(QVariantList{QStringLiteral("хлеб"), 20.5}) << true << 1;
    QTest::newRow("two fields, one differs") << "mark;price" << QVariant(QVariantList{QStringLiteral("хлеб"), 20}) << true << 0;
}

void TestDataSetEditing::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariant, values);
    QFETCH(bool, caseInsensitive);
    QFETCH(int, recNo);
    auto ds = makeGoods(threeGoods());
    // The search starts from record 3. 0u passes no options, and loCaseInsensitive makes text
    // comparisons ignore case.
    ds->Next();
    ds->Next(); // start away from the first record
    const int before = ds->RecNo();
    QCOMPARE(ds->Locate(fields, values, caseInsensitive ? TLocateOptions(loCaseInsensitive) : 0u), recNo > 0);
    QCOMPARE(ds->RecNo(), recNo > 0 ? recNo : before);
}

// Locate first posts the pending edit, so amount 0 on record 1 is found before record 3's 0. The
// post is logged as one change.
void TestDataSetEditing::locatePostsPendingEditFirst()
{
    auto ds = makeGoods(threeGoods());
    ds->Locate(QStringLiteral("idgoods"), 1);
    ds->Edit();
    ds->FieldByName(QStringLiteral("amount"))->SetValue(0);
    QVERIFY(ds->Locate(QStringLiteral("amount"), 0)); // finds the record just posted, the first
    QCOMPARE(ds->RecNo(), 1);
    QCOMPARE(ds->ChangeCount(), 1);
    ds->Append(); // untouched new record: dropped by the next Locate
    // Even though nothing is found, the untouched append is ended: the state is browse and there
    // are still 3 rows.
    QVERIFY(!ds->Locate(QStringLiteral("idgoods"), 42));
    QCOMPARE(ds->State(), dsBrowse);
    QCOMPARE(ds->RecordCount(), 3);
}

// Lookup returns the result field of the matching record without moving the cursor. Several result
// fields give a list, and no match gives an invalid QVariant.
void TestDataSetEditing::lookupLeavesTheCursorAlone()
{
    auto ds = makeGoods(threeGoods());
    QCOMPARE(ds->Lookup(QStringLiteral("idgoods"), 3, QStringLiteral("mark")), QVariant(QStringLiteral("Яблоко")));
    QCOMPARE(ds->Lookup(QStringLiteral("mark"), QStringLiteral("МОЛОКО"), QStringLiteral("idgoods;price"), loCaseInsensitive),
             QVariant(QVariantList{2, 55.0}));
    QVERIFY(!ds->Lookup(QStringLiteral("idgoods"), 9, QStringLiteral("mark")).isValid());
    QCOMPARE(ds->RecNo(), 1);
    // The search map follows changes of the rows.
    ds->Edit();
    // Record 1's key changes from 1 to 9. After that, lookups by 9 find Хлеб and lookups by 1 find
    // nothing.
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(9);
    ds->Post();
    QCOMPARE(ds->Lookup(QStringLiteral("idgoods"), 9, QStringLiteral("mark")), QVariant(QStringLiteral("Хлеб")));
    QVERIFY(!ds->Lookup(QStringLiteral("idgoods"), 1, QStringLiteral("mark")).isValid());
}

void TestDataSetEditing::fieldsReadAndConvert()
{
    auto ds = makeGoods(threeGoods());
    // FieldByName and FindField match names regardless of case. FindField returns null for an
    // unknown name, where FieldByName raises.
    TField *id = ds->FieldByName(QStringLiteral("IDGOODS"));
    TField *mark = ds->FindField(QStringLiteral("Mark"));
    QVERIFY(mark);
    QVERIFY(!ds->FindField(QStringLiteral("nothing")));
    QCOMPARE(id->AsString(), QStringLiteral("1"));
    QCOMPARE(id->AsFloat(), 1.0);
    QCOMPARE(ds->FieldByName(QStringLiteral("price"))->AsInteger(), 20); // 20.5 rounds half to even
    ds->Next();
    TField *amount = ds->FieldByName(QStringLiteral("amount"));
    // A Null number reads as 0.0, as empty text and as false.
    QVERIFY(amount->IsNull());
    QCOMPARE(amount->AsFloat(), 0.0);
    QCOMPARE(amount->AsString(), QString());
    QVERIFY(!amount->AsBoolean());
    ds->Edit();
    // Surrounding spaces are dropped when text is converted to an integer.
    id->SetAsString(QStringLiteral(" 12 "));
    QCOMPARE(id->Value(), QVariant(12));
    amount->SetAsString(QStringLiteral("2.5"));
    QCOMPARE(amount->AsFloat(), 2.5);
    amount->SetAsString(QString()); // empty text clears a number
    QVERIFY(amount->IsNull());
    mark->Clear();
    QVERIFY(mark->IsNull());
    ds->Post();
    // Post stores the record: record 2 now has id 12.
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 12);
}

void TestDataSetEditing::badInputRaisesAndLeavesTheSetUsable()
{
    auto ds = makeGoods(threeGoods());
    // The name is set so that error messages can be checked for it.
    ds->SetName(QStringLiteral("cdstGoods"));
    try {
        // An unknown field raises EDatabaseError naming both the field and the set.
        ds->FieldByName(QStringLiteral("nosuch"));
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("nosuch")));
        QVERIFY(e.Message().contains(QStringLiteral("cdstGoods")));
    }
    // Writing a field or posting in browse state raises.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Post()); // browse state

    ds->Edit();
    TField *id = ds->FieldByName(QStringLiteral("idgoods"));
    // Text that is not a number raises EConvertError; a date in an integer field raises
    // EDatabaseError naming the field.
    QVERIFY_THROWS_EXCEPTION(EConvertError, id->SetValue(QStringLiteral("abc")));
    try {
        id->SetValue(QDate(2024, 1, 1));
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("idgoods")));
    }
    // 2^40 is outside the integer field's range and is refused.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, id->SetValue(qint64(1) << 40));
    QVERIFY_THROWS_EXCEPTION(EConvertError, ds->FieldByName(QStringLiteral("price"))->SetAsString(QStringLiteral("1,2,3")));
    // None of the refused writes changed the value or marked the record.
    QCOMPARE(id->AsInteger(), 1); // nothing of the failed assignments stuck
    QVERIFY(!ds->Modified());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetIndexFieldNames(QStringLiteral("nosuch")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddIndex(QStringLiteral("ix"), QStringLiteral("nosuch")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("nosuch"), 1));
    // Two fields with a single value do not match up, so the search raises.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("idgoods;mark"), 1));
    // A field with no name is refused.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddField(std::make_unique<TIntegerField>()));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Refresh()); // no provider

    // Still usable.
    ds->Cancel();
    ds->Last();
    QCOMPARE(ds->RecNo(), 3);
    ds->Edit();
    id->SetValue(30);
    ds->Post();
    // Only record 3's id changed, to 30.
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), (QVariantList{1, 2, 30}));
}

// An inactive set with no fields refuses navigation, Append, CreateDataSet and Open, and reports 0
// records.
void TestDataSetEditing::closedSetRefusesWork()
{
    TClientDataSet ds;
    ds.SetName(QStringLiteral("cdstX"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.First());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Append());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.CreateDataSet()); // no fields
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Open());          // no provider
    QCOMPARE(ds.RecordCount(), 0);
    QVERIFY(!ds.Active());
    addField<TIntegerField>(ds, QStringLiteral("id"));
    // A name that differs only in case, and a blank name, are both refused; FieldCount 1 shows
    // that neither was added.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, addField<TIntegerField>(ds, QStringLiteral("ID")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, addField<TIntegerField>(ds, QStringLiteral(" ")));
    QCOMPARE(ds.FieldCount(), 1);
    ds.CreateDataSet();
    QVERIFY(ds.Active());
    // Once the set is active, fields can no longer be added.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, addField<TIntegerField>(ds, QStringLiteral("other")));
}

RZ_TEST_MAIN(TestDataSetEditing)
#include "tst_datasetediting.moc"
