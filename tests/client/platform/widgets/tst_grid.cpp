// The data-aware grid on its own, over an in-memory data set, with the skin on as the program runs
// it: the set's row notices as model signals, the focus that is the set's cursor and the keys that
// move it, appending, inserting and deleting records, the header sort and its inverse order, editing
// in place and where the focus goes when an edit ends, the colours of styles and of the focused
// cell, and the horizontal scroll bar of columns that cannot shrink further.

#include "TestEnv.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

const QColor kClosed(0xE6, 0xF4, 0xFB); // $FBF4E6
const QColor kYellow(Qt::yellow);

// A window with a grid over an in-memory set of goods rows (id, name, quantity, price) and a button
// beside the grid. The id takes no focus; the other columns do and can be edited; rows are appended.
class GridFixture
{
public:
    explicit GridFixture(int rows = 40)
    {
        set.SetName(QStringLiteral("cdstRows"));
        add(std::make_unique<TIntegerField>(), "id");
        add(std::make_unique<TStringField>(), "name")->SetSize(40);
        add(std::make_unique<TFloatField>(), "qty");
        add(std::make_unique<TFloatField>(), "price");
        set.CreateDataSet();
        const QStringList names{QStringLiteral("Хлеб"), QStringLiteral("молоко"), QStringLiteral("Сахар"),
                                QStringLiteral("Кефир"), QStringLiteral("ёрш"), QStringLiteral("Яблоки")};
        for (int i = 0; i < rows; ++i) {
            set.Append();
            set.FieldByName(QStringLiteral("id"))->SetValue(i + 1);
            set.FieldByName(QStringLiteral("name"))->SetValue(names[i % names.size()] + QString::number(rows - i));
            if (i % 7 != 3) // some quantities missing
                set.FieldByName(QStringLiteral("qty"))->SetValue(i % 3 == 0 ? 0.5 : double(i % 5));
            set.FieldByName(QStringLiteral("price"))->SetValue(45.25 + i % 4);
            set.Post();
        }
        set.First();
        source.SetDataSet(&set);

        auto *layout = new QHBoxLayout(&window);
        grid = new TcxGrid(&window);
        button = new QPushButton(QStringLiteral("OK"), &window);
        layout->addWidget(grid, 1);
        layout->addWidget(button);
        view = grid->View();
        view->BeginUpdate();
        for (const char *field : {"id", "name", "qty", "price"}) {
            TcxGridDBColumn *column = view->CreateColumn();
            column->FieldName = QLatin1String(field);
            column->Caption = QLatin1String(field);
            column->MinWidth = 60;
        }
        column("id")->Options.Focusing = false;
        column("id")->Options.Editing = false;
        view->EndUpdate();
        view->OptionsData.Appending = true;
        view->OptionsView.ColumnAutoWidth = true;
        view->OptionsBehavior.GoToNextCellOnEnter = true;
        view->OptionsBehavior.FocusCellOnCycle = true;
        view->SetDataSource(&source);
        window.resize(520, 360);
    }

    bool show() { return testenv::showActive(&window); }
    TcxGridDBColumn *column(const char *field) const { return view->GetColumnByFieldName(QLatin1String(field)); }
    QString focusedField() const { return view->FocusedColumn() ? view->FocusedColumn()->FieldName : QString(); }
    // Puts the cell focus on a row (in view order) and column, without an editor.
    void focus(int row, const char *field)
    {
        set.SetRecNo(view->Model()->DataRow(row) + 1);
        view->SetFocusedColumn(column(field));
        view->setFocus();
    }
    QRect cellRect(int row, const char *field) const
    {
        return view->visualRect(view->Model()->index(row, column(field)->Index()));
    }
    QColor pixel(const QPoint &at) const { return view->viewport()->grab().toImage().pixelColor(at); }
    // The colour of a cell, taken beside its text.
    QColor cellColour(int row, const char *field) const { return pixel(cellRect(row, field).topLeft() + QPoint(2, 2)); }

    TClientDataSet set;
    TDataSource source;
    QWidget window;
    TcxGrid *grid;
    TcxGridDBTableView *view;
    QPushButton *button;

private:
    template <class F>
    F *add(std::unique_ptr<F> field, const char *name)
    {
        field->SetFieldName(QLatin1String(name));
        return set.AddField(std::move(field));
    }
};

