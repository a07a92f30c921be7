/*
 * Builds the columns of three grids on a TcxGridDBTableView, all starting from AddColumn's
 * defaults: the sales list, the goods search and the rows of a sale. The sale-rows factory also
 * answers edits: choosing goods by code or by name writes idgoods and price into the record and
 * moves the focus to the amount, and a changed amount takes the price column out of the focus
 * moves until the timer's first tick, 100 ms later, gives it back. Each New... function returns a
 * new factory behind its interface.
 */
#include "ColmnFactory.h"

#include "core/DataInterface.h"
#include "platform/Exception.h"
#include "platform/UpdateGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/WindowTexts.h"

#include <QTimer>

// --- shared steps ---------------------------------------------------------------------------------

TcxGridDBColumn *AddColumn(TcxGridDBTableView *View, const QString &FieldName, const QString &Caption)
{
    // The defaults: a centred header, a minimum width of 52, and no sorting, filtering or
    // incremental search; callers switch on what they need.
    TcxGridDBColumn *column = View->CreateColumn();
    column->FieldName = FieldName;
    column->Caption = Caption;
    column->HeaderAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    column->MinWidth = 52;
    column->Options.FilteringPopup = false;
    column->Options.Sorting = false;
    column->Options.IncSearch = false;
    column->Options.Filtering = false;
    return column;
}

TcxLookupListColumn &AddListColumn(TcxGridDBColumn *Column, const QString &FieldName, int MinWidth)
{
    // The returned reference points into ListColumns, so it is used before the next append, which
    // may move the items.
    Column->Properties.ListColumns.append(TcxLookupListColumn{FieldName, MinWidth});
    return Column->Properties.ListColumns.last();
}

namespace {

TcxGridDBColumn *textColumn(TcxGridDBTableView *view, const QString &field, const QString &caption, int minWidth,
                            Qt::Alignment alignment)
{
    // The shared defaults come first, then the width given here replaces the 52.
    TcxGridDBColumn *column = AddColumn(view, field, caption);
    column->MinWidth = minWidth;
    column->SetEditorKind(TcxEditorKind::Text);
    column->Properties.SetAlignment(alignment);
    return column;
}

void displayOnly(TcxGridDBColumn *column)
{
    // Not focusable and not editable: focus moves pass over the column, and it only shows values.
    column->Options.Focusing = false;
    column->Options.Editing = false;
}

} // namespace

// --- sales ------------------------------------------------------------------------------------------

void TSalesColmnFactory::CreateColumns(TcxGridDBTableView *View)
{
    TcxGridDBColumn *data = AddColumn(View, QStringLiteral("data"), QStringLiteral("продажи"));
    {
        // The footer's one value is written by the window after every calculation (the day's cash).
        const UpdateGuard update(View->Summary());
        View->Summary().AddFooterItem(data, skNone);
    }
    // Bound by field name but hidden.
    AddColumn(View, QStringLiteral("idpokup"), QStringLiteral("idpokup"))->Visible = false;
    AddColumn(View, QStringLiteral("done"), QStringLiteral("done"))->Visible = false;
    AddColumn(View, QStringLiteral("idkind"), QStringLiteral("idkind"))->Visible = false;
}

// --- search -----------------------------------------------------------------------------------------

void TFindColmnFactory::CreateColumns(TcxGridDBTableView *View)
{
    struct Row
    {
        const char *field, *caption;
        Qt::Alignment alignment;
        int minWidth;
        bool sorting;
    };
    // The texts are UTF-8 bytes, read with fromUtf8.
    static const Row rows[] = {
        {"idgoods", "код товара", Qt::AlignLeft, 85, true},
        {"mark", "наименование", Qt::AlignLeft, 350, true},
        {"edizm", "ед.изм", Qt::AlignHCenter, 52, false},
        {"rest", "остаток", Qt::AlignRight, 80, true},
        {"price", "цена", Qt::AlignRight, 80, true},
    };
    for (const Row &row : rows) {
        TcxGridDBColumn *column = textColumn(View, QString::fromUtf8(row.field), QString::fromUtf8(row.caption),
                                             row.minWidth, row.alignment);
        displayOnly(column);
        // Edit buttons never show in the search grid.
        column->Options.ShowEditButtons = isebNever;
        column->Options.Sorting = row.sorting;
    }
    // The unit is a lookup value, for which the server cannot order the search: it never sorts.
    View->GetColumnByFieldName(QStringLiteral("edizm"))->Options.Sorting = false;
}

// --- sale rows --------------------------------------------------------------------------------------

TDetailColmnFactory::TDetailColmnFactory()
{
    // The timer is a child of the factory; it repeats, but TimerTick stops it at its first tick,
    // so each start gives one tick after 100 ms.
    FTimer = new QTimer(this);
    FTimer->setSingleShot(false);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TDetailColmnFactory::TimerTick);
}

TDetailColmnFactory::~TDetailColmnFactory()
{
    // The pointer is nulled after the delete, so no dangling pointer is left while the factory is
    // torn down.
    delete FTimer;
    FTimer = nullptr;
}

