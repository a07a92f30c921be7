#pragma once
// The data-side listener: turns the document and search commands into calls of the data object, and
// runs the payment flow of a sale or a return and the settlement of a write-off.

#include "core/DataInterface.h"
#include "core/Listener.h"
#include "data/Pay.h"
#include "platform/Currency.h"

#include <memory>

class IDataListener : public virtual IListener
{
public:
    virtual void SetData(const std::shared_ptr<ITerminalData> &Data) = 0;
};

class TDataListener : public TCustomListener, public IDataListener
{
public:
    TDataListener() = default;
    ~TDataListener() override;
    TDataListener(const TDataListener &) = delete;
    TDataListener &operator=(const TDataListener &) = delete;

    void Notify(const ICommandPtr &Command) override;
    void SetData(const std::shared_ptr<ITerminalData> &Data) override { FData = Data; }

    // Payment flow: Mode 0 a sale, 1 a return.
    void ShowPay(TPayMode Mode);
    bool DocStillOpen();

private:
    bool RowsAsShown();
    bool Settled(TDocState State);
    void PayAsOneStep();
    // The payment dialog, made for the first payment and filled anew for each one after it.
    std::unique_ptr<TfrmPay> FPayForm;
    void NewSale() { FData->NewSale(); }
    void DeleteSale() { FData->DeleteSale(); }
    void SaveDetails() { FData->SaveDetails(); }
    void NewRow() { FData->NewRow(); }
    void DelRow() { FData->DelRow(); }
    void NewVozvrat() { FData->NewVozvrat(); }
    void PayVozvrat() { ShowPay(pmVozvrat); }
    void NewBrak() { FData->NewBrak(); }
    void PayBrak();
    void PaySale() { ShowPay(pmSale); }
    void FindGoods(const TVarDynArray &Args);
    void ClearFind() { FData->ClearFind(); }
    void SetFindOrder(const TVarDynArray &Args);

    std::shared_ptr<ITerminalData> FData;
};

std::shared_ptr<IDataListener> NewDataListener();

// Shows the change dialog modally.
void ShowChange(Currency Change);
bool IsBuyerChosen(int Index);
