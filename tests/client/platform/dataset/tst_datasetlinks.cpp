// Indexes, master-detail links, calculated and lookup fields of client data sets.

#include "DataSetTestUtil.h"
#include "MemoryServer.h"
#include "TestEnv.h"
#include "TextOrderCases.h"

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

#include <functional>

namespace {

QVariantList texts(const QStringList &list)
{
    QVariantList values;
    for (const QString &s : list)
        values << s;
    return values;
}

std::unique_ptr<TClientDataSet> makeMarks(const QStringList &marks)
{
    QList<QVariantList> rows;
    int id = 1;
    for (const QString &m : marks)
        rows << QVariantList{id++, m, QVariant(), QVariant()};
    return makeGoods(rows);
}

// Documents and their rows linked as the sales window links them.
struct SalesFixture
{
    TClientDataSet sales;
    TClientDataSet details;
    TDataSource dsSales;

    SalesFixture()
    {
        sales.SetName(QStringLiteral("cdstSales"));
        addField<TIntegerField>(sales, QStringLiteral("idsl"));
        sales.SetIndexFieldNames(QStringLiteral("idsl"));
        sales.CreateDataSet();
        for (int idsl : {30, 10, 20})
            appendRow(sales, {idsl});
        details.SetName(QStringLiteral("cdstDetails"));
        addField<TIntegerField>(details, QStringLiteral("idoper"));
        addField<TIntegerField>(details, QStringLiteral("idsl"));
        addField<TFloatField>(details, QStringLiteral("amount"));
        details.CreateDataSet();
        details.SetLogChanges(false);
        const QList<QVariantList> rows = {{1, 10, 1.0}, {2, 20, 2.0}, {3, 10, 3.0}, {4, 30, 4.0}, {5, 10, 5.0}};
        for (const QVariantList &row : rows)
            appendRow(details, row);
        details.SetLogChanges(true);
        details.SetIndexFieldNames(QStringLiteral("idsl"));
        dsSales.SetDataSet(&sales);
        details.SetMasterSource(&dsSales);
        details.SetMasterFields(QStringLiteral("idsl"));
        sales.First();
    }
};

using MasterMove = std::function<void(TClientDataSet &)>;
using SalesStep = std::function<void(SalesFixture &)>;

} // namespace

Q_DECLARE_METATYPE(MasterMove)
Q_DECLARE_METATYPE(SalesStep)

class TestDataSetLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void indexKeepsRowsSorted_data();
    void indexKeepsRowsSorted();
    void largeSetsKeepTheOrderOfTexts_data();
    void largeSetsKeepTheOrderOfTexts();
    void postedRowsTakeTheirPlaceAtOnce();
    void namedIndexesAndFindKey();
    void badIndexLeavesTheOrderAlone();
    void detailFollowsEveryMasterMove();
    void detailRecordsBelongToTheMastersRecord();
    void pendingDetailRowIsSettledBeforeTheMasterMoves();
    void editHeldByAControlGoesIntoItsRecord_data();
    void editHeldByAControlGoesIntoItsRecord();
    void detailIsOnTheNewRecordBeforeControlsHearOfTheMove_data();
    void detailIsOnTheNewRecordBeforeControlsHearOfTheMove();
    void calculatedFieldsUseTheRecordsPlace();
    void lookupCacheIsReadWhenTheSetOpens();
    void lookupWithoutCacheReadsTheLookupSet();
    void lookupCacheOfAReopenedSetFollowsEditsOfTheLookupSet();
    void lookupFieldsOnOneSetAndKeyShareOneCache();
    void changedLookupSetIsSeenAlikeByEveryField_data();
    void changedLookupSetIsSeenAlikeByEveryField();
    void refreshOfUnchangedRowsKeepsOneCopy();
    void lookupCacheOfAComputedResultAndRepeatedKeys();
};

void TestDataSetLinks::indexKeepsRowsSorted_data()
{
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QStringList>("expected");
    const QStringList words = {"яблоко", "Абрикос", "банан", "ель", "Ёлка", "Ель", "apple", "Apple", "єнот", "їжак", "жук"};
    QTest::newRow("with case") << words << false
                               << QStringList{"apple", "Apple", "Абрикос", "банан", "Ёлка", "ель", "Ель", "єнот", "жук", "їжак", "яблоко"};
    QTest::newRow("Cyrillic upper before lower in code points") << QStringList{"Яша", "аист", "Борис", "ёж", "Юла"} << false
                                                                << QStringList{"аист", "Борис", "ёж", "Юла", "Яша"};
    QTest::newRow("without case keeps equal texts in insertion order")
        << QStringList{"Ель", "ель", "ЕЛЬ", "дом"} << true << QStringList{"дом", "Ель", "ель", "ЕЛЬ"};
}

void TestDataSetLinks::indexKeepsRowsSorted()
{
    QFETCH(QStringList, marks);
    QFETCH(bool, caseInsensitive);
    QFETCH(QStringList, expected);
    auto ds = makeMarks(marks);
    if (caseInsensitive) {
        ds->AddIndex(QStringLiteral("ixMark"), QStringLiteral("mark"), ixCaseInsensitive);
        ds->SetIndexName(QStringLiteral("IXMARK"));
    } else {
        ds->SetIndexFieldNames(QStringLiteral("mark"));
    }
    QCOMPARE(column(*ds, QStringLiteral("mark")), texts(expected));
}