void TDetailColmnFactory::CreateColumns(TcxGridDBTableView *View, const std::shared_ptr<ITerminalData> &Data)
{
    // Kept for the edit handlers; columnOf finds nothing until this runs.
    FView = View;
    FData = Data;

    TcxGridDBColumn *recnum = textColumn(View, QStringLiteral("recnum"), QStringLiteral("№"), 52, Qt::AlignRight);
    displayOnly(recnum);
    // The footer counts the rows.
    recnum->FooterKind = skCount;

    TcxGridDBColumn *idmark = AddColumn(View, QStringLiteral("idmark"), QStringLiteral("код товара"));
    idmark->MinWidth = 85;
    idmark->SetEditorKind(TcxEditorKind::LookupComboBox);
    idmark->Properties.SetAlignment(Qt::AlignRight);
    idmark->Properties.ShowHeader = false;
    idmark->Properties.NotInListText = rsGoodsCodeNotInList;
    // Both goods columns end in GoodsChosen, whether the goods are picked by code or by name.
    idmark->OnEditValueChanged = [this](QWidget *editor) { GoodsChosen(editor); };

    TcxGridDBColumn *mark = AddColumn(View, QStringLiteral("mark"), QStringLiteral("наименование"));
    mark->MinWidth = 160;
    mark->SetEditorKind(TcxEditorKind::LookupComboBox);
    mark->Properties.ShowHeader = false;
    mark->Properties.CaseInsensitive = true;
    mark->Properties.NotInListText = rsGoodsNameNotInList;
    AddListColumn(mark, QStringLiteral("idgoods"), 60);
    // The name column is the list's sorted one, ascending; it is set up before the price column is
    // appended.
    TcxLookupListColumn &markList = AddListColumn(mark, QStringLiteral("mark"), 20);
    markList.Sorting = true;
    markList.SortOrder = soAscending;
    AddListColumn(mark, QStringLiteral("price"), 80);
    mark->OnEditValueChanged = [this](QWidget *editor) { GoodsChosen(editor); };

    TcxGridDBColumn *edizm = AddColumn(View, QStringLiteral("edizm"), QStringLiteral("ед.изм"));
    edizm->SetEditorKind(TcxEditorKind::LookupComboBox);
    edizm->Properties.SetAlignment(Qt::AlignHCenter);
    // A lookup editor, but the column only shows its value.
    displayOnly(edizm);
    edizm->Options.ShowEditButtons = isebNever;

    TcxGridDBColumn *amount = textColumn(View, QStringLiteral("amount"), QStringLiteral("кол-во"), 52, Qt::AlignRight);
    amount->OnEditValueChanged = [this](QWidget *editor) { AmountChanged(editor); };

    textColumn(View, QStringLiteral("price"), QStringLiteral("цена"), 80, Qt::AlignRight);

    TcxGridDBColumn *onsum = textColumn(View, QStringLiteral("onsum"), QStringLiteral("на сумму"), 80, Qt::AlignRight);
    displayOnly(onsum);
    // The footer sums the row totals.
    onsum->FooterKind = skSum;
}

TcxGridDBColumn *TDetailColmnFactory::columnOf(const QString &fieldName) const
{
    return FView ? FView->GetColumnByFieldName(fieldName) : nullptr;
}

void TDetailColmnFactory::GoodsChosen(QWidget *Sender)
{
    // A handler bound to a column without a lookup combo box throws instead of going on.
    auto *editor = qobject_cast<TcxLookupComboBox *>(Sender);
    if (!editor)
        throw EInvalidCast(SInvalidCast);
    TClientDataSet *ds = FView->DataSet();
    if (!ds)
        throw EDatabaseError(rsColumnWithoutDataSet);
    // The chosen key goes into idgoods; the price comes from the terminal data, or 0 when there is
    // none.
    ds->FieldByName(QStringLiteral("idgoods"))->SetValue(editor->EditValue());
    const double price = FData ? FData->GetGoodsPrice(editor->EditValue()) : 0;
    ds->FieldByName(QStringLiteral("price"))->SetValue(price);
    // After a choice the amount is the next thing to type.
    FView->SetFocusedColumn(columnOf(QStringLiteral("amount")));
}

void TDetailColmnFactory::AmountChanged(QWidget *)
{
    // While the timer runs, focus moves pass over the price column.
    if (TcxGridDBColumn *price = columnOf(QStringLiteral("price")))
        price->Options.Focusing = false;
    // Enabling a running timer does not restart its count.
    if (!FTimer->isActive())
        FTimer->start();
}

void TDetailColmnFactory::TimerTick()
{
    // The price column is focusable again and the timer stops, so one amount change costs one
    // tick.
    if (TcxGridDBColumn *price = columnOf(QStringLiteral("price")))
        price->Options.Focusing = true;
    FTimer->stop();
}

// Each call makes a new factory; none is shared.
std::shared_ptr<ISalesColmnFactory> NewSalesColmnFactory() { return std::make_shared<TSalesColmnFactory>(); }
std::shared_ptr<IFindColmnFactory> NewFindColmnFactory() { return std::make_shared<TFindColmnFactory>(); }
std::shared_ptr<IDetailColmnFactory> NewDetailColmnFactory() { return std::make_shared<TDetailColmnFactory>(); }
