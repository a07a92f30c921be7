// The main window's grids: their options, the sales footer, the colours of closed documents, of
// the focused cell and of rows with zero values, the decimal key rule and the column jumps of the
// sale rows, the commands a focus change in the sales grid sends, the search grid's header sort
// and Enter key, moving found goods into the open document, and the live search.

#include "Main.h"

#include "core/Utilities.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/WindowTexts.h"

#include <QApplication>
#include <QTimer>

namespace {

// Variant comparisons of the class library: Null never equals a number and is below every number.
bool isZero(const QVariant &v) { return v.isValid() && v.toDouble() == 0; }
bool atMostZero(const QVariant &v) { return !v.isValid() || v.toDouble() <= 0; }

QVariant valueOf(TcxGridDBTableView *view, int row, const char *fieldName)
{
    return view->RowValue(row, view->GetColumnByFieldName(QLatin1String(fieldName)));
}

// The columns the style rules read, found once: the rules run for every cell painted.
struct RuleColumns
{
    TcxGridDBColumn *first = nullptr, *second = nullptr;
};
RuleColumns ruleColumns(TcxGridDBTableView *view, const char *first, const char *second)
{
    return {view->GetColumnByFieldName(QLatin1String(first)), view->GetColumnByFieldName(QLatin1String(second))};
}

// A row's number as its cell shows it: the rules mark what the seller sees (a price of 0,001 shows
// 0,00 and is a zero price).
QVariant shownValue(TcxGridDBTableView *view, int row, TcxGridDBColumn *column)
{
    const QVariant value = view->RowValue(row, column);
    const TField *field = column ? view->Model()->FieldOf(column->Index()) : nullptr; // the grid's binding
    return field && value.isValid() ? QVariant(field->ShownValue(value.toDouble())) : value;
}

} // namespace

// --- options ------------------------------------------------------------------------------------

void TfrmMain::SetupZeroStyle()
{
    FZeroStyle->Color = QColor(Qt::yellow);    // $0000FFFF
    FZeroStyle->TextColor = QColor(Qt::black); // $00000000
}

void TfrmMain::SetupSalesView()
{
    TcxGridDBTableView *v = grvwSales;
    v->OptionsData.Inserting = false;
    v->OptionsData.Editing = false;
    v->OptionsData.Deleting = false;
    v->OptionsView.HeaderAutoHeight = true;
    v->OptionsView.ColumnAutoWidth = true;
    v->OptionsView.Footer = true;
    v->OptionsBehavior.GoToNextCellOnEnter = true;
    v->OptionsBehavior.FocusCellOnCycle = true;
    v->OptionsSelection.UnselectFocusedRecordOnExit = false;
    v->OptionsSelection.CellSelect = true;
    v->OptionsSelection.HideFocusRectOnExit = false;
    v->OptionsSelection.HideSelection = false;
    v->OnCustomDrawCell = [done = v->GetColumnByFieldName(QStringLiteral("done"))](
                              TcxGridDBTableView *sender, TcxGridDBTableView::TCustomDrawCellInfo &info) {
        SalesCustomDrawCell(sender->RowValue(info.Row, done), info.BrushColor, info.Focused);
    };
    v->Summary().OnAfterSummary = [this](TcxDataSummary &summary) { SalesAfterSummary(summary); };
    v->LayoutChanged();
}