// Documents of the fixture's rows by their price: a master set of the given prices, on the first of
// them, that the fixture's set follows as its detail.
struct PriceMaster
{
    PriceMaster(GridFixture &f, std::initializer_list<double> prices)
    {
        auto price = std::make_unique<TFloatField>();
        price->SetFieldName(QStringLiteral("price"));
        set.AddField(std::move(price));
        set.CreateDataSet();
        for (double value : prices) {
            set.Append();
            set.Fields()[0]->SetValue(value);
            set.Post();
        }
        set.First();
        source.SetDataSet(&set);
        f.set.SetIndexFieldNames(QStringLiteral("price"));
        f.set.SetMasterSource(&source);
        f.set.SetMasterFields(QStringLiteral("price"));
    }
    PriceMaster(const PriceMaster &) = delete;
    PriceMaster &operator=(const PriceMaster &) = delete;

    TClientDataSet set;
    TDataSource source;
};

// The model signals of one operation on the set.
struct ModelSignals
{
    explicit ModelSignals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          changed(model, &QAbstractItemModel::dataChanged), reset(model, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy inserted, removed, changed, reset;
};

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

    testenv::SkinOn m_skin; // the seller's look, as the program shows it

private Q_SLOTS:
    void initTestCase() { QVERIFY(RootLookAndFeel::SkinApplied()); }

