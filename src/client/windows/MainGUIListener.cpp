/*
 * Receives every command from the bus and acts on the main window. Notify picks a handler by the
 * command's code and runs it through RunCommand or RunCommandArgs. The handlers read and change
 * the window's actions (found by object name), its ribbon, its pages, its grids and its search
 * boxes, so SetMainForm must be given the window before any command arrives. The listener keeps
 * two pieces of state: the style that marks a closed document and whether the lost-connection
 * message was already shown. A replaceable starter launches the new instance when the server name
 * changes.
 */
#include "MainGUIListener.h"

#include "core/Mediator.h"
#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/GoodsCheck.h"
#include "windows/Main.h"
#include "windows/Pref.h"
#include "windows/WindowTexts.h"

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QStackedWidget>

namespace {

TProgramStarter &programStarter()
{
    // A function-local static, empty until SetProgramStarter fills it; an empty starter means the
    // real detached start.
    static TProgramStarter starter;
    return starter;
}

} // namespace

TProgramStarter SetProgramStarter(TProgramStarter starter)
{
    // The old starter is moved out before the new one is stored, so the caller gets it back and
    // can put it in place again later.
    TProgramStarter previous = std::move(programStarter());
    programStarter() = std::move(starter);
    return previous;
}

void StartProgram(const QString &Program)
{
    if (programStarter())
        programStarter()(Program);
    else
        QProcess::startDetached(Program, {}); // its result is not looked at: the old instance ends anyway
}

void ActivatePageByTag(int Tag, QStackedWidget *PageControl)
{
    // A linear scan in page order where the first match wins.
    for (int i = 0; i < PageControl->count(); ++i) {
        if (PageControl->widget(i)->property("Tag").toInt() == Tag) {
            PageControl->setCurrentIndex(i);
            return;
        }
    }
}

TGUIListener::TGUIListener() : FClosedStyle(std::make_unique<TcxStyle>())
{
    // The same brush the sales grid uses for a done document, so a closed document's rows look
    // like its sales row.
    FClosedStyle->Color = QColor(0xE6, 0xF4, 0xFB); // $FBF4E6
}

TGUIListener::~TGUIListener()
{
    FClosedStyle.reset();
    // Only when a mediator still exists; after that the bus no longer calls this listener.
    if (const auto mediator = GetMediator())
        mediator->Detach(this);
}

void TGUIListener::SetMainForm(QObject *Form)
{
    // Nullptr passes and clears the window. Any other type throws before FMainForm is touched, so
    // the previous window stays set.
    if (Form && !qobject_cast<TfrmMain *>(Form))
        throw EInvalidCast(SInvalidCast);
    FMainForm = static_cast<TfrmMain *>(Form);
}

void TGUIListener::Notify(const ICommandPtr &Command)
{
    // Adapts an argument-less member handler to RunCommand; runArgs does the same for handlers
    // that take the command's argument array.
    const auto run = [&](void (TGUIListener::*handler)()) { RunCommand(Command, [this, handler] { (this->*handler)(); }); };
    const auto runArgs = [&](void (TGUIListener::*handler)(const TVarDynArray &)) {
        // These codes always come from SendCommandArgs, so the command carries an argument array.
        const auto withArgs = std::dynamic_pointer_cast<ICommandVarArr>(Command);
        // A command without an argument array gives an empty array, so the handler's Args.value(i)
        // reads an invalid QVariant.
        const TVarDynArray args = withArgs ? withArgs->GetArgs() : TVarDynArray();
        RunCommandArgs(Command, args, [this, handler](const TVarDynArray &a) { (this->*handler)(a); });
    };
    // Only the low seven bits choose the handler, so a code with its high bit set runs the same
    // handler as its base code.
    switch (Command->GetCode() & 0x7F) {
    case cmdSaleSelected: run(&TGUIListener::SaleSelected); break;
    case cmdNewRow: run(&TGUIListener::FocusNewRow); break;
    case cmdDelRow: run(&TGUIListener::FocusDetails); break;
    // Both payment codes only recalculate the sales footer; the summary's after-summary hook then
    // writes the cash sum.
    case cmdPayVozvrat: run(&TGUIListener::RecalcSummary); break;
    case cmdVozvratSelected: run(&TGUIListener::VozvratSelected); break;
    case cmdBrakSelected: run(&TGUIListener::BrakSelected); break;
    case cmdPaySale: run(&TGUIListener::RecalcSummary); break;
    case cmdDocClosed: run(&TGUIListener::DocClosed); break;
    case cmdDocOpen: run(&TGUIListener::DocOpen); break;
    case cmdTovrCheck: run(&TGUIListener::PrintGoodsCheck); break;
    case cmdPref: run(&TGUIListener::ShowPref); break;
    case cmdNoConnection: run(&TGUIListener::HandleNoConnection); break;
    case cmdTabChanged: run(&TGUIListener::SyncPage); break;
    case cmdFind: run(&TGUIListener::EnableClearFind); break;
    case cmdClearFind: run(&TGUIListener::ClearFind); break;
    case cmdMoveFoundToSale: runArgs(&TGUIListener::AddFoundToSale); break;
    case cmdFoundGoods: run(&TGUIListener::EnableMoveFoundToSale); break;
    case cmdConnectionPref: run(&TGUIListener::ShowConnectionPref); break;
    case cmdEnterAmount: run(&TGUIListener::FocusAmount); break;
    case cmdLiveFind: runArgs(&TGUIListener::ApplyLiveFind); break;
    case cmdFindDelay: runArgs(&TGUIListener::ApplyFindDelay); break;
    case cmdConnectionLost: run(&TGUIListener::ConnectionLost); break;
    default: break; // the data side's codes
    }
}