void TfrmMain::SetupDetailsView()
{
    TcxGridDBTableView *v = grvwDetails;
    v->OptionsData.Appending = true;
    v->OptionsData.Inserting = false;
    v->OptionsData.DeletingConfirmation = false;
    v->OptionsView.HeaderAutoHeight = true;
    v->OptionsView.ColumnAutoWidth = true;
    v->OptionsView.Footer = true;
    v->OptionsBehavior.GoToNextCellOnEnter = true;
    v->OptionsBehavior.FocusCellOnCycle = true;
    v->DataControllerOptions.ImmediatePost = true;
    v->DataControllerOptions.InsertOnNewItemRowFocusing = true;
    v->OnEditKeyPress = [this](TcxGridDBTableView *, TcxGridDBColumn *item, QWidget *edit, QChar &key) {
        DetailsEditKeyPress(item, edit, key);
    };
    v->OnEditKeyDown = [this](TcxGridDBTableView *, TcxGridDBColumn *item, QWidget *, int &key, Qt::KeyboardModifiers) {
        DetailsEditKeyDown(item, key);
    };
    v->OnGetContentStyle = [this, columns = ruleColumns(v, "price", "amount")](TcxGridDBTableView *sender, int row,
                                                                                 TcxGridDBColumn *, TcxStyle *&style) {
        style = DetailsGetContentStyle(shownValue(sender, row, columns.first), shownValue(sender, row, columns.second));
    };
    v->ContentStyleOfRow = true;
    v->LayoutChanged();
}

void TfrmMain::SetupFindView()
{
    TcxGridDBTableView *v = grvwFind;
    v->OptionsData.Appending = false;
    v->OptionsData.Inserting = false;
    v->OptionsData.Editing = false;
    v->OptionsData.Deleting = false;
    v->OptionsView.HeaderAutoHeight = true;
    v->OptionsView.ColumnAutoWidth = true;
    v->OptionsBehavior.GoToNextCellOnEnter = true;
    v->OptionsBehavior.FocusCellOnCycle = true;
    v->OptionsCustomize.ColumnSorting = true;
    v->OnGetContentStyle = [this, columns = ruleColumns(v, "price", "rest")](TcxGridDBTableView *sender, int row,
                                                                               TcxGridDBColumn *, TcxStyle *&style) {
        style = FindGetContentStyle(shownValue(sender, row, columns.first), shownValue(sender, row, columns.second));
    };
    v->ContentStyleOfRow = true;
    v->OnColumnHeaderClick = [this](TcxGridDBTableView *, TcxGridDBColumn *column) { FindColumnHeaderClick(column); };
    v->LayoutChanged();
}

// --- the sales grid -----------------------------------------------------------------------------

void TfrmMain::SalesAfterSummary(TcxDataSummary &Summary)
{
    // Without a data object nothing is asked and the footer stays empty.
    if (!FData || Summary.FooterSummaryValues.isEmpty())
        return;
    Summary.FooterSummaryValues[0] = Format(rsSalesFooter, {FData->GetCashSum()});
}

void TfrmMain::SalesCustomDrawCell(const QVariant &done, QColor &Brush, bool Focused)
{
    if (done.isValid() && done.toBool())
        Brush = QColor(0xE6, 0xF4, 0xFB); // $FBF4E6
    if (Focused)
        Brush = QColor(0x00, 0xFF, 0x80); // $80FF00
}

void TfrmMain::grvwSalesFocusedRecordChanged(int FocusedRow)
{
    if (FocusedRow < 0)
        return;
    const QVariant done = valueOf(grvwSales, FocusedRow, "done");
    const QVariant kind = valueOf(grvwSales, FocusedRow, "idkind");
    // The list read again (after a payment, say) with the same document focused as it was: the
    // seller goes on where he is, his row and cell left alone.
    const TField *idsl = grvwSales->DataSet() ? grvwSales->DataSet()->FindField(QStringLiteral("idsl")) : nullptr;
    const QVariantList document{idsl ? idsl->Value() : QVariant(), done, kind};
    if (document == FToldDocument)
        return;
    FToldDocument = document;
    SendCommand(done.isValid() && done.toBool() ? cmdDocClosed : cmdDocOpen);
    switch (kind.isValid() ? kind.toInt() : 0) {
    case dkSale: SendCommand(cmdSaleSelected); break;
    case dkVozvrat: SendCommand(cmdVozvratSelected); break;
    case dkBrak: SendCommand(cmdBrakSelected); break;
    default: break;
    }
    SendCommand(cmdNewRow);
}

