#include "DataListener.h"

#include "core/ResStrings.h"
#include "core/Mediator.h"
#include "data/Change.h"
#include "data/MidasData.h"
#include "data/Pay.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"

TDataListener::~TDataListener()
{
    if (const auto mediator = GetMediator())
        mediator->Detach(this);
}

void TDataListener::Notify(const ICommandPtr &Command)
{
    const auto run = [&](void (TDataListener::*handler)()) { RunCommand(Command, [this, handler] { (this->*handler)(); }); };
    const auto runArgs = [&](void (TDataListener::*handler)(const TVarDynArray &)) {
        // These codes always come from SendCommandArgs, so the command carries an argument array.
        const TVarDynArray args = std::dynamic_pointer_cast<ICommandVarArr>(Command)->GetArgs();
        RunCommandArgs(Command, args, [this, handler](const TVarDynArray &a) { (this->*handler)(a); });
    };
    switch (Command->GetCode() & 127) {
    case cmdNewSale: run(&TDataListener::NewSale); break;
    case cmdDeleteSale: run(&TDataListener::DeleteSale); break;
    case cmdCloseQuery: run(&TDataListener::SaveDetails); break;
    case cmdNewRow: run(&TDataListener::NewRow); break;
    case cmdDelRow: run(&TDataListener::DelRow); break;
    case cmdNewVozvrat: run(&TDataListener::NewVozvrat); break;
    case cmdPayVozvrat: run(&TDataListener::PayVozvrat); break;
    case cmdNewBrak: run(&TDataListener::NewBrak); break;
    case cmdPayBrak: run(&TDataListener::PayBrak); break;
    case cmdPaySale: run(&TDataListener::PaySale); break;
    case cmdFind: runArgs(&TDataListener::FindGoods); break;
    case cmdClearFind: run(&TDataListener::ClearFind); break;
    case cmdFindOrder: runArgs(&TDataListener::SetFindOrder); break;
    default: break; // the window side's codes
    }
}

// A document that another till of the seller has paid or deleted is settled no more: the seller
// is told, and the list shows it as it now is.
bool TDataListener::DocStillOpen() { return Settled(FData->CheckDocOpen()); }

// The rows the seller is about to settle are the rows the server holds: another till of his may
// have changed them since this till read them.
bool TDataListener::RowsAsShown() { return Settled(FData->CheckDocRows()); }

bool TDataListener::Settled(TDocState State)
{
    if (State == TDocState::Open)
        return true;
    ShowMessageBox(QMessageBox::Warning, rsWarningCaption, DocStateMessage(State));
    return false;
}

// The stock move and the paid mark, as one step on the server. When the document turned out paid,
// deleted or changed at another till meanwhile, nothing was paid: the seller reads why, and pays
// the document again as it now is where it is still open.
void TDataListener::PayAsOneStep()
{
    FData->WriteNaklad();
    try {
        FData->Pay();
    } catch (const EDocNotOpen &e) {
        ShowMessageBox(QMessageBox::Warning, rsWarningCaption, e.Message());
    }
}

void TDataListener::ShowPay(TPayMode Mode)
{
    if (!DocStillOpen())
        return;
    if (!FData->CheckDetails()) {
        ShowMessageBox(QMessageBox::Warning, rsWarningCaption, rsEnterAmount);
        return;
    }
    FData->SaveDetails();
    if (!RowsAsShown())
        return;
    TTwoDimStrArray buyers;
    FData->GetPokupList(buyers);
    QStringList names;
    for (const QStringList &row : buyers)
        names << row.value(1);
    const Currency sum = Currency::KopecksFromDouble(FData->GetSaleSum()); // as the check prints it

    if (FPayForm)
        FPayForm->Fill(names, sum, Mode);
    else
        FPayForm = CreateForm<TfrmPay>(names, sum, Mode);
    TfrmPay *const pay = FPayForm.get();
    if (pay->exec() != QDialog::Accepted)
        return;
    const int index = pay->GetBuyerIndex();
    const Currency change = pay->FChange;
    int buyer = 0;
    if (IsBuyerChosen(index)) {
        buyer = StrToInt(buyers.at(index).value(0));
    } else if (change > Currency()) {
        ShowChange(change);
    }
    FData->SetPokup(buyer);
    PayAsOneStep();
}

void TDataListener::PayBrak()
{
    if (!DocStillOpen())
        return;
    FData->SaveDetails();
    if (!RowsAsShown())
        return;
    PayAsOneStep();
}

void TDataListener::FindGoods(const TVarDynArray &Args)
{
    FData->Find(Args.value(0), Args.value(1), Args.value(2));
}

void TDataListener::SetFindOrder(const TVarDynArray &Args) { FData->SetFindOrder(Args.value(0).toString()); }

std::shared_ptr<IDataListener> NewDataListener() { return std::make_shared<TDataListener>(); }

void ShowChange(Currency Change)
{
    const std::unique_ptr<TfrmChange> dialog = CreateForm<TfrmChange>(Change);
    dialog->exec();
}

bool IsBuyerChosen(int Index) { return Index >= 0; }