// Sets large enough to be ordered by their letters before the full comparison: the order is the
// comparison's, with many rows sharing long beginnings, texts equal but for case or a variant,
// characters the letters cannot place, Null and empty texts, and a second field deciding ties.
void TestDataSetLinks::largeSetsKeepTheOrderOfTexts_data()
{
    QTest::addColumn<QStringList>("marks"); // a Null for each null QString
    QTest::addColumn<bool>("caseInsensitive");
    QStringList catalogue;
    for (int i = 1; i <= 400; ++i)
        catalogue << QStringLiteral("Молоко 3,2% «Золотая марка» арт. %1").arg(i)
                  << QStringLiteral("Молоко 3,2% «Золотая") << QStringLiteral("МОЛОКО 3,2% «ЗОЛОТАЯ марка» арт. %1").arg(i * 7);
    QStringList variants;
    for (const QString &word : testenv::textsInOrder())
        for (const QString &form : {word, word.toUpper(), word.toLower(), word + word, word.left(1)})
            variants << form << form;
    QStringList far;
    for (int i = 0; i < 60; ++i)
        far << QStringLiteral("ab\u4E2D%1").arg(i % 7) << QStringLiteral("ab\u4E00%1").arg(i % 5)
            << QStringLiteral("abc\u4E2D%1").arg(i % 6) << QStringLiteral("abc\u4E00%1").arg(i % 9)
            << QStringLiteral("ab\uFF01%1").arg(i % 3) << QStringLiteral("ab%1").arg(i % 11)
            << QStringLiteral("ab\U0001F600") + QString::number(i % 4) << QStringLiteral("ёлка ") + QString::number(i % 13)
            << QString() << QStringLiteral("");
    for (const bool caseInsensitive : {false, true}) {
        const char *strength = caseInsensitive ? "without case" : "with case";
        QTest::addRow("shared beginnings, %s", strength) << catalogue << caseInsensitive;
        QTest::addRow("case and variants, %s", strength) << variants << caseInsensitive;
        QTest::addRow("characters far out, Null and empty, %s", strength) << far << caseInsensitive;
    }
}

void TestDataSetLinks::largeSetsKeepTheOrderOfTexts()
{
    QFETCH(QStringList, marks);
    QFETCH(bool, caseInsensitive);
    std::shuffle(marks.begin(), marks.end(), QRandomGenerator(7));
    QList<QVariantList> rows;
    for (int i = 0; i < marks.size(); ++i)
        rows << QVariantList{i % 3, marks[i].isNull() ? QVariant() : QVariant(marks[i]), QVariant(), QVariant()};
    // What the full comparison gives: the text, then idgoods, then the order the rows came in.
    std::vector<int> expected(static_cast<size_t>(marks.size()));
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const QString &x = marks[a], &y = marks[b];
        if (x.isNull() != y.isNull())
            return x.isNull();
        if (const int c = CompareText(x, y, caseInsensitive))
            return c < 0;
        return a % 3 < b % 3;
    });
    QVariantList expectedMarks, expectedIds;
    for (int i : expected) {
        expectedMarks << (marks[i].isNull() ? QVariant() : QVariant(marks[i]));
        expectedIds << i % 3;
    }
    auto ds = makeGoods(rows);
    ds->AddIndex(QStringLiteral("ixMark"), QStringLiteral("mark;idgoods"), caseInsensitive ? TIndexOptions(ixCaseInsensitive) : TIndexOptions(0));
    ds->SetIndexName(QStringLiteral("ixMark"));
    QCOMPARE(column(*ds, QStringLiteral("mark")), expectedMarks);
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), expectedIds);
    // A list showing the set in the order of the text alone: ties keep the set's own order.
    ds->SetIndexFieldNames(QString());
    const std::shared_ptr<const std::vector<int>> order = ds->OrderOf(ds->FieldByName(QStringLiteral("mark")), caseInsensitive);
    QVariantList listed;
    for (int position : *order)
        listed << ds->RecordValue(position, QStringLiteral("mark"));
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
        const QString &x = marks[a], &y = marks[b];
        if (x.isNull() != y.isNull())
            return x.isNull();
        const int c = CompareText(x, y, caseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    expectedMarks.clear();
    for (int i : expected)
        expectedMarks << (marks[i].isNull() ? QVariant() : QVariant(marks[i]));
    QCOMPARE(listed, expectedMarks);
}

void TestDataSetLinks::postedRowsTakeTheirPlaceAtOnce()
{
    auto ds = makeGoods({{5, QStringLiteral("b"), 1.0, 1.0}, {QVariant(), QStringLiteral("n"), 1.0, 1.0},
                         {2, QStringLiteral("a"), 1.0, 1.0}});
    ds->SetIndexFieldNames(QStringLiteral("idgoods"));
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), (QVariantList{QVariant(), 2, 5})); // Null first
    ds->Append();
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(3);
    ds->Post();
    QCOMPARE(ds->RecNo(), 3); // the cursor stays on the posted record in its place
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), (QVariantList{QVariant(), 2, 3, 5}));
    ds->Last();
    ds->Edit();
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(1);
    ds->Post();
    QCOMPARE(ds->RecNo(), 2);
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("b"));
    ds->SetIndexFieldNames(QStringLiteral("mark;idgoods"));
    QCOMPARE(column(*ds, QStringLiteral("mark")), (QVariantList{QVariant(), "a", "b", "n"}));
    ds->SetIndexFieldNames(QString()); // back to the order of arrival
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), (QVariantList{1, QVariant(), 2, 3}));
}