// --- the sale rows ------------------------------------------------------------------------------

TcxStyle *TfrmMain::DetailsGetContentStyle(const QVariant &Price, const QVariant &Amount)
{
    return isZero(Price) || isZero(Amount) ? FZeroStyle.get() : nullptr;
}

// Quantity and price take digits, one decimal comma (a point becomes one) and Backspace.
void TfrmMain::DetailsEditKeyPress(TcxGridDBColumn *Item, QWidget *Edit, QChar &Key)
{
    const TField *field = Item ? Item->Field() : nullptr;
    if (!field || (field->FieldName() != QLatin1String("price") && field->FieldName() != QLatin1String("amount")))
        return;
    if (Key == QLatin1Char('.'))
        Key = QLatin1Char(',');
    bool refuse = false;
    if (Key == QLatin1Char(',')) {
        const QString text = Edit ? Edit->property("text").toString() : QString();
        refuse = !text.isEmpty() && text.contains(QLatin1Char(','));
    } else if (Key != QChar(8) && !(Key >= QLatin1Char('0') && Key <= QLatin1Char('9'))) {
        refuse = true;
    }
    if (refuse) {
        Key = QChar();
        QApplication::beep();
    }
}

// Left and Right in a cell editor jump to the next column that takes the focus.
void TfrmMain::DetailsEditKeyDown(TcxGridDBColumn *Item, int &Key)
{
    if (Key != Qt::Key_Left && Key != Qt::Key_Right)
        return;
    const int step = Key == Qt::Key_Left ? -1 : 1;
    Key = 0;
    if (!Item)
        return;
    for (int candidate = Item->Index() + step; candidate >= 0 && candidate < grvwDetails->ColumnCount();
         candidate += step) {
        if (grvwDetails->Columns(candidate)->Options.Focusing) {
            grvwDetails->SetFocusedColumn(grvwDetails->Columns(candidate));
            return;
        }
    }
}

// --- the search grid ----------------------------------------------------------------------------

TcxStyle *TfrmMain::FindGetContentStyle(const QVariant &Price, const QVariant &Rest)
{
    return isZero(Price) || atMostZero(Rest) ? FZeroStyle.get() : nullptr;
}

void TfrmMain::FindColumnHeaderClick(TcxGridDBColumn *Column)
{
    Column->SetSortOrder(soDescending);
    // The unit is a lookup value the server cannot order by.
    if (Column->FieldName != QLatin1String("edizm"))
        SendCommandArgs(cmdFindOrder, {Column->FieldName});
}

void TfrmMain::grvwFindKeyDown(int &Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        actMoveFoundToSaleExecute();
}

void TfrmMain::actMoveFoundToSaleExecute()
{
    const int row = grvwFind->FocusedRow();
    if (grvwFind->RecordCount() == 0 || row < 0)
        return;
    const QVariant idgoods = valueOf(grvwFind, row, "idgoods");
    if (!idgoods.isValid())
        return;
    SendCommandArgs(cmdMoveFoundToSale, {idgoods, valueOf(grvwFind, row, "price")});
}

// --- live search --------------------------------------------------------------------------------

void TfrmMain::EditCurChange(TBarEditItem *Item)
{
    FFindTimer->stop();
    Item->SetEditValue(Item->CurEditValue());
    if (FLiveFind)
        FFindTimer->start();
}

void TfrmMain::FindTimerTick()
{
    FFindTimer->stop();
    actFindExecute();
}

void TfrmMain::actFindExecute()
{
    SendCommandArgs(cmdFind, {bredtID->EditValue(), bredtMark->EditValue(), bredtPrice->EditValue()});
}

void TfrmMain::SetLiveFind(bool Value) { FLiveFind = Value; }

void TfrmMain::SetFindDelay(int Value)
{
    if (Value < 300 || Value > 2000)
        return;
    FFindDelay = Value;
    FFindTimer->setInterval(Value);
}
