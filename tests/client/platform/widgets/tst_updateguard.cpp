// The update guard over a real grid view and its footer: whichever way the scope is left, the view
// takes column changes again and the footer is worked out again.

#include "TestEnv.h"

#include "platform/Exception.h"
#include "platform/UpdateGuard.h"
#include "platform/widgets/grid/GridView.h"

#include <QSignalSpy>

enum class Leave { Normally, ByException, ByExceptionInAnInnerGuard };
Q_DECLARE_METATYPE(Leave)

namespace {

// Runs work under a guard of target, left as asked; the exception is caught outside the guards.
template <class T>
void underGuard(T &target, Leave leave, const std::function<void()> &work)
{
    try {
        const UpdateGuard outer(target);
        if (leave == Leave::ByExceptionInAnInnerGuard) {
            const UpdateGuard inner(target);
            work();
            throw Exception(QStringLiteral("a column could not be made"));
        }
        work();
        if (leave == Leave::ByException)
            throw Exception(QStringLiteral("a column could not be made"));
    } catch (const Exception &) {
    }
}

} // namespace

class TestUpdateGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void leaves_data()
    {
        QTest::addColumn<Leave>("leave");
        QTest::newRow("normally") << Leave::Normally;
        QTest::newRow("by an exception") << Leave::ByException;
        QTest::newRow("by an exception in an inner guard") << Leave::ByExceptionInAnInnerGuard;
    }

    void viewTakesColumnChangesAgain_data() { leaves_data(); }
    void viewTakesColumnChangesAgain()
    {
        QFETCH(Leave, leave);
        TcxGridDBTableView view;
        TcxGridDBColumn *first = nullptr;
        underGuard(view, leave, [&] {
            first = view.CreateColumn();
            QCOMPARE(view.FocusedColumn(), nullptr); // held: the column is not laid out yet
        });
        QCOMPARE(view.FocusedColumn(), first);
        // A column made later is laid out at once.
        TcxGridDBColumn *second = view.CreateColumn();
        second->Visible = false;
        QVERIFY(!view.isColumnHidden(1));
        view.CreateColumn();
        QVERIFY(view.isColumnHidden(1));
    }

    void footerIsWorkedOutAgain_data() { leaves_data(); }
    void footerIsWorkedOutAgain()
    {
        QFETCH(Leave, leave);
        TcxGridDBTableView view;
        TcxGridDBColumn *column = view.CreateColumn();
        QSignalSpy calculated(&view, &TcxGridDBTableView::SummaryCalculated);
        underGuard(view.Summary(), leave, [&] { view.Summary().AddFooterItem(column, skCount); });
        QTRY_COMPARE(calculated.count(), 1);
        view.LayoutChanged();
        QTRY_COMPARE(calculated.count(), 2);
    }
};

RZ_TEST_MAIN(TestUpdateGuard)
#include "tst_updateguard.moc"