void TestDataSetLinks::namedIndexesAndFindKey()
{
    auto ds = makeMarks({"Чай", "кофе", "Какао", "сок"});
    ds->AddIndex(QStringLiteral("indxActname"), QStringLiteral("mark"), ixCaseInsensitive);
    ds->AddIndex(QStringLiteral("indxID"), QStringLiteral("idgoods"), ixCaseInsensitive);
    ds->SetIndexName(QStringLiteral("indxID"));
    QCOMPARE(column(*ds, QStringLiteral("mark")), (QVariantList{"Чай", "кофе", "Какао", "сок"}));
    QVERIFY(ds->FindKey({3}));
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Какао"));
    ds->SetIndexName(QStringLiteral("indxActname"));
    QCOMPARE(ds->RecNo(), 1); // the cursor stays on the same record in the new order
    QCOMPARE(column(*ds, QStringLiteral("mark")), (QVariantList{"Какао", "кофе", "сок", "Чай"}));
    QVERIFY(ds->FindKey({QStringLiteral("ЧАЙ")}));
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 1);
    QVERIFY(!ds->FindKey({QStringLiteral("компот")}));
    QCOMPARE(ds->FieldByName(QStringLiteral("idgoods"))->AsInteger(), 1);

    ds->SetIndexFieldNames(QStringLiteral("mark")); // with case
    QVERIFY(ds->IndexName().isEmpty());
    QVERIFY(!ds->FindKey({QStringLiteral("ЧАЙ")}));
    QVERIFY(ds->FindKey({QStringLiteral("Чай")}));
    ds->SetIndexFieldNames(QString());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FindKey({1}));
}

void TestDataSetLinks::badIndexLeavesTheOrderAlone()
{
    auto ds = makeMarks({"в", "а", "б"});
    ds->SetIndexFieldNames(QStringLiteral("mark"));
    try {
        ds->SetIndexName(QStringLiteral("nosuch"));
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("nosuch")));
    }
    QCOMPARE(ds->IndexFieldNames(), QStringLiteral("mark"));
    QCOMPARE(column(*ds, QStringLiteral("mark")), (QVariantList{"а", "б", "в"}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddIndex(QStringLiteral("ix"), QStringLiteral("mark;nosuch")));

    // An index given before opening on a field the set lacks fails the opening, not later.
    TClientDataSet closed;
    addField<TIntegerField>(closed, QStringLiteral("id"));
    closed.SetIndexFieldNames(QStringLiteral("code"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, closed.CreateDataSet());
    QVERIFY(!closed.Active());
    closed.SetIndexFieldNames(QStringLiteral("id"));
    closed.CreateDataSet();
    QVERIFY(closed.Active());
}

void TestDataSetLinks::detailFollowsEveryMasterMove()
{
    SalesFixture f;
    QList<int> counts;
    f.details.AfterScroll = [&](TClientDataSet *set) { counts << set->RecordCount(); };
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 10);
    QCOMPARE(column(f.details, QStringLiteral("idoper")), (QVariantList{1, 3, 5}));
    counts.clear();
    f.sales.Next();
    QCOMPARE(column(f.details, QStringLiteral("idoper")), (QVariantList{2}));
    QVERIFY(f.sales.Locate(QStringLiteral("idsl"), 30));
    QCOMPARE(f.details.RecordCount(), 1);
    QCOMPARE(f.details.FieldByName(QStringLiteral("idoper"))->AsInteger(), 4);
    {
        DisableControlsGuard guard(f.sales); // the link is data, not a control: it still follows
        f.sales.First();
        QCOMPARE(f.details.RecordCount(), 3);
        QCOMPARE(f.details.RecNo(), 1);
    }
    f.details.Last();
    QCOMPARE(f.details.RecNo(), 3);
    QCOMPARE(counts.first(), 1); // the detail's own scroll events ran with the new range
    f.sales.Append();            // a new document has no id yet: no rows
    QCOMPARE(f.details.RecordCount(), 0);
    f.sales.Cancel();
    QCOMPARE(f.details.RecordCount(), 3);
    f.sales.Close();
    QCOMPARE(f.details.RecordCount(), 0);
}

void TestDataSetLinks::detailRecordsBelongToTheMastersRecord()
{
    SalesFixture f;
    f.sales.Next(); // idsl 20
    f.details.Append();
    QCOMPARE(f.details.FieldByName(QStringLiteral("idsl"))->AsInteger(), 20);
    QVERIFY(!f.details.Modified());
    f.details.FieldByName(QStringLiteral("idoper"))->SetValue(-1);
    f.details.Post();
    QCOMPARE(f.details.RecordCount(), 2);
    QCOMPARE(f.details.RecNo(), 2);
    // A row moved to another document leaves the range.
    f.details.Edit();
    f.details.FieldByName(QStringLiteral("idsl"))->SetValue(30);
    f.details.Post();
    QCOMPARE(f.details.RecordCount(), 1);
    f.sales.Last();
    QCOMPARE(column(f.details, QStringLiteral("idoper")), (QVariantList{4, -1}));
    // The master's key changing moves the detail along.
    f.sales.Edit();
    f.sales.FieldByName(QStringLiteral("idsl"))->SetValue(10);
    QCOMPARE(f.details.RecordCount(), 3);
    f.sales.Cancel();
    QCOMPARE(f.details.RecordCount(), 2);
}

