#pragma once
// The data object: the one object of the workstation that talks to the application server. It holds
// the socket connection, the client data sets with their data sources, the goods and sales timers
// and the shop-invoice cache, and implements the data contract.

#include "core/DataInterface.h"
#include "data/DayCash.h"
#include "data/IdnaklStore.h"
#include "platform/Currency.h"
#include "platform/Exception.h"
#include "platform/dataset/RemoteServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>

class QTimer;
class TClientDataSet;
class TDataSource;
class TField;
class TSocketConnection;

RZ_DECLARE_EXCEPTION(EMidasDataException, Exception);
RZ_DECLARE_EXCEPTION(EApplyUpdates, EMidasDataException);
RZ_DECLARE_EXCEPTION(EWriteNakladErr, EMidasDataException);
RZ_DECLARE_EXCEPTION(EReOpenException, EMidasDataException);
RZ_DECLARE_EXCEPTION(EIdkindInvalid, EMidasDataException);
RZ_DECLARE_EXCEPTION(EDeleteOldSales, EMidasDataException);
// The payment found its document paid, deleted or changed at another till: nothing was paid, and
// the lists show the document as it now is. The message says which.
RZ_DECLARE_EXCEPTION(EDocNotOpen, EMidasDataException);

// What the seller reads when a document is not open as his till shows it; empty for an open one.
QString DocStateMessage(TDocState State);

class TMidasData : public QObject, public ITerminalData
{
    Q_OBJECT
public:
    TMidasData();
    ~TMidasData() override;

    // Connects, purges earlier days' sales, makes sure a seller exists, lets the seller choose his
    // name and opens the lists and today's documents. The first failure ends it.
    void ConnectAndOpen();

    // --- the data contract
    TDataSource *GetSalesSource() override;
    TDataSource *GetDetailsSource() override;
    TDataSource *GetFindSource() override;
    void GetPokupList(TTwoDimStrArray &List) override;
    void GetTraderList(TTwoDimStrArray &List) override;
    double GetSaleSum() override;
    double GetCashSum() override;
    double GetGoodsPrice(const QVariant &IdGoods) override;
    std::int32_t GetPersonId() override { return FPersonId; }
    QString GetPersonName() override { return FPersonName; }
    void GetPersonList(TTwoDimStrArray &List) override;
    std::int32_t GetFoundGoodsId() override;
    bool CheckDetails() override;
    bool IsConnected() override;
    void NewSale() override { AddSale(dkSale); }
    void DeleteSale() override;
    void NewRow() override;
    void DelRow() override;
    void SaveDetails() override;
    void SetPokup(std::int32_t Value) override { FPokup = Value; }
    void NewVozvrat() override { AddSale(dkVozvrat); }
    void NewBrak() override { AddSale(dkBrak); }
    void Pay() override;
    void WriteNaklad() override;
    void ClearFind() override;
    void Reserved() override {}
    void Find(const QVariant &Id, const QVariant &Mark, const QVariant &Price) override;
    void SetFindOrder(const QString &FieldName) override;
    TDocState CheckDocOpen() override;
    TDocState CheckDocRows() override;

    // --- shared by the document operations, the invoice and the search
    std::int32_t GetIdsl() const;
    std::int32_t GetIdkind() const;
    void ApplyAndRefresh(TClientDataSet &DataSet);
    void Reopen(TClientDataSet &DataSet);
    void PostDetails();