void TGUIListener::repaintRibbon() { FMainForm->rbnMain->update(); }

void TGUIListener::SetActionEnabled(const QString &Name, bool Enabled)
{
    // The first action with that object name changes; an unknown name changes nothing.
    for (QAction *action : FMainForm->actlstMain) {
        if (action->objectName() == Name) {
            action->setEnabled(Enabled);
            return;
        }
    }
}

void TGUIListener::DisableAll()
{
    // actPref and actAbout are not in the list, so preferences and About stay usable after a
    // failed start or a lost connection.
    for (const char *name : {"actNewSale", "actDeleteSale", "actNewVozvrat", "actNewBrak", "actNewRow", "actDelRow",
                             "actPay", "actTovrCheck", "actClearFind", "actFind", "actMoveFoundToSale"})
        SetActionEnabled(QLatin1String(name), false);
    repaintRibbon();
}

void TGUIListener::SetPayCaption(std::uint8_t Code)
{
    for (QAction *action : FMainForm->actlstMain) {
        if (action->objectName() != QLatin1String("actPay"))
            continue;
        // Any other code leaves the caption as it was; the loop stops at the first actPay either
        // way.
        switch (Code) {
        case cmdSaleSelected: action->setText(rsPaySale); break;
        case cmdVozvratSelected: action->setText(rsPayVozvrat); break;
        case cmdBrakSelected: action->setText(rsPayBrak); break;
        default: break;
        }
        break;
    }
    repaintRibbon();
}

// --- the document lock --------------------------------------------------------------------------

void TGUIListener::DocClosed()
{
    SetDocActions(true);
    SetDetailsEditing(true);
    SetClosedStyle(true);
}

void TGUIListener::DocOpen()
{
    SetDocActions(false);
    SetDetailsEditing(false);
    SetClosedStyle(false);
}

void TGUIListener::SetDocActions(bool Closed)
{
    // With Closed set, deleting the document, adding or deleting rows and paying are disabled;
    // opening a document enables all four again.
    for (const char *name : {"actDeleteSale", "actNewRow", "actDelRow", "actPay"})
        SetActionEnabled(QLatin1String(name), !Closed);
    repaintRibbon();
}

void TGUIListener::SetDetailsEditing(bool Closed)
{
    TcxGridDBTableView *view = FMainForm->grvwDetails;
    // Appending doubles as the lock flag: AddFoundToSale reads it to tell whether the focused
    // document is closed.
    view->OptionsData.Appending = !Closed;
    view->OptionsData.Deleting = !Closed;
    view->OptionsData.Editing = !Closed;
}

void TGUIListener::SetClosedStyle(bool Closed)
{
    TcxGridDBTableView *view = FMainForm->grvwDetails;
    // Nullptr gives the view back its default styles.
    view->SetContentStyle(Closed ? FClosedStyle.get() : nullptr);
    view->SetBackgroundStyle(Closed ? FClosedStyle.get() : nullptr);
}

// --- focus ----------------------------------------------------------------------------------------

void TGUIListener::FocusNewRow()
{
    FMainForm->grdDetails->setFocus();
    TcxGridDBTableView *view = FMainForm->grvwDetails;
    // Column 1 is the second column. With fewer than two columns, only the grid gets the focus.
    if (view->ColumnCount() > 1)
        view->SetFocusedColumn(view->Columns(1));
}

void TGUIListener::FocusDetails() { FMainForm->grdDetails->setFocus(); }

void TGUIListener::FocusAmount()
{
    TcxGridDBTableView *view = FMainForm->grvwDetails;
    // Looked up by field name; without an amount column the focus does not move.
    if (TcxGridDBColumn *amount = view->GetColumnByFieldName(QStringLiteral("amount")))
        view->SetFocusedColumn(amount);
}

void TGUIListener::RecalcSummary() { FMainForm->grvwSales->Summary().Calculate(); }

// --- search ---------------------------------------------------------------------------------------

void TGUIListener::ClearFind()
{
    // Only the boxes are emptied; the search is not run again and the found list stays as it is.
    FMainForm->bredtID->SetEditValue(QVariant());
    FMainForm->bredtMark->SetEditValue(QVariant());
    FMainForm->bredtPrice->SetEditValue(QVariant());
    SetActionEnabled(QStringLiteral("actClearFind"), false);
    SetActionEnabled(QStringLiteral("actMoveFoundToSale"), false);
}