void TestDataSetLinks::pendingDetailRowIsSettledBeforeTheMasterMoves()
{
    SalesFixture f;
    f.details.Append();                  // untouched: dropped
    f.sales.Next();
    QCOMPARE(f.details.State(), dsBrowse);
    f.sales.First();
    QCOMPARE(f.details.RecordCount(), 3);
    f.details.Append();
    f.details.FieldByName(QStringLiteral("amount"))->SetValue(7); // changed: posted
    f.sales.Next();
    f.sales.First();
    QCOMPARE(f.details.RecordCount(), 4);
    QCOMPARE(f.details.ChangeCount(), 1);
}

void TestDataSetLinks::editHeldByAControlGoesIntoItsRecord_data()
{
    QTest::addColumn<SalesStep>("step");
    QTest::addColumn<bool>("controlsOff");
    QTest::addColumn<bool>("controlGone");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("asked"); // the control was asked for its edit
    QTest::addColumn<bool>("kept");  // the new row of document 10 holds the control's quantity
    const SalesStep masterNext = [](SalesFixture &f) { f.sales.Next(); };
    const QList<std::pair<const char *, SalesStep>> settling = {
        {"the master moves", masterNext},
        {"the master gets a new record", [](SalesFixture &f) { f.sales.Append(); }},
        {"the row is posted", [](SalesFixture &f) { f.details.Post(); }},
        {"the row is settled", [](SalesFixture &f) { f.details.CheckBrowseMode(); }},
        {"another row is appended", [](SalesFixture &f) { f.details.Append(); }},
        {"the rows move", [](SalesFixture &f) { f.details.First(); }},
    };
    for (const auto &[name, step] : settling)
        QTest::newRow(name) << step << false << false << false << true << true;
    QTest::newRow("the row is cancelled") << SalesStep([](SalesFixture &f) { f.details.Cancel(); })
                                          << false << false << false << false << false;
    QTest::newRow("the rows' controls are off") << masterNext << true << false << false << false << false;
    QTest::newRow("the control is gone") << masterNext << false << true << false << false << false;
    QTest::newRow("the control's value is refused") << masterNext << false << false << true << true << false;
}

// A control holding an edit of the record being inserted (a cell editor with a quantity typed) is
// asked for it before the record is posted or left, so the record takes it: an untouched new row
// that the control changes is posted, not dropped. A value the control cannot give stops the move.
void TestDataSetLinks::editHeldByAControlGoesIntoItsRecord()
{
    QFETCH(SalesStep, step);
    QFETCH(bool, controlsOff);
    QFETCH(bool, controlGone);
    QFETCH(bool, refused);
    QFETCH(bool, asked);
    QFETCH(bool, kept);
    SalesFixture f;
    TDataSource rows;
    rows.SetDataSet(&f.details);
    auto control = std::make_unique<QObject>();
    int askings = 0;
    rows.SetUpdateData(control.get(), [&] {
        ++askings;
        if (refused)
            throw Exception(QStringLiteral("'0,,5' is not a valid floating point value"));
        TField *amount = f.details.FieldByName(QStringLiteral("amount"));
        if (amount->Value() != QVariant(0.5))
            amount->SetValue(0.5);
    });
    if (controlGone)
        control.reset();
    f.details.Append();
    QVERIFY(!f.details.Modified());
    {
        std::unique_ptr<DisableControlsGuard> off;
        if (controlsOff)
            off = std::make_unique<DisableControlsGuard>(f.details);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(Exception, step(f));
            QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 10); // the move stopped
            QCOMPARE(f.details.State(), dsInsert);                                  // the row waits
            f.details.Cancel();
        } else {
            step(f);
        }
    }
    QCOMPARE(askings > 0, asked);
    rows.RemoveUpdateData(control.get());
    if (f.sales.State() != dsBrowse)
        f.sales.Cancel();
    f.details.CheckBrowseMode();
    f.sales.First();
    const QVariantList amounts = column(f.details, QStringLiteral("amount"));
    QCOMPARE(amounts.size(), kept ? 4 : 3);
    QCOMPARE(amounts.contains(QVariant(0.5)), kept);
    QCOMPARE(f.details.ChangeCount(), kept ? 1 : 0);
}

void TestDataSetLinks::detailIsOnTheNewRecordBeforeControlsHearOfTheMove_data()
{
    QTest::addColumn<MasterMove>("move");
    QTest::addColumn<bool>("fromAfterScroll");
    QTest::addColumn<int>("idsl");
    const QList<std::pair<const char *, std::pair<MasterMove, int>>> moves = {
        {"Next", {[](TClientDataSet &s) { s.Next(); }, 20}},
        {"Last", {[](TClientDataSet &s) { s.Last(); }, 30}},
        {"Locate", {[](TClientDataSet &s) { s.Locate(QStringLiteral("idsl"), 30); }, 30}},
        {"RecNo", {[](TClientDataSet &s) { s.SetRecNo(2); }, 20}},
        {"Prior", {[](TClientDataSet &s) { s.Last(); s.Prior(); }, 20}},
        {"First", {[](TClientDataSet &s) { s.Last(); s.First(); }, 10}},
    };
    for (const auto &[name, m] : moves) {
        QTest::addRow("%s, scroll notice", name) << m.first << false << m.second;
        QTest::addRow("%s, AfterScroll", name) << m.first << true << m.second;
    }
}

