#pragma once
// The column factories of the main window's three grids: each makes the columns of its grid in
// code, once, at the window's deferred start. The sale-row factory also carries the behaviour of
// the goods lookups (a chosen goods item fills the row's goods id and price and moves on to the
// quantity) and keeps the price column out of the focus path for 100 ms after a quantity change.

#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class QWidget;
class ITerminalData;
class TcxGridDBColumn;
class TcxGridDBTableView;
struct TcxLookupListColumn;

class ISalesColmnFactory
{
public:
    virtual ~ISalesColmnFactory() = default;
    virtual void CreateColumns(TcxGridDBTableView *View) = 0;
};

class IFindColmnFactory
{
public:
    virtual ~IFindColmnFactory() = default;
    virtual void CreateColumns(TcxGridDBTableView *View) = 0;
};

class IDetailColmnFactory
{
public:
    virtual ~IDetailColmnFactory() = default;
    virtual void CreateColumns(TcxGridDBTableView *View, const std::shared_ptr<ITerminalData> &Data) = 0;
};

class TSalesColmnFactory : public ISalesColmnFactory
{
public:
    void CreateColumns(TcxGridDBTableView *View) override;
};

class TFindColmnFactory : public IFindColmnFactory
{
public:
    void CreateColumns(TcxGridDBTableView *View) override;
};

class TDetailColmnFactory : public QObject, public IDetailColmnFactory
{
    Q_OBJECT
public:
    TDetailColmnFactory();
    ~TDetailColmnFactory() override;

    void CreateColumns(TcxGridDBTableView *View, const std::shared_ptr<ITerminalData> &Data) override;

    // The goods lookups' edit value changed: the goods id and its price go into the row and the
    // focus to the quantity. Raises EInvalidCast for an editor that is not a lookup combo.
    void GoodsChosen(QWidget *Sender);
    // The quantity's edit value changed: the price column takes no focus for the timer's 100 ms.
    void AmountChanged(QWidget *Sender);
    void TimerTick();

private:
    TcxGridDBColumn *columnOf(const QString &fieldName) const;

    std::shared_ptr<ITerminalData> FData;
    TcxGridDBTableView *FView = nullptr;
    QTimer *FTimer = nullptr;
};

std::shared_ptr<ISalesColmnFactory> NewSalesColmnFactory();
std::shared_ptr<IFindColmnFactory> NewFindColmnFactory();
std::shared_ptr<IDetailColmnFactory> NewDetailColmnFactory();

// Appends a column with the settings every column of the three grids shares: bound to the field,
// captioned, header centred both ways, 52 pixels at least, no filtering, sorting or incremental
// search.
TcxGridDBColumn *AddColumn(TcxGridDBTableView *View, const QString &FieldName, const QString &Caption);
// Appends a column to a lookup editor's drop-down list.
TcxLookupListColumn &AddListColumn(TcxGridDBColumn *Column, const QString &FieldName, int MinWidth);