    // Each row notice of the set becomes the one model signal for that row; only a change of the
    // rows as a whole resets the model. The view's focused row follows the set's cursor throughout.
    void rowNoticesBecomeModelSignals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("signal"); // inserted, removed, changed or reset
        QTest::addColumn<int>("row");        // the row of an inserted, removed or changed signal
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("append") << "append" << "inserted" << 5 << 6;
        QTest::newRow("insert before the third") << "insert" << "inserted" << 2 << 6;
        QTest::newRow("a value of the third posted") << "edit" << "changed" << 2 << 5;
        QTest::newRow("delete the third") << "delete" << "removed" << 2 << 4;
        QTest::newRow("an append cancelled") << "cancel append" << "removed" << 5 << 5;
        QTest::newRow("rows appended with the controls off") << "disabled controls" << "reset" << -1 << 7;
        QTest::newRow("the set emptied") << "empty" << "reset" << -1 << 0;
    }
    void rowNoticesBecomeModelSignals()
    {
        QFETCH(QString, operation);
        QFETCH(QString, signal);
        QFETCH(int, row);
        QFETCH(int, rowsAfter);
        GridFixture f(5);
        QVERIFY(f.show());
        QAbstractItemModelTester tester(f.view->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.set.SetRecNo(3);
        if (operation == QLatin1String("cancel append"))
            f.set.Append();
        ModelSignals spies(f.view->Model());
        const auto appendRow = [&f](int id) {
            f.set.Append();
            f.set.FieldByName(QStringLiteral("id"))->SetValue(id);
            f.set.Post();
        };
        if (operation == QLatin1String("append")) {
            f.set.Append();
        } else if (operation == QLatin1String("insert")) {
            f.set.Insert();
        } else if (operation == QLatin1String("edit")) {
            f.set.Edit();
            f.set.FieldByName(QStringLiteral("qty"))->SetValue(0.5);
            f.set.Post();
        } else if (operation == QLatin1String("delete")) {
            f.set.Delete();
        } else if (operation == QLatin1String("cancel append")) {
            f.set.Cancel();
        } else if (operation == QLatin1String("disabled controls")) {
            f.set.DisableControls();
            appendRow(6);
            appendRow(7);
            QCOMPARE(spies.inserted.count() + spies.removed.count() + spies.changed.count() + spies.reset.count(), 0);
            f.set.EnableControls();
        } else if (operation == QLatin1String("empty")) {
            f.set.EmptyDataSet();
        }
        QCOMPARE(spies.inserted.count(), signal == QLatin1String("inserted") ? 1 : 0);
        QCOMPARE(spies.removed.count(), signal == QLatin1String("removed") ? 1 : 0);
        QCOMPARE(spies.reset.count(), signal == QLatin1String("reset") ? 1 : 0);
        if (signal == QLatin1String("changed"))
            QVERIFY(!spies.changed.isEmpty());
        else if (signal != QLatin1String("reset"))
            QCOMPARE(spies.changed.count(), 0);
        for (const QSignalSpy *spy : {&spies.inserted, &spies.removed}) {
            for (const QList<QVariant> &args : *spy) {
                QCOMPARE(args.at(1).toInt(), row);
                QCOMPARE(args.at(2).toInt(), row);
            }
        }
        for (const QList<QVariant> &args : std::as_const(spies.changed)) {
            QCOMPARE(args.at(0).toModelIndex().row(), row);
            QCOMPARE(args.at(1).toModelIndex().row(), row);
        }
        QCOMPARE(f.view->RecordCount(), rowsAfter);
        QCOMPARE(f.view->FocusedRow(), rowsAfter == 0 ? -1 : f.view->Model()->ViewRow(f.set.CurrentRow()));
        if (rowsAfter > 0)
            QCOMPARE(f.view->currentIndex().row(), f.view->FocusedRow());
    }

    // A grid over a detail set shows the new master's rows after each move of the master: the rows
    // are renewed with one reset, and the focus is on the detail's current record.
    void masterScrollRenewsTheRows()
    {
        GridFixture f;
        PriceMaster documents(f, {45.25, 47.25, 99.0});
        TClientDataSet &master = documents.set;
        QVERIFY(f.show());
        QAbstractItemModelTester tester(f.view->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(f.view->RecordCount(), 10);
        int heard = 0;
        f.view->OnFocusedRecordChanged = [&heard](TcxGridDBTableView *, int, int) { ++heard; };
        struct Move
        {
            int masterRecNo;
            double price;
            int rows;
        };
        for (const Move &move : QList<Move>{{2, 47.25, 10}, {3, 99.0, 0}, {1, 45.25, 10}}) {
            ModelSignals spies(f.view->Model());
            heard = 0;
            master.SetRecNo(move.masterRecNo);
            const double expected = move.price;
            const int rows = move.rows;
            QCOMPARE(spies.reset.count(), 1);
            QCOMPARE(spies.inserted.count() + spies.removed.count(), 0);
            QCOMPARE(f.view->RecordCount(), rows);
            for (int row = 0; row < rows; ++row)
                QCOMPARE(f.view->RowValue(row, f.column("price")).toDouble(), expected);
            QCOMPARE(f.view->FocusedRow(), rows ? f.view->Model()->ViewRow(f.set.CurrentRow()) : -1);
            QCOMPARE(heard, rows ? 1 : 0);
        }
    }

    // Keys without an editor move the cell focus over the cells that take it; past the last cell
    // and below the last row a record is appended, once.
    void keysMoveTheFocus_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("toField");
        QTest::addColumn<int>("records");
        const int last = 39;
        QTest::newRow("Enter to the next cell") << 0 << "name" << QList<int>{Qt::Key_Return} << 0 << "qty" << 40;
        QTest::newRow("Enter past the row's last cell") << 0 << "price" << QList<int>{Qt::Key_Return} << 1 << "name" << 40;
        QTest::newRow("Enter past the last cell appends")
            << last << "price" << QList<int>{Qt::Key_Enter} << last + 1 << "name" << 41;
        QTest::newRow("Down") << 1 << "qty" << QList<int>{Qt::Key_Down} << 2 << "qty" << 40;
        QTest::newRow("Down on the last row appends") << last << "qty" << QList<int>{Qt::Key_Down} << last + 1 << "name" << 41;
        QTest::newRow("Down again on the new record appends nothing")
            << last << "qty" << QList<int>{Qt::Key_Down, Qt::Key_Down} << last + 1 << "name" << 41;
        QTest::newRow("Up") << 3 << "price" << QList<int>{Qt::Key_Up} << 2 << "price" << 40;
        QTest::newRow("Up on the first row stays") << 0 << "qty" << QList<int>{Qt::Key_Up} << 0 << "qty" << 40;
        QTest::newRow("Left stops before a column without focus") << 2 << "name" << QList<int>{Qt::Key_Left} << 2 << "name" << 40;
        QTest::newRow("Left") << 2 << "price" << QList<int>{Qt::Key_Left} << 2 << "qty" << 40;
        QTest::newRow("Right") << 2 << "name" << QList<int>{Qt::Key_Right} << 2 << "qty" << 40;
        QTest::newRow("Right on the last cell stays") << 2 << "price" << QList<int>{Qt::Key_Right} << 2 << "price" << 40;
        QTest::newRow("Home") << 5 << "price" << QList<int>{Qt::Key_Home} << 5 << "name" << 40;
    }
    void keysMoveTheFocus()
    {
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QList<int>, keys);
        QFETCH(int, toRow);
        QFETCH(QString, toField);
        QFETCH(int, records);
        GridFixture f;
        QVERIFY(f.show());
        f.focus(row, qPrintable(field));
        for (int key : keys)
            QTest::keyClick(f.view, Qt::Key(key));
        QCOMPARE(f.view->FocusedRow(), toRow);
        QCOMPARE(f.focusedField(), toField);
        QCOMPARE(f.view->RecordCount(), records);
        QCOMPARE(f.set.State(), records > 40 ? dsInsert : dsBrowse);
        QVERIFY(!f.view->IsEditing());
        // The focused cell is in sight.
        QVERIFY(f.view->viewport()->rect().contains(f.cellRect(toRow, qPrintable(toField))));
    }

    // Tab and Shift+Tab leave the grid for the next and the previous control, as in any form; with
    // Ctrl they move over the cells, Ctrl+Tab past the row's last cell to the next row.
    void tabKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("toField");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "name" << true << 2 << "name";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "qty" << true << 2 << "qty";
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "name" << false << 2 << "qty";
        QTest::newRow("Ctrl+Tab on the row's last cell")
            << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "price" << false << 3 << "name";
        QTest::newRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "qty" << false << 2 << "name";
    }
    void tabKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, field);
        QFETCH(bool, leaves);
        QFETCH(int, toRow);
        QFETCH(QString, toField);
        GridFixture f;
        QVERIFY(f.show());
        f.focus(2, qPrintable(field));
        QTest::keyClick(f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), leaves ? static_cast<QWidget *>(f.button) : f.view);
        QCOMPARE(f.view->FocusedRow(), toRow);
        QCOMPARE(f.focusedField(), toField);
        QVERIFY(!f.view->IsEditing());
    }

    // PgDn and PgUp move by a screenful less one row and stop at the first and the last row.
    void pageKeys()
    {
        const int rows = 100, last = rows - 1;
        GridFixture f(rows);
        QVERIFY(f.show());
        const int page = f.view->viewport()->height() / f.view->verticalHeader()->defaultSectionSize() - 1;
        QVERIFY2(page >= 2 && page * 3 < rows, qPrintable(QString::number(page)));
        f.focus(0, "qty");
        struct Step
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int row;
        };
        const QList<Step> steps{{Qt::Key_PageDown, {}, page},   {Qt::Key_PageDown, {}, 2 * page},
                                {Qt::Key_PageUp, {}, page},     {Qt::Key_PageUp, {}, 0},
                                {Qt::Key_PageUp, {}, 0},        {Qt::Key_End, Qt::ControlModifier, last},
                                {Qt::Key_PageDown, {}, last},   {Qt::Key_PageUp, {}, last - page}};
        for (const Step &step : steps) {
            QTest::keyClick(f.view, step.key, step.modifiers);
            QCOMPARE(f.view->FocusedRow(), step.row);
            QCOMPARE(f.focusedField(), QStringLiteral("qty"));
            QVERIFY(f.view->viewport()->rect().contains(f.cellRect(step.row, "qty")));
        }
        QCOMPARE(f.set.RecNo(), rows - page);
    }

    // Ctrl+Del deletes the focused record, after a question when the view asks first; Insert puts a
    // new record before it. Options that forbid either leave the rows alone.
    void deletingAndInserting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("records");
        QTest::addColumn<QVariant>("focusedId"); // after the key; Null: a new record
        QTest::newRow("delete, asked, yes") << int(Qt::Key_Delete) << true << true << int(QMessageBox::Yes) << 1 << 39 << QVariant(5);
        QTest::newRow("delete, asked, no") << int(Qt::Key_Delete) << true << true << int(QMessageBox::No) << 1 << 40 << QVariant(4);
        QTest::newRow("delete without a question") << int(Qt::Key_Delete) << true << false << int(QMessageBox::No) << 0 << 39 << QVariant(5);
        QTest::newRow("deleting off") << int(Qt::Key_Delete) << false << true << int(QMessageBox::Yes) << 0 << 40 << QVariant(4);
        QTest::newRow("insert") << int(Qt::Key_Insert) << true << true << int(QMessageBox::Yes) << 0 << 41 << QVariant();
        QTest::newRow("inserting off") << int(Qt::Key_Insert) << false << true << int(QMessageBox::Yes) << 0 << 40 << QVariant(4);
    }
    void deletingAndInserting()
    {
        QFETCH(int, key);
        QFETCH(bool, allowed);
        QFETCH(bool, confirmation);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(int, records);
        QFETCH(QVariant, focusedId);
        GridFixture f;
        QVERIFY(f.show());
        f.view->OptionsData.Deleting = allowed;
        f.view->OptionsData.Inserting = allowed;
        f.view->OptionsData.DeletingConfirmation = confirmation;
        testenv::BoxRecorder boxes{QMessageBox::StandardButton(answer)};
        f.focus(3, "name");
        QTest::keyClick(f.view, Qt::Key(key), key == Qt::Key_Delete ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(boxes.boxes.size(), questions);
        if (questions) {
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Подтверждение"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Удалить запись?"));
        }
        QCOMPARE(f.view->RecordCount(), records);
        QCOMPARE(f.view->FocusedRow(), 3);
        QCOMPARE(f.view->RowValue(3, f.column("id")), focusedId);
        QCOMPARE(f.set.Locate(QStringLiteral("id"), 4), records != 39);
    }

    // A click on a header that sorts orders the rows by that column, the next click the other way
    // round; the view's rows and the set's rows map onto each other both ways, and the focus stays
    // on its record whichever side moves it.
    void headerSortWithTheInverseOrder_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("columnSorts");
        QTest::addColumn<bool>("viewSorts");
        QTest::addColumn<int>("order"); // TcxSortOrder
        QTest::newRow("a name, one click") << "name" << 1 << true << true << int(soAscending);
        QTest::newRow("a name, two clicks") << "name" << 2 << true << true << int(soDescending);
        QTest::newRow("quantities with gaps, three clicks") << "qty" << 3 << true << true << int(soAscending);
        QTest::newRow("a column that does not sort") << "name" << 1 << false << true << int(soNone);
        QTest::newRow("a view that does not sort") << "price" << 1 << true << false << int(soNone);
    }
    void headerSortWithTheInverseOrder()
    {
        QFETCH(QString, field);
        QFETCH(int, clicks);
        QFETCH(bool, columnSorts);
        QFETCH(bool, viewSorts);
        QFETCH(int, order);
        GridFixture f;
        QVERIFY(f.show());
        TcxGridDBColumn *column = f.column(qPrintable(field));
        column->Options.Sorting = columnSorts;
        f.view->OptionsCustomize.ColumnSorting = viewSorts;
        QList<TcxGridDBColumn *> heard;
        f.view->OnColumnHeaderClick = [&heard](TcxGridDBTableView *, TcxGridDBColumn *clicked) { heard << clicked; };
        QVERIFY(f.set.Locate(QStringLiteral("id"), 3));
        QHeaderView *header = f.view->horizontalHeader();
        const QPoint centre(header->sectionViewportPosition(column->Index()) + header->sectionSize(column->Index()) / 2,
                            header->height() / 2);
        for (int i = 0; i < clicks; ++i) {
            testenv::click(header->viewport(), centre);
        }
        QCOMPARE(heard, QList<TcxGridDBColumn *>(clicks, column));
        QCOMPARE(int(column->SortOrder()), order);

        const GridModel *model = f.view->Model();
        const TField *sortField = f.set.FieldByName(field);
        std::vector<bool> seen(40, false);
        for (int row = 0; row < f.view->RecordCount(); ++row) {
            const int dataRow = model->DataRow(row);
            QVERIFY(dataRow >= 0 && dataRow < 40 && !seen[size_t(dataRow)]);
            seen[size_t(dataRow)] = true;
            QCOMPARE(model->ViewRow(dataRow), row);
            QCOMPARE(f.view->RowValue(row, column), f.set.RecordValue(dataRow, sortField));
            if (row == 0)
                continue;
            const int previous = model->DataRow(row - 1);
            const int comparison = f.set.CompareRows(previous, dataRow, sortField, true);
            if (order == soAscending)
                QVERIFY2(comparison <= 0, qPrintable(QStringLiteral("row %1").arg(row)));
            else if (order == soDescending)
                QVERIFY2(comparison >= 0, qPrintable(QStringLiteral("row %1").arg(row)));
            else
                QCOMPARE(dataRow, previous + 1);
        }
        // The focus stays on its record; a move of the set's cursor moves it to that record's row.
        QCOMPARE(f.view->RowValue(f.view->FocusedRow(), f.column("id")).toInt(), 3);
        QVERIFY(f.set.Locate(QStringLiteral("id"), 17));
        QCOMPARE(f.view->RowValue(f.view->FocusedRow(), f.column("id")).toInt(), 17);
        QCOMPARE(f.view->currentIndex().row(), f.view->FocusedRow());
        // And a move in the view moves the set's cursor to the record shown there.
        f.view->setFocus();
        QTest::keyClick(f.view, Qt::Key_Down);
        QCOMPARE(f.set.FieldByName(QStringLiteral("id"))->Value(),
                 f.view->RowValue(f.view->FocusedRow(), f.column("id")));
        // A record appended to a sorted view shows last, with the focus.
        QTest::keyClick(f.view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(f.view, Qt::Key_Down);
        QCOMPARE(f.view->RecordCount(), 41);
        QCOMPARE(f.view->FocusedRow(), 40);
        QVERIFY(f.view->RowValue(40, f.column("id")).isNull());
    }

    // An edit ends by a key or when the focus goes elsewhere. Its value goes into the record unless
    // Esc throws it away; the focus comes back to the grid from its own editor, but a button beside
    // the grid that was pressed keeps it, and the one click on it counts.
    void editEndsAndTheFocus_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("buttonKeepsFocus");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("toField");
        QTest::newRow("Enter") << "Enter" << true << false << 1 << "qty";
        QTest::newRow("Tab") << "Tab" << true << false << 1 << "qty";
        QTest::newRow("Down") << "Down" << true << false << 2 << "name";
        QTest::newRow("Esc") << "Esc" << false << false << 1 << "name";
        QTest::newRow("a click on a button beside the grid") << "click" << true << true << 1 << "name";
    }
    void editEndsAndTheFocus()
    {
        QFETCH(QString, ending);
        QFETCH(bool, stored);
        QFETCH(bool, buttonKeepsFocus);
        QFETCH(int, toRow);
        QFETCH(QString, toField);
        GridFixture f;
        QVERIFY(f.show());
        QSignalSpy clicked(f.button, &QPushButton::clicked);
        const QVariant before = f.view->RowValue(1, f.column("name"));
        testenv::click(f.view->viewport(), f.cellRect(1, "name").center());
        auto *editor = qobject_cast<QLineEdit *>(f.view->InplaceEditor());
        QVERIFY(editor);
        QVERIFY(editor->hasFocus());
        testenv::typeInto(editor, QStringLiteral("Вишня"));
        QCOMPARE(editor->text(), QStringLiteral("Вишня"));
        if (ending == QLatin1String("click"))
            testenv::click(f.button);
        else
            QTest::keyClick(editor, ending == QLatin1String("Enter") ? Qt::Key_Return
                                    : ending == QLatin1String("Tab") ? Qt::Key_Tab
                                    : ending == QLatin1String("Down") ? Qt::Key_Down
                                                                      : Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!f.view->IsEditing());
        QCOMPARE(f.view->RowValue(1, f.column("name")), stored ? QVariant(QStringLiteral("Вишня")) : before);
        QCOMPARE(f.view->FocusedRow(), toRow);
        QCOMPARE(f.focusedField(), toField);
        QCOMPARE(QApplication::focusWidget(), buttonKeepsFocus ? static_cast<QWidget *>(f.button) : f.view);
        QCOMPARE(clicked.count(), buttonKeepsFocus ? 1 : 0);
    }

    // A cell being edited when the seller clicks a row of another grid that is its set's master (a
    // document in the sales list): what he typed goes into the record he typed it into before the
    // rows change, and the other grid keeps the focus and the click. A value the field refuses
    // stops the move with one message, and the cell keeps what was typed.
    void editGoesIntoItsRecordWhenTheMasterMoves_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // the quantity of the edited record afterwards
        QTest::newRow("a weighed quantity") << "0,5" << QVariant(0.5);
        QTest::newRow("a quantity where there was none") << "2" << QVariant(2.0);
        QTest::newRow("a comma alone, refused") << "," << QVariant();
    }
    void editGoesIntoItsRecordWhenTheMasterMoves()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        const bool refused = !stored.isValid();
        const QLocale locale;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto restoreLocale = qScopeGuard([locale] { QLocale::setDefault(locale); });
        GridFixture f;
        PriceMaster documents(f, {45.25, 46.25});
        TClientDataSet &master = documents.set;
        auto *documentsGrid = new TcxGrid(&f.window);
        f.window.layout()->addWidget(documentsGrid);
        TcxGridDBTableView *masterView = documentsGrid->View();
        masterView->CreateColumn()->FieldName = QStringLiteral("price");
        masterView->OptionsData.Editing = false;
        masterView->SetDataSource(&documents.source);
        QVERIFY(f.show());
        testenv::BoxRecorder boxes;

        // Record 25 belongs to the first document (45,25) and has no quantity.
        QVERIFY(f.set.Locate(QStringLiteral("id"), 25));
        QVERIFY(f.set.FieldByName(QStringLiteral("qty"))->IsNull());
        const int viewRow = f.view->FocusedRow();
        testenv::click(f.view->viewport(), f.cellRect(viewRow, "qty").center());
        QVERIFY(f.view->IsEditing());
        testenv::typeInto(f.view->InplaceEditor(), typed);
        testenv::click(masterView->viewport(), masterView->visualRect(masterView->Model()->index(1, 0)).center());
        QCoreApplication::processEvents();

        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(masterView));
        QCOMPARE(master.RecNo(), refused ? 1 : 2);
        QCOMPARE(boxes.boxes.size(), refused ? 1 : 0);
        if (refused) {
            auto *editor = qobject_cast<QLineEdit *>(f.view->InplaceEditor());
            QVERIFY(editor);
            QCOMPARE(editor->text(), typed);
            QCOMPARE(f.set.State(), dsEdit);
            f.set.Cancel();
        } else {
            QCOMPARE(f.set.State(), dsBrowse);
            master.First();
        }
        QVERIFY(f.set.Locate(QStringLiteral("id"), 25));
        QCOMPARE(f.set.FieldByName(QStringLiteral("qty"))->Value(), stored);
    }

    // A number typed into a cell is read with a decimal comma under every locale, and with the
    // locale's own separator (or a point); a comma is never taken for a thousands separator. What
    // is no number is refused with one message and stays in the cell. A stored value shows in the
    // locale's form.
    void typedNumberUnderEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // the quantity afterwards; Invalid with refused: none
        QTest::addColumn<bool>("refused");
        for (const char *locale : testenv::DecimalLocales) {
            const auto row = [locale](const char *what) -> QTestData & { return QTest::addRow("%s, %s", locale, what); };
            row("decimal comma") << locale << "0,75" << QVariant(0.75) << false;
            row("decimal point") << locale << "0.75" << QVariant(0.75) << false;
            row("whole and fraction") << locale << "12,5" << QVariant(12.5) << false;
            row("comma before three digits") << locale << "1,500" << QVariant(1.5) << false;
            row("comma alone") << locale << "," << QVariant() << true;
            row("two commas") << locale << "1,2,3" << QVariant() << true;
            row("emptied") << locale << "" << QVariant() << false;
        }
    }
    void typedNumberUnderEveryLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(bool, refused);
        const testenv::LocaleGuard localeOfTheCase{QLocale(locale)};
        GridFixture f;
        QVERIFY(f.show());
        testenv::BoxRecorder boxes;
        const QVariant was = f.view->RowValue(1, f.column("qty"));
        QVERIFY(was.isValid());
        testenv::click(f.view->viewport(), f.cellRect(1, "qty").center());
        auto *editor = qobject_cast<QLineEdit *>(f.view->InplaceEditor());
        QVERIFY(editor);
        QCOMPARE(editor->selectedText(), editor->text());
        if (typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            testenv::typeInto(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();

        if (refused) {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("'%1' - неверное значение с плавающей точкой").arg(typed));
            QVERIFY(f.view->IsEditing());
            QCOMPARE(qobject_cast<QLineEdit *>(f.view->InplaceEditor())->text(), typed);
            f.set.Cancel();
            QCOMPARE(f.view->RowValue(1, f.column("qty")), was);
            return;
        }
        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(!f.view->IsEditing());
        QCOMPARE(f.view->RowValue(1, f.column("qty")), stored);
        const QString shown = stored.isValid() ? QLocale().toString(stored.toDouble()) : QString();
        QCOMPARE(f.view->Model()->index(1, f.column("qty")->Index()).data().toString(), shown);
    }

    // A background style fills the whole view, the empty area under the rows as well, over the
    // skin's colours.
    void backgroundStyleFillsTheEmptyArea()
    {
        GridFixture f(3);
        QVERIFY(f.show());
        TcxStyle closed;
        closed.Color = kClosed;
        f.view->SetContentStyle(&closed);
        f.view->SetBackgroundStyle(&closed);
        QTest::qWait(20);
        const QRect lastRow = f.cellRect(2, "name");
        QVERIFY(lastRow.bottom() + 30 < f.view->viewport()->height());
        QCOMPARE(f.pixel(QPoint(lastRow.left() + 4, lastRow.bottom() + 20)), kClosed);
        QCOMPARE(f.cellColour(0, "price"), kClosed);
        f.view->SetBackgroundStyle(nullptr);
        QTest::qWait(20);
        QVERIFY(f.pixel(QPoint(lastRow.left() + 4, lastRow.bottom() + 20)) != kClosed);
    }

    // The focused cell shows the focus colour on a row that a content style paints as well.
    void focusedCellWinsOverAContentStyle()
    {
        GridFixture f(6);
        QVERIFY(f.show());
        TcxStyle zero;
        zero.Color = kYellow;
        zero.TextColor = Qt::black;
        f.view->OnGetContentStyle = [&zero](TcxGridDBTableView *, int row, TcxGridDBColumn *, TcxStyle *&style) {
            style = row == 2 ? &zero : nullptr;
        };
        f.focus(4, "qty");
        QTest::qWait(20);
        const QColor focusColour = f.cellColour(4, "qty");
        QVERIFY(focusColour != f.cellColour(4, "price"));
        QCOMPARE(f.cellColour(2, "qty"), kYellow);
        f.focus(2, "qty");
        QTest::qWait(20);
        QCOMPARE(f.cellColour(2, "qty"), focusColour);
        QCOMPARE(f.cellColour(2, "price"), kYellow);
        QCOMPARE(f.cellColour(2, "name"), kYellow);
    }

    // Columns that share the width shrink down to their minimum widths; below that the view scrolls
    // sideways and the last column can be reached.
    void scrollBarWhenColumnsCannotShrink_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("wide") << 520 << false;
        QTest::newRow("just wide enough") << 300 << false;
        QTest::newRow("narrower than the minimum widths") << 200 << true;
    }
    void scrollBarWhenColumnsCannotShrink()
    {
        QFETCH(int, width);
        QFETCH(bool, scrolls);
        GridFixture f;
        f.button->hide();
        QVERIFY(f.show());
        // The viewport's width, whatever the frame and the vertical scroll bar take.
        const int chrome = f.view->width() - f.view->viewport()->width();
        f.window.resize(width + chrome + 2 * f.window.layout()->contentsMargins().left(), f.window.height());
        QTest::qWait(20);
        const int available = f.view->viewport()->width();
        QVERIFY2(scrolls == (4 * 60 > available), qPrintable(QString::number(available)));
        QCOMPARE(f.view->horizontalScrollBar()->isVisible(), scrolls);
        for (int c = 0; c < 4; ++c)
            QVERIFY(f.view->columnWidth(c) >= 60);
        // Before a scroll the last column ends at the view's edge or beyond it; scrolled to the end,
        // it ends at the edge.
        QHeaderView *header = f.view->horizontalHeader();
        const auto lastColumnEnd = [header] { return header->sectionViewportPosition(3) + header->sectionSize(3); };
        QCOMPARE(lastColumnEnd() > available, scrolls);
        QScrollBar *bar = f.view->horizontalScrollBar();
        bar->setValue(bar->maximum());
        QCOMPARE(lastColumnEnd(), available);
        QCOMPARE(header->sectionViewportPosition(0) < 0, scrolls);
    }

    // A footer's sum adds the figures its cells show, exactly: half kopecks shown rounded are added
    // rounded. A sum beyond what money holds shows no figure rather than another one, and so does a
    // row without a figure: the other rows' figures would add up to another amount than the rows'
    // total. A record being inserted is no row yet and changes neither count nor sum.
    void footerAddsTheFiguresShown_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("footer");
        QTest::newRow("half kopecks") << QVariantList{0.125, 0.125} << "0.00" << "0,26";
        QTest::newRow("two halves of 695,89") << QVariantList{0.5 * 695.89, 0.5 * 695.89} << "0.00" << "695,90";
        // 1,00499... and 0,99499... as doubles: their figures read 1,01 and 1,00.
        QTest::newRow("below their binary halves") << QVariantList{1.005, 0.995} << "0.00" << "2,01";
        QTest::newRow("thousandths") << QVariantList{0.0005, 0.0005, 0.5} << "0.###" << "0,502";
        QTest::newRow("the largest sum") << QVariantList{9999999999999.98, 0.01} << "0.00" << "9999999999999,99";
        QTest::newRow("beyond what money holds") << QVariantList{9999999999999.99, 0.01} << "0.00" << "";
        QTest::newRow("a row without a figure") << QVariantList{30.0, QVariant(), 12.5} << "0.00" << "";
    }
    void footerAddsTheFiguresShown()
    {
        QFETCH(QVariantList, values);
        QFETCH(QString, format);
        QFETCH(QString, footer);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        GridFixture f(0);
        f.set.FieldByName(QStringLiteral("price"))->SetDisplayFormat(format);
        for (const QVariant &value : std::as_const(values)) {
            f.set.Append();
            f.set.FieldByName(QStringLiteral("id"))->SetValue(f.set.RecordCount() + 1);
            f.set.FieldByName(QStringLiteral("price"))->SetValue(value);
            f.set.Post();
        }
        f.column("id")->FooterKind = skCount;
        f.column("price")->FooterKind = skSum;
        f.view->LayoutChanged();
        QCOMPARE(f.view->Model()->rowCount(), int(values.size()));
        const QVariantList expected{int(values.size()), footer.isEmpty() ? QVariant() : footer};
        f.view->Summary().Calculate();
        QCOMPARE(f.view->Summary().FooterSummaryValues, expected);
        f.set.Append(); // its id and price still empty
        f.view->Summary().Calculate();
        QCOMPARE(f.view->Summary().FooterSummaryValues, expected);
    }
};

RZ_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