// A control that appends a detail row when the master's cursor moves (the goods rows of the
// document just focused) must append it to the new record, never to the one it left.
void TestDataSetLinks::detailIsOnTheNewRecordBeforeControlsHearOfTheMove()
{
    QFETCH(MasterMove, move);
    QFETCH(bool, fromAfterScroll);
    QFETCH(int, idsl);
    SalesFixture f;
    TDataSource control; // bound after the link, as a grid is
    control.SetDataSet(&f.sales);
    const QVariantList rowsOf10 = column(f.details, QStringLiteral("idoper"));
    const auto appendDetail = [&f] {
        if (f.details.State() == dsBrowse)
            f.details.Append();
    };
    bool armed = false;
    QObject::connect(&control, &TDataSource::DataSetScrolled, &control, [&] {
        if (armed && !fromAfterScroll)
            appendDetail();
    });
    f.sales.AfterScroll = [&](TClientDataSet *) {
        if (armed && fromAfterScroll)
            appendDetail();
    };
    f.sales.First();
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), 10);

    armed = true;
    move(f.sales);
    armed = false;
    QCOMPARE(f.sales.FieldByName(QStringLiteral("idsl"))->AsInteger(), idsl);
    QCOMPARE(f.details.State(), dsInsert); // the new row waits for its values
    QCOMPARE(f.details.FieldByName(QStringLiteral("idsl"))->AsInteger(), idsl);
    const int before = f.details.RecordCount();
    f.details.FieldByName(QStringLiteral("idoper"))->SetValue(-1);
    f.details.FieldByName(QStringLiteral("amount"))->SetValue(7);
    f.details.Post();
    QCOMPARE(f.details.RecordCount(), before + 1);
    QVERIFY(f.details.Locate(QStringLiteral("idoper"), -1));
    QCOMPARE(f.details.FieldByName(QStringLiteral("idsl"))->AsInteger(), idsl);
    if (idsl != 10) {
        f.sales.First();
        QCOMPARE(column(f.details, QStringLiteral("idoper")), rowsOf10); // the record left keeps its rows
    }
}

void TestDataSetLinks::calculatedFieldsUseTheRecordsPlace()
{
    SalesFixture f;
    TClientDataSet &d = f.details;
    d.Close(); // fields are added to a closed set; fields made in code outlive the closing
    addField<TStringField>(d, QStringLiteral("recnum"), 10, fkCalculated);
    QCOMPARE(d.FieldCount(), 4);
    int calls = 0;
    d.OnCalcFields = [&](TClientDataSet *set) {
        ++calls;
        const int n = set->RecNo();
        set->FieldByName(QStringLiteral("recnum"))->SetValue(n > 0 ? QString::number(n) : QStringLiteral(">"));
    };
    d.CreateDataSet();
    d.SetLogChanges(false);
    for (const QVariantList &row : QList<QVariantList>{{1, 10, 1.0}, {2, 20, 2.0}, {3, 10, 3.0}})
        appendRow(d, row);
    f.sales.First();
    QCOMPARE(column(d, QStringLiteral("recnum")), (QVariantList{"1", "2"}));
    d.Append();
    QCOMPARE(d.FieldByName(QStringLiteral("recnum"))->AsString(), QStringLiteral(">"));
    d.Cancel();
    // A grid reads other rows without moving the cursor or running scroll events.
    int scrolls = 0;
    d.AfterScroll = [&](TClientDataSet *) { ++scrolls; };
    d.First();
    scrolls = 0;
    calls = 0;
    QCOMPARE(d.RecordValue(1, QStringLiteral("recnum")), QVariant(QStringLiteral("2")));
    QCOMPARE(d.RecordValue(1, QStringLiteral("idoper")), QVariant(3));
    QVERIFY(!d.RecordValue(5, QStringLiteral("idoper")).isValid());
    QCOMPARE(d.RecNo(), 1);
    QCOMPARE(scrolls, 0);
    QCOMPARE(calls, 1);
    QCOMPARE(d.RecordValue(1, QStringLiteral("recnum")), QVariant(QStringLiteral("2")));
    QCOMPARE(calls, 1); // kept until the rows change
    // While a record is inserted, it shows at its place in the rows a grid shows.
    d.Insert();
    d.FieldByName(QStringLiteral("idoper"))->SetValue(9);
    QCOMPARE(d.VisibleRowCount(), 3);
    QCOMPARE(d.RecordValue(0, QStringLiteral("idoper")), QVariant(9));
    QCOMPARE(d.RecordValue(1, QStringLiteral("idoper")), QVariant(1));
    QCOMPARE(d.RecordValue(0, QStringLiteral("recnum")), QVariant(QStringLiteral(">")));
    d.Cancel();
}

