#pragma once
// The data contract between the windows and the data object. The windows read the data sources and
// the lists; every document operation reaches the data object as a command.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>

class TDataSource;

// Kinds of document, the sales' idkind: the three the workstation makes. Values from 1 to 7 are
// valid kinds; the others are an error.
enum TDocKind : std::uint8_t { dkSale = 2, dkVozvrat = 6, dkBrak = 7 };

// Where a document stands on the server: open for rows and payment, paid (at this till or another
// of the same seller), no longer there (deleted at another till), or open with other rows than
// this till shows (changed at another till).
enum class TDocState : std::uint8_t { Open, Paid, Gone, Changed };

// Rows of [id as decimal text, display name].
using TTwoDimStrArray = QList<QStringList>;

class ITerminalData
{
public:
    virtual ~ITerminalData() = default;
    virtual TDataSource *GetSalesSource() = 0;                   // 1
    virtual TDataSource *GetDetailsSource() = 0;                 // 2
    virtual TDataSource *GetFindSource() = 0;                    // 3
    virtual void GetPokupList(TTwoDimStrArray &List) = 0;        // 4
    virtual void GetTraderList(TTwoDimStrArray &List) = 0;       // 5
    virtual double GetSaleSum() = 0;                             // 6
    virtual double GetCashSum() = 0;                             // 7
    virtual double GetGoodsPrice(const QVariant &IdGoods) = 0;   // 8
    virtual std::int32_t GetPersonId() = 0;                      // 9
    virtual QString GetPersonName() = 0;                         // 10
    virtual void GetPersonList(TTwoDimStrArray &List) = 0;       // 11
    virtual std::int32_t GetFoundGoodsId() = 0;                  // 12
    virtual bool CheckDetails() = 0;                             // 13
    virtual bool IsConnected() = 0;                              // 14
    virtual void NewSale() = 0;                                  // 15
    virtual void DeleteSale() = 0;                               // 16
    virtual void NewRow() = 0;                                   // 17
    virtual void DelRow() = 0;                                   // 18
    virtual void SaveDetails() = 0;                              // 19
    virtual void SetPokup(std::int32_t IdPokup) = 0;             // 20
    virtual void NewVozvrat() = 0;                               // 21
    virtual void NewBrak() = 0;                                  // 22
    virtual void Pay() = 0;                                      // 23
    virtual void WriteNaklad() = 0;                              // 24
    virtual void ClearFind() = 0;                                // 25
    virtual void Reserved() = 0;                                 // 26: does nothing
    virtual void Find(const QVariant &Code, const QVariant &Name, const QVariant &Price) = 0; // 27
    virtual void SetFindOrder(const QString &FieldName) = 0;     // 28
    // Asks the server whether the current document is still open. When it is not (another till
    // paid or deleted it), the rows typed into it here and not saved yet are taken back, and the
    // documents are read again.
    virtual TDocState CheckDocOpen() = 0;                        // 29
    // Reads the current document's rows from the server and compares them with the rows shown. Open
    // when they are the same: the payment that follows takes exactly these rows, and refuses when
    // another till changes them before it. Changed when they differ: the rows are read again. Paid
    // and Gone as CheckDocOpen answers them.
    virtual TDocState CheckDocRows() = 0;                        // 30
};

// The slot of the process's data object. The data module fills it at start-up and empties it at
// shut-down; the connection gate reads it. Empty when the program runs without a data object.
std::shared_ptr<ITerminalData> CurrentTerminalData();
void SetCurrentTerminalData(std::shared_ptr<ITerminalData> data);
// Why the last attempt to make the data object failed, in the server's own words; empty when it
// succeeded or when the server said nothing (no server there, a lost connection).
QString TerminalDataFailure();
void SetTerminalDataFailure(QString cause);