    // For tests and measurements: the timers and the sets by their names.
    QTimer *GoodsTimer() const { return FGoodsTimer; }
    QTimer *SalesTimer() const { return FSalesTimer; }
    TClientDataSet *DataSetByName(const QString &name) const;
    std::int32_t NextOperId() const { return FNextOperId; }
    std::int32_t Pokup() const { return FPokup; }
    bool HoldsConnection() const { return FConnection != nullptr; }
    // The next cash total reads every document of the day from the server again.
    void ForgetCashSum() { FDayCash.Forget(); }

private:
    void DeleteOldSales();
    void EnsurePerson();
    void SelectPerson();
    void GoodsTimerTick();
    void SalesTimerTick();
    void FillList(TClientDataSet &DataSet, const QString &IdField, const QString &NameField, TTwoDimStrArray &List);
    void AddSale(TDocKind Kind);
    TBatchStatement DeleteByIdsl(const QString &TableName);
    QHash<std::int32_t, Currency> SelectSum(std::int32_t First, std::int32_t Last);
    bool LocateZeroAmount();
    TDocState ServerDocState(std::int32_t Idsl);
    TDocState ServerDocRows(std::int32_t Idsl, qint64 &Revision);
    void ShowDocAsItIs(std::int32_t Idsl, TDocState State);
    bool DropRowsOfClosedDocs();
    QStringList DropRowsOfGoodsOffSale();
    std::int32_t GetIdnakl();
    QDateTime GetServerTime();
    QDate ServerDate();
    void UpdateJournal(std::int32_t Idnakl);
    void ResetFindParams();
    void linkToServer(TClientDataSet &DataSet, const QString &Name, const QString &Provider);
    void openWithControlsDisabled(TClientDataSet &DataSet, bool moveToLast);

    // persistent fields and data-set events
    void CreateSalesFields();
    void CreateDetailsFields();
    void CreateFindFields();
    void SalesCalcFields(TClientDataSet *DataSet);
    void SalesAfterScroll(TClientDataSet *DataSet);
    void SalesBeforeScroll(TClientDataSet *DataSet);
    void DetailsCalcFields(TClientDataSet *DataSet);
    void DetailsNewRecord(TClientDataSet *DataSet);
    void DetailsBeforePost(TClientDataSet *DataSet);
    void DetailsValidate(TField *Sender, QVariant &Value);

    std::int32_t FPokup = 0;
    std::int32_t FPersonId = 0;
    std::int32_t FNextOperId = -1;
    QString FPersonName;
    QTimer *FGoodsTimer = nullptr;
    QTimer *FSalesTimer = nullptr;
    // How long the seller pauses before a timer's report may show him a box, and whether a goods
    // tick waits for that pause.
    static constexpr int kTypingPause = 500;
    bool FGoodsTickDue = false;
    std::unique_ptr<TClientDataSet> cdstTrader, cdstSelect, cdstPersn, cdstPokup, cdstExec, cdstGoods, cdstEdizm,
        cdstSales, cdstDetails, cdstFind;
    std::unique_ptr<TDataSource> dsSales, dsDetails, dsFind;
    // Dropped after a failed connection check; the data sets keep using the connection.
    std::shared_ptr<TSocketConnection> FConnection;
    std::unique_ptr<TIdnaklStore> FIdnaklStore;
    // The document whose rows the seller confirmed (CheckDocRows), with the revision the server gave
    // with those rows: its payment takes them and no others.
    struct TConfirmedRows
    {
        std::int32_t Idsl;
        qint64 Revision;
    };
    std::optional<TConfirmedRows> FConfirmedRows;
    // The stock move of a document written into the invoice, which its payment runs with the paid
    // mark as one step.
    struct TStockMove
    {
        std::int32_t Idsl;
        TBatchStatement Statement;
    };
    std::optional<TStockMove> FStockMove;
    // How far the server's clock is ahead of this till's, and since when that is known.
    qint64 FServerClockAhead = 0;
    QElapsedTimer FServerClockRead;
    DayCash FDayCash;
};

// Creates and opens the data object; none when that fails (nothing is shown).
std::shared_ptr<ITerminalData> NewTerminalData();
// The process's data object, or none.
std::shared_ptr<ITerminalData> GetTerminalData();
// Start-up and shut-down of the module: the process's data object.
void MidasDataStartup();
void MidasDataShutdown();

// A price as SQL text: a number with a point as its decimal separator; "-1000000" for a non-number.
QString PriceToSql(const QVariant &Price);