void TestDataSetLinks::lookupCacheIsReadWhenTheSetOpens()
{
    MemoryServer *server = new MemoryServer;
    std::shared_ptr<IRemoteServer> remote(server);
    server->tables[QStringLiteral("provGoods")] = {
        {{QStringLiteral("idgoods"), TRemoteFieldType::Integer, 0, true}, {QStringLiteral("mark"), TRemoteFieldType::String, 40}},
        {{1, QStringLiteral("Хлеб")}, {2, QStringLiteral("Молоко")}},
        QStringLiteral("idgoods")};
    TClientDataSet goods;
    goods.SetName(QStringLiteral("cdstGoods"));
    goods.SetRemoteServer(remote);
    goods.SetProviderName(QStringLiteral("provGoods"));
    goods.Open();

    TClientDataSet rows;
    addField<TIntegerField>(rows, QStringLiteral("idgoods"));
    auto *mark = addField<TStringField>(rows, QStringLiteral("mark"), 255, fkLookup);
    mark->SetLookupDataSet(&goods);
    mark->SetKeyFields(QStringLiteral("idgoods"));
    mark->SetLookupKeyFields(QStringLiteral("idgoods"));
    mark->SetLookupResultField(QStringLiteral("mark"));
    mark->SetLookupCache(true);
    rows.CreateDataSet();
    appendRow(rows, {2});
    appendRow(rows, {3});
    appendRow(rows, {QVariant()});
    rows.First();
    QCOMPARE(mark->AsString(), QStringLiteral("Молоко"));
    QCOMPARE(rows.RecordValue(1, mark), QVariant()); // no such goods
    QCOMPARE(rows.RecordValue(2, mark), QVariant()); // no key

    // Goods arriving later on the server stay unknown to the cache for the run.
    server->tables[QStringLiteral("provGoods")].rows << QVariantList{3, QStringLiteral("Сыр")};
    server->tables[QStringLiteral("provGoods")].rows[1][1] = QStringLiteral("Кефир");
    goods.Refresh();
    QCOMPARE(goods.Lookup(QStringLiteral("idgoods"), 3, QStringLiteral("mark")), QVariant(QStringLiteral("Сыр")));
    rows.First();
    QCOMPARE(mark->AsString(), QStringLiteral("Молоко"));
    QVERIFY(!rows.RecordValue(1, mark).isValid());

    // Writing the lookup field chooses its key.
    rows.Edit();
    mark->SetValue(1);
    QCOMPARE(rows.FieldByName(QStringLiteral("idgoods"))->AsInteger(), 1);
    QCOMPARE(mark->AsString(), QStringLiteral("Хлеб"));
    rows.Post();
    // Reopening reads the cache again.
    rows.Close();
    rows.CreateDataSet();
    appendRow(rows, {3});
    QCOMPARE(mark->AsString(), QStringLiteral("Сыр"));

    // An incomplete definition fails the opening, naming the field.
    rows.Close();
    mark->SetLookupResultField(QString());
    try {
        rows.CreateDataSet();
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("mark")));
    }
    QVERIFY(!rows.Active());
}

// Sets opened over the same unchanged lookup set share one table; an edit of the lookup set is seen
// by a set opened after it, while a set opened before keeps what it read. Numeric keys match by value.
void TestDataSetLinks::lookupCacheOfAReopenedSetFollowsEditsOfTheLookupSet()
{
    auto goods = makeGoods({{1, QStringLiteral("Хлеб"), 10.0, 1.0}, {2, QStringLiteral("Молоко"), 20.0, 1.0}});
    const auto holder = [&](std::unique_ptr<TClientDataSet> &rows, const QVariant &key) {
        rows = std::make_unique<TClientDataSet>();
        addField<TFloatField>(*rows, QStringLiteral("idgoods"));
        auto *mark = addField<TStringField>(*rows, QStringLiteral("mark"), 255, fkLookup);
        mark->SetLookupDataSet(goods.get());
        mark->SetKeyFields(QStringLiteral("idgoods"));
        mark->SetLookupKeyFields(QStringLiteral("idgoods"));
        mark->SetLookupResultField(QStringLiteral("mark"));
        mark->SetLookupCache(true);
        rows->CreateDataSet();
        appendRow(*rows, {key});
        return mark;
    };
    std::unique_ptr<TClientDataSet> before, after, between;
    TField *oldMark = holder(before, 2.0);
    QCOMPARE(oldMark->AsString(), QStringLiteral("Молоко"));
    QVERIFY(goods->Locate(QStringLiteral("idgoods"), 2));
    goods->Edit();
    goods->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("Кефир"));
    goods->Post();
    QCOMPARE(holder(after, 2.0)->AsString(), QStringLiteral("Кефир"));
    QCOMPARE(oldMark->AsString(), QStringLiteral("Молоко"));
    QCOMPARE(holder(between, 2.5)->AsString(), QString()); // no goods 2.5
}

namespace {

// A set of sale rows with cached lookup fields on the goods by idgoods, one per result field named.
std::unique_ptr<TClientDataSet> openSaleRows(TClientDataSet &goods, const QStringList &results, const QVariantList &keys)
{
    auto rows = std::make_unique<TClientDataSet>();
    addField<TIntegerField>(*rows, QStringLiteral("idgoods"));
    for (const QString &result : results)
        makeCachedLookup(addField<TStringField>(*rows, QStringLiteral("lookup_") + result, 255, fkLookup), &goods,
                         QStringLiteral("idgoods"), result);
    rows->CreateDataSet();
    rows->SetLogChanges(false);
    for (const QVariant &key : keys)
        appendRow(*rows, {key});
    rows->First();
    return rows;
}

} // namespace

