// What a data set tells the controls of its data sources. A mirror of the shown rows, kept only
// from the notices (as a grid's model keeps its row count), must match the set after every
// operation; and the notices must be row-level where the change is, never a reset for one row.

#include "DataSetTestUtil.h"
#include "TestEnv.h"

#include "platform/dataset/DataSource.h"

#include <functional>

namespace {

// Follows a data source as a view does: rows inserted, removed and changed where the notices
// say, read back from the set only for those rows; a reset reads everything again.
class Mirror : public QObject
{
public:
    // Connects to every notice the source gives and records each one in log, so the tests can
    // check both the effect on rows and the exact order of notices. It then reads the set once, so
    // the mirror starts out equal to what is shown.
    explicit Mirror(TDataSource &source) : m_source(source)
    {
        connect(&source, &TDataSource::DataSetChanged, this, [this] {
            log << QStringLiteral("reset");
            rebuild();
        });
        connect(&source, &TDataSource::RowInserted, this, [this](int row) {
            log << QStringLiteral("inserted %1").arg(row);
            // An inserted row may sit anywhere from 0 up to one past the last row. If the check
            // fails, QVERIFY fails the test and returns from the lambda, so the mirror is left
            // untouched.
            QVERIFY(row >= 0 && row <= rows.size());
            rows.insert(row, read(row));
        });
        connect(&source, &TDataSource::RowRemoved, this, [this](int row) {
            log << QStringLiteral("removed %1").arg(row);
            QVERIFY(row >= 0 && row < rows.size());
            rows.removeAt(row);
        });
        // Only the named row is read again from the set. A notice with the wrong row number
        // therefore leaves stale text behind, and the final comparison catches it.
        connect(&source, &TDataSource::RowChanged, this, [this](int row) {
            log << QStringLiteral("changed %1").arg(row);
            QVERIFY(row >= 0 && row < rows.size());
            rows[row] = read(row);
        });
        // Scrolling only moves the current row. The shown rows stay as they are, so they are not
        // read again.
        connect(&source, &TDataSource::DataSetScrolled, this, [this](int row) {
            log << QStringLiteral("moved %1").arg(row);
            current = row;
        });
        connect(&source, &TDataSource::StateChanged, this, [this] { log << QStringLiteral("state"); });
        rebuild();
    }

    // Reads every visible row straight from the set, independent of any notice. This is the truth
    // that rows is compared against.
    QStringList actual() const
    {
        QStringList shown;
        TClientDataSet *ds = m_source.DataSet();
        for (int r = 0; r < ds->VisibleRowCount(); ++r)
            shown << read(r);
        return shown;
    }

    QStringList rows;
    QStringList log;
    int current = -1;

private:
    // Each row becomes "idgoods:mark", for example "3:c". Any change to either field shows up as a
    // different string.
    QString read(int row) const
    {
        TClientDataSet *ds = m_source.DataSet();
        return ds->RecordValue(row, QStringLiteral("idgoods")).toString() + QLatin1Char(':')
               + ds->RecordValue(row, QStringLiteral("mark")).toString();
    }
    void rebuild()
    {
        // An inactive set shows no rows. After a reset caused by Close, the mirror therefore
        // becomes empty instead of reading from a closed set.
        rows = m_source.DataSet() && m_source.DataSet()->Active() ? actual() : QStringList();
        current = m_source.DataSet() ? m_source.DataSet()->CurrentRow() : -1;
    }
    TDataSource &m_source;
};

void setMark(TClientDataSet &ds, const QString &mark) { ds.FieldByName(QStringLiteral("mark"))->SetValue(mark); }

} // namespace

class TestDataSetNotices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mirrorFollowsEveryEdit_data();
    void mirrorFollowsEveryEdit();
    void editsOfOneRowTellThatRow();
    void disabledSourceTellsNothing();
};

using Step = std::function<void(TClientDataSet &)>;
// Registers Step with Qt's type system so lambdas can be passed as a data column and fetched with
// QFETCH.
Q_DECLARE_METATYPE(Step)