void TGUIListener::AddFoundToSale(const TVarDynArray &Args)
{
    // Switches to the first ribbon tab before anything else, so the seller sees the sale rows even
    // when the row is refused.
    FMainForm->rbnMain->SetActiveTabIndex(0);
    TcxGridDBTableView *view = FMainForm->grvwDetails;
    if (!view->OptionsData.Appending) {
        ShowMessageBox(QMessageBox::Warning, rsErrorCaption, rsRowToClosedDoc);
        return;
    }
    // Args are built by actMoveFoundToSaleExecute as (idgoods, price); a null id adds nothing.
    if (IsNullValue(Args.value(0)))
        return;
    // The gate may turn the new row into a lost-connection report: then no row was appended, and
    // the values must not go into a row that was there before.
    if (SendCommandCode(cmdNewRow) != cmdNewRow)
        return;
    TClientDataSet *details = view->DataSet();
    // Values go in only while the details are inserting, the state the new row leaves them in.
    if (!details || details->State() != dsInsert)
        return;
    // The goods id from the search goes into the row's idmark column.
    if (TcxGridDBColumn *idmark = view->GetColumnByFieldName(QStringLiteral("idmark")))
        idmark->SetEditValue(Args.value(0));
    if (TcxGridDBColumn *price = view->GetColumnByFieldName(QStringLiteral("price")))
        price->SetEditValue(Args.value(1));
    if (TcxGridDBColumn *amount = view->GetColumnByFieldName(QStringLiteral("amount")))
        view->SetFocusedColumn(amount);
}

void TGUIListener::ApplyLiveFind(const TVarDynArray &Args)
{
    FMainForm->SetLiveFind(StrToBool(Args.value(0).toString()));
}

void TGUIListener::ApplyFindDelay(const TVarDynArray &Args)
{
    // SetFindDelay ignores values outside 300 to 2000, so a setting of 250 keeps the previous
    // delay.
    FMainForm->SetFindDelay(StrToInt(Args.value(0).toString()));
}

// --- pages, preferences, connection --------------------------------------------------------------

void TGUIListener::SyncPage()
{
    // Without an active tab, the page stays as it is.
    if (TRibbonTab *tab = FMainForm->rbnMain->ActiveTab())
        ActivatePageByTag(tab->Tag(), FMainForm->pgcntrlMain);
}

void TGUIListener::ShowPreferences(int Page, bool ConnWarning)
{
    // The name is read before the dialog opens, so a change made inside it can be detected.
    const QString old = GetServerName();
    const std::unique_ptr<TfrmPref> pref = CreateForm<TfrmPref>();
    pref->SetActionList(&FMainForm->actlstMain);
    pref->SetActivePage(Page);
    pref->SetConnWarning(ConnWarning);
    // Cancelling, or closing with the same server name, ends here without any restart.
    if (pref->exec() != mrOk)
        return;
    if (GetServerName() == old)
        return;
    ShowMessageBox(QMessageBox::Warning, rsApplySettings, rsRestartNeeded);
    // The rows typed and not saved go to the server first, as at a close. Kept by the seller when
    // they cannot, they keep this instance running; the new name is used at its next start.
    if (!FMainForm->SaveRowsBeforeEnd())
        return;
    // The new instance starts before this one terminates.
    StartProgram(QCoreApplication::applicationFilePath());
    TApplication::Terminate();
}

void TGUIListener::HandleNoConnection()
{
    const QString name = GetServerName();
    DisableAll();
    // An empty or localhost name opens the connection page with its warning (page 1 through
    // cmdConnectionPref); any other name gets the failure text instead.
    if (name.isEmpty() || name == QLatin1String("localhost"))
        SendCommand(cmdConnectionPref);
    else
        ShowMessageBox(QMessageBox::Warning, rsConnectError, ConnectFailedText(TerminalDataFailure()));
}

void TGUIListener::ConnectionLost()
{
    // The flag is only set here and never cleared, so this listener shows the message once,
    // however often the code arrives.
    if (FConnLostShown)
        return;
    ShowMessageBox(QMessageBox::Critical, rsNoConnection, rsConnectionLost);
    FMainForm->setWindowTitle(rsNoConnection);
    DisableAll();
    FConnLostShown = true;
}

void TGUIListener::PrintGoodsCheck()
{
    const std::shared_ptr<ITerminalData> data = GetTerminalData();
    // Without a data object, a null source is passed to the report.
    PrintGoodsCheckReport(*FMainForm->frxrprtTvrCheck, data ? data->GetDetailsSource() : nullptr,
                          FMainForm->brcmbxTrader->EditValue());
}

std::shared_ptr<IGUIListener> NewGUIListener() { return std::make_shared<TGUIListener>(); }