// A second lookup field on the same set and key reads the cache the first one made: it costs no
// memory of its own, however large the lookup set.
void TestDataSetLinks::lookupFieldsOnOneSetAndKeyShareOneCache()
{
    QList<QVariantList> catalogue;
    for (int id = 1; id <= 3000; ++id)
        catalogue << QVariantList{id, QStringLiteral("Товар номер %1").arg(id), id / 100.0, 1.0};
    auto goods = makeGoods(catalogue);
    const auto memory = [&](const TClientDataSet &rows) {
        return TClientDataSet::MemoryBytes({goods.get(), &rows});
    };
    // A table of its own would hold at least a row number per goods row.
    const size_t table = 3000 * sizeof(quint32);
    const auto one = openSaleRows(*goods, {QStringLiteral("mark")}, {7});
    const size_t withOne = memory(*one);
    QVERIFY(withOne > goods->RowMemoryBytes() + table);
    const auto two = openSaleRows(*goods, {QStringLiteral("mark"), QStringLiteral("price")}, {7});
    QCOMPARE(two->FieldByName(QStringLiteral("lookup_mark"))->AsString(), QStringLiteral("Товар номер 7"));
    QCOMPARE(two->FieldByName(QStringLiteral("lookup_price"))->AsString(), QStringLiteral("0.07"));
    QVERIFY(memory(*two) < withOne + table);
    // The sets share it too: the second set adds its own rows, not another table.
    QVERIFY(TClientDataSet::MemoryBytes({goods.get(), one.get(), two.get()})
            < withOne + two->RowMemoryBytes() + table);

    // A cache of another key is a cache of its own.
    const size_t withTwo = TClientDataSet::MemoryBytes({goods.get(), one.get(), two.get()});
    const auto byMark = std::make_unique<TClientDataSet>();
    addField<TStringField>(*byMark, QStringLiteral("mark"), 40);
    auto *price = addField<TFloatField>(*byMark, QStringLiteral("price"), 0, fkLookup);
    makeCachedLookup(price, goods.get(), QStringLiteral("mark"), QStringLiteral("price"));
    byMark->CreateDataSet();
    appendRow(*byMark, {QStringLiteral("Товар номер 2500")});
    QCOMPARE(price->AsFloat(), 25.0);
    QVERIFY(TClientDataSet::MemoryBytes({goods.get(), one.get(), two.get(), byMark.get()})
            > withTwo + byMark->RowMemoryBytes() + table);
}

// Every cached lookup field of a set opened before a change of the lookup set keeps what it read;
// every one of a set opened after it reads the change, all the fields alike.
void TestDataSetLinks::changedLookupSetIsSeenAlikeByEveryField_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("refresh") << QStringLiteral("refresh");
    QTest::newRow("reopen") << QStringLiteral("reopen");
    QTest::newRow("edit") << QStringLiteral("edit");
    QTest::newRow("close") << QStringLiteral("close");
}

void TestDataSetLinks::changedLookupSetIsSeenAlikeByEveryField()
{
    QFETCH(QString, change);
    MemoryServer *server = new MemoryServer;
    std::shared_ptr<IRemoteServer> remote(server);
    server->tables[QStringLiteral("provGoods")] = {
        {{QStringLiteral("idgoods"), TRemoteFieldType::Integer, 0, true},
         {QStringLiteral("mark"), TRemoteFieldType::String, 40},
         {QStringLiteral("ID"), TRemoteFieldType::String, 10}},
        {{1, QStringLiteral("Хлеб"), QStringLiteral("1")}, {2, QStringLiteral("Молоко"), QStringLiteral("2")}},
        QStringLiteral("idgoods")};
    TClientDataSet goods;
    goods.SetRemoteServer(remote);
    goods.SetProviderName(QStringLiteral("provGoods"));
    goods.Open();
    const QStringList results = {QStringLiteral("ID"), QStringLiteral("mark")};
    const auto shown = [](TClientDataSet &rows) {
        rows.First(); // values computed before are forgotten: they are read afresh
        QStringList texts;
        for (int r = 0; r < rows.VisibleRowCount(); ++r)
            texts << rows.RecordValue(r, QStringLiteral("lookup_ID")).toString() + QLatin1Char(' ')
                         + rows.RecordValue(r, QStringLiteral("lookup_mark")).toString();
        return texts;
    };
    auto before = openSaleRows(goods, results, {2, 3});
    const QStringList old = {QStringLiteral("2 Молоко"), QStringLiteral(" ")};
    QCOMPARE(shown(*before), old);

    QList<QVariantList> &table = server->tables[QStringLiteral("provGoods")].rows;
    table[1] = {2, QStringLiteral("Кефир"), QStringLiteral("02")};
    table << QVariantList{3, QStringLiteral("Сыр"), QStringLiteral("03")};
    QStringList renewed = {QStringLiteral("02 Кефир"), QStringLiteral("03 Сыр")};
    if (change == QLatin1String("refresh")) {
        goods.Refresh();
    } else if (change == QLatin1String("reopen")) {
        goods.Close();
        goods.Open();
    } else if (change == QLatin1String("edit")) {
        QVERIFY(goods.Locate(QStringLiteral("idgoods"), 2));
        goods.Edit();
        goods.FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("Кефир"));
        goods.FieldByName(QStringLiteral("ID"))->SetValue(QStringLiteral("02"));
        goods.Post();
        renewed[1] = QStringLiteral(" "); // no goods 3 in the set
    } else {
        goods.Close();
        renewed = QStringList{QStringLiteral(" "), QStringLiteral(" ")}; // no cache without the rows
    }
    QCOMPARE(shown(*before), old);
    auto after = openSaleRows(goods, results, {2, 3});
    QCOMPARE(shown(*after), renewed);
    before->Close();
    before->CreateDataSet();
    appendRow(*before, {2});
    appendRow(*before, {3});
    QCOMPARE(shown(*before), renewed);
    QCOMPARE(shown(*after), renewed);
}