void TestDataSetNotices::mirrorFollowsEveryEdit_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("notices"); // the row-level notices the step gives, in order

    const Step append = [](TClientDataSet &ds) {
        ds.Append();
        ds.FieldByName(QStringLiteral("idgoods"))->SetValue(9);
        setMark(ds, QStringLiteral("bb"));
        ds.Post();
    };
    const Step insertAtSecond = [](TClientDataSet &ds) {
        ds.Next();
        ds.Insert();
        ds.FieldByName(QStringLiteral("idgoods"))->SetValue(9);
        ds.Post();
    };
    const Step renameThird = [](TClientDataSet &ds) {
        ds.Last();
        ds.Edit();
        setMark(ds, QStringLiteral("a0"));
        ds.Post();
    };
    const Step cancelAppend = [](TClientDataSet &ds) {
        ds.Append();
        setMark(ds, QStringLiteral("zz"));
        ds.Cancel();
    };
    const Step cancelEdit = [](TClientDataSet &ds) {
        ds.Next();
        ds.Edit();
        setMark(ds, QStringLiteral("zz"));
        ds.Cancel();
    };
    const Step deleteSecond = [](TClientDataSet &ds) {
        ds.Next();
        ds.Delete();
    };
    const Step deleteWhileEditing = [](TClientDataSet &ds) {
        ds.Last();
        ds.Edit();
        setMark(ds, QStringLiteral("zz"));
        ds.Delete();
    };
    // Rows: 3 "c", 1 "a", 2 "b" in the order added; by mark: a, b, c.
    QTest::newRow("append, no index") << "" << append
        << "inserted 3,changed 3,changed 3,changed 3";
    // Sorted by mark the rows are 1:a, 2:b, 3:c. The blank row is appended at 3, and setting
    // idgoods and then mark changes it twice. On Post, "bb" sorts between "b" and "c", so the row
    // is removed at 3 and inserted again at 2.
    QTest::newRow("append, placed by the index") << "mark" << append
        << "inserted 3,changed 3,changed 3,removed 3,inserted 2";
    QTest::newRow("insert in the middle") << "" << insertAtSecond << "inserted 1,changed 1,changed 1";
    QTest::newRow("edit keeps its place") << "" << renameThird << "changed 2,changed 2";
    // With the mark index, Last is 3:c at row 2. Its new mark "a0" sorts after "a" and before "b",
    // so Post moves it to row 1.
    QTest::newRow("edit moves it by the index") << "mark" << renameThird << "changed 2,removed 2,inserted 1";
    // Cancelling drops the unposted row with a row-level removal, not a reset.
    QTest::newRow("cancel an append") << "mark" << cancelAppend << "inserted 3,changed 3,removed 3";
    QTest::newRow("cancel an edit") << "" << cancelEdit << "changed 1,changed 1";
    QTest::newRow("delete") << "mark" << deleteSecond << "removed 1";
    QTest::newRow("delete while editing") << "" << deleteWhileEditing << "changed 2,removed 2";
}

void TestDataSetNotices::mirrorFollowsEveryEdit()
{
    QFETCH(QString, index);
    QFETCH(Step, step);
    QFETCH(QString, notices);
    // The rows are added in the order c, a, b. The index column then decides whether they are
    // shown in that order or sorted by mark.
    auto ds = makeGoods({{3, QStringLiteral("c"), 1.0, 1.0}, {1, QStringLiteral("a"), 2.0, 1.0},
                         {2, QStringLiteral("b"), 3.0, 1.0}});
    ds->SetIndexFieldNames(index);
    ds->First();
    TDataSource source;
    source.SetDataSet(ds.get());
    // The mirror is built after the set is positioned. Only the notices from the step itself are
    // recorded.
    Mirror mirror(source);
    step(*ds);
    QCOMPARE(mirror.rows, mirror.actual());
    QCOMPARE(mirror.current, ds->CurrentRow());
    // Scroll and state notices are dropped here, so the expected string lists only the row-level
    // notices.
    QStringList rowNotices;
    for (const QString &n : std::as_const(mirror.log))
        if (!n.startsWith(QLatin1String("moved")) && n != QLatin1String("state"))
            rowNotices << n;
    QCOMPARE(rowNotices.join(QLatin1Char(',')), notices);
}

void TestDataSetNotices::editsOfOneRowTellThatRow()
{
    auto ds = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}, {2, QStringLiteral("b"), 1.0, 1.0}});
    TDataSource source;
    source.SetDataSet(ds.get());
    Mirror mirror(source);
    // RecordChanged carries the field that changed, which lets the test check that one SetValue
    // names exactly that field.
    QSignalSpy record(&source, &TDataSource::RecordChanged);
    ds->Next();
    ds->Edit();
    TField *mark = ds->FieldByName(QStringLiteral("mark"));
    mark->SetValue(QStringLiteral("z"));
    QCOMPARE(record.count(), 1);
    QCOMPARE(record.first().first().value<TField *>(), mark);
    ds->Post();
    // Next moves to row 1 and Edit changes the state. SetValue and Post each announce row 1.
    // Leaving the edit changes the state again and re-announces the position. No reset appears
    // anywhere.
    QCOMPARE(mirror.log, (QStringList{QStringLiteral("moved 1"), QStringLiteral("state"), QStringLiteral("changed 1"),
                                      QStringLiteral("changed 1"), QStringLiteral("state"), QStringLiteral("moved 1")}));
    mirror.log.clear();
    ds->Close();
    // Closing announces the state first, and then a reset, which empties the mirror.
    QCOMPARE(mirror.log, (QStringList{QStringLiteral("state"), QStringLiteral("reset")}));
    QCOMPARE(source.State(), dsInactive);
}

void TestDataSetNotices::disabledSourceTellsNothing()
{
    auto ds = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}, {2, QStringLiteral("b"), 1.0, 1.0}});
    TDataSource source;
    source.SetDataSet(ds.get());
    Mirror mirror(source);
    // While disabled, the source passes on nothing, so the Delete below leaves the mirror one row
    // stale.
    source.SetEnabled(false);
    ds->Last();
    ds->Delete();
    QVERIFY(mirror.log.isEmpty());
    source.SetEnabled(true); // enabling again counts as a change of everything
    QCOMPARE(mirror.log, (QStringList{QStringLiteral("state"), QStringLiteral("reset")}));
    // The reset from enabling rebuilds the mirror, so it matches the set again despite the notices
    // that were missed.
    QCOMPARE(mirror.rows, mirror.actual());
}

RZ_TEST_MAIN(TestDataSetNotices)
#include "tst_datasetnotices.moc"