// A cache keeps the rows it was made from; a refresh that brings the same rows keeps them shared
// with the cache instead of holding them twice.
void TestDataSetLinks::refreshOfUnchangedRowsKeepsOneCopy()
{
    MemoryServer *server = new MemoryServer;
    std::shared_ptr<IRemoteServer> remote(server);
    MemoryServer::Table table{{{QStringLiteral("idgoods"), TRemoteFieldType::Integer, 0, true},
                               {QStringLiteral("mark"), TRemoteFieldType::String, 40}},
                              {},
                              QStringLiteral("idgoods")};
    for (int id = 1; id <= 2000; ++id)
        table.rows << QVariantList{id, QStringLiteral("Товар номер %1").arg(id)};
    server->tables[QStringLiteral("provGoods")] = table;
    TClientDataSet goods;
    goods.SetRemoteServer(remote);
    goods.SetProviderName(QStringLiteral("provGoods"));
    goods.Open();
    const auto rows = openSaleRows(goods, {QStringLiteral("mark")}, {5});
    const size_t opened = TClientDataSet::MemoryBytes({&goods, rows.get()});
    const size_t rowBytes = goods.RowMemoryBytes();
    goods.Refresh();
    QVERIFY(TClientDataSet::MemoryBytes({&goods, rows.get()}) < opened + rowBytes / 2);
    // Changed rows: the cache keeps what it read, the set has the new rows.
    server->tables[QStringLiteral("provGoods")].rows[4][1] = QStringLiteral("Кефир");
    goods.Refresh();
    QVERIFY(TClientDataSet::MemoryBytes({&goods, rows.get()}) > opened + rowBytes / 2);
    rows->First();
    QCOMPARE(rows->FieldByName(QStringLiteral("lookup_mark"))->AsString(), QStringLiteral("Товар номер 5"));
    QCOMPARE(goods.Lookup(QStringLiteral("idgoods"), 5, QStringLiteral("mark")).toString(), QStringLiteral("Кефир"));
}

// A calculated result field is worked out when the cache is made; of rows sharing a key, the
// first in the lookup set's order wins, for a stored result as for a computed one.
void TestDataSetLinks::lookupCacheOfAComputedResultAndRepeatedKeys()
{
    auto goods = std::make_unique<TClientDataSet>();
    addField<TIntegerField>(*goods, QStringLiteral("idgoods"));
    addField<TStringField>(*goods, QStringLiteral("mark"), 40);
    addField<TStringField>(*goods, QStringLiteral("title"), 60, fkCalculated);
    goods->OnCalcFields = [](TClientDataSet *d) {
        const QString id = d->FieldByName(QStringLiteral("idgoods"))->AsString();
        const QString mark = d->FieldByName(QStringLiteral("mark"))->AsString();
        d->FieldByName(QStringLiteral("title"))->SetAsString(QStringLiteral("№") + id + QLatin1Char(' ') + mark);
    };
    goods->CreateDataSet();
    for (const QVariantList &row : QList<QVariantList>{{2, QStringLiteral("Хлеб")}, {1, QStringLiteral("Сыр")},
                                                       {2, QStringLiteral("Батон")}})
        appendRow(*goods, row);
    goods->SetIndexFieldNames(QStringLiteral("mark")); // Батон, Сыр, Хлеб
    const auto rows = openSaleRows(*goods, {QStringLiteral("title"), QStringLiteral("mark")}, {2, 1, 3});
    QCOMPARE(rows->RecordValue(0, QStringLiteral("lookup_title")), QVariant(QStringLiteral("№2 Батон")));
    QCOMPARE(rows->RecordValue(0, QStringLiteral("lookup_mark")), QVariant(QStringLiteral("Батон")));
    QCOMPARE(rows->RecordValue(1, QStringLiteral("lookup_title")), QVariant(QStringLiteral("№1 Сыр")));
    QVERIFY(!rows->RecordValue(2, QStringLiteral("lookup_title")).isValid());
}

void TestDataSetLinks::lookupWithoutCacheReadsTheLookupSet()
{
    auto goods = makeGoods({{1, QStringLiteral("Хлеб"), 10.0, 1.0}});
    TClientDataSet rows;
    addField<TIntegerField>(rows, QStringLiteral("idgoods"));
    auto *price = addField<TFloatField>(rows, QStringLiteral("price"), 0, fkLookup);
    price->SetLookupDataSet(goods.get());
    price->SetKeyFields(QStringLiteral("idgoods"));
    price->SetLookupKeyFields(QStringLiteral("idgoods"));
    price->SetLookupResultField(QStringLiteral("price"));
    rows.CreateDataSet();
    appendRow(rows, {1});
    QCOMPARE(price->AsFloat(), 10.0);
    goods->Edit();
    goods->FieldByName(QStringLiteral("price"))->SetValue(12);
    goods->Post();
    rows.Edit();
    rows.FieldByName(QStringLiteral("idgoods"))->SetValue(1); // a field change recomputes the record
    QCOMPARE(price->AsFloat(), 12.0);
    rows.Cancel();
    goods->Close();
    rows.Edit();
    rows.FieldByName(QStringLiteral("idgoods"))->SetValue(1);
    QVERIFY(price->IsNull()); // a closed lookup set gives nothing
}

RZ_TEST_MAIN(TestDataSetLinks)
#include "tst_datasetlinks.moc"
