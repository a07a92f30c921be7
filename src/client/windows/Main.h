#pragma once
// The seller's one working window: a ribbon with four tabs over the pages of today's documents
// with the rows of the focused one, and of the goods search. Every ribbon button runs an action and
// every action becomes a command on the command bus; the window never calls the data object's
// document operations. Its creation only prepares it; the real start (listeners, columns, data
// binding, the seller and counterparty boxes, shortcuts) runs 100 ms later, inside the message loop.
//
// Main.cpp: layout, actions, creation, deferred start, closing. MainGrids.cpp: the grids' options,
// colours and keys, the sales footer, the focus-change commands and the live search.

#include "core/DataInterface.h"
#include "platform/ActionList.h"
#include "platform/widgets/grid/GridStyle.h"

#include <QMainWindow>
#include <QVariant>

#include <memory>

class QAction;
class QSplitter;
class QStackedWidget;
class QTimer;
class IDataListener;
class IDetailColmnFactory;
class IGUIListener;
class TBarEditItem;
class TBarManager;
class TImageList;
class TRibbon;
class TRibbonTab;
class TcxDataSummary;
class TcxGrid;
class TcxGridDBColumn;
class TcxGridDBTableView;
class TfrxReport;
class TPropStorage;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Called by the window-side listener when the preferences change.
    void SetLiveFind(bool Value);
    void SetFindDelay(int Value);
    // Before the program ends, the closing window's or otherwise: the goods rows typed and not saved
    // yet go to the server. False when the program must go on: a cell holds a value its row cannot
    // take, or the rows could not be saved and the seller keeps them. When the seller does not
    // decide (the system ends the program), such a cell's value is thrown away and the rest saved.
    bool SaveRowsBeforeEnd(bool SellerDecides = true);

    // --- what the window-side listener works on
    TActionList actlstMain;
    QAction *actNewSale, *actDeleteSale, *actNewRow, *actDelRow, *actPay, *actNewVozvrat, *actNewBrak,
        *actTovrCheck, *actPref, *actFind, *actClearFind, *actMoveFoundToSale, *actAbout;
    TImageList *cxmglstLarge;
    TBarManager *brmngrMain;
    TRibbon *rbnMain;
    TBarEditItem *brcmbxPerson, *brcmbxTrader, *bredtID, *bredtMark, *bredtPrice;
    QStackedWidget *pgcntrlMain;
    QWidget *tbshtSales, *tbshtFind, *tbshtEmpty;
    QSplitter *spltVertical;
    TcxGrid *grdSales, *grdDetails, *grdFind;
    TcxGridDBTableView *grvwSales, *grvwDetails, *grvwFind;
    std::unique_ptr<TfrxReport> frxrprtTvrCheck;
    std::unique_ptr<TPropStorage> prpstrMain; // the window's placement between runs

    // For tests and measurements.
    QTimer *StartTimer() const { return FStartTimer; }
    QTimer *FindTimer() const { return FFindTimer; }
    bool LiveFind() const { return FLiveFind; }
    int FindDelay() const { return FFindDelay; }
    bool Started() const { return FStarted; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // --- Main.cpp
    void CreateActions();
    void CreateRibbon();
    void CreatePages();
    void CreatePropStorage();
    void FormCreate();
    void CreateStartTimer();
    void DeferredStart();
    void AttachGUIListener();
    void ApplyRibbonFont();
    void CreateSalesColumns();
    void CreateDetailsColumns();
    void CreateFindColumns();
    void BindData();
    void AttachDataListener();
    void FillCombo(TBarEditItem *Item, const TTwoDimStrArray &List, const QVariant &Value, bool CanSelect);
    void FillSellerCombo();
    void FillTraderCombo();
    void ApplyHotKeys();
    void FormCloseQuery(bool &CanClose);
    bool HasUnsavedRows() const;
    void rbnMainTabChanged();
    void actPayExecute();
    void actAboutExecute();

    // --- MainGrids.cpp
    void SetupZeroStyle();
    void SetupSalesView();
    void SetupDetailsView();
    void SetupFindView();
    // The row's done value, the brush the cell is drawn with, whether it is the focused cell.
    static void SalesCustomDrawCell(const QVariant &Done, QColor &Brush, bool Focused);
    void SalesAfterSummary(TcxDataSummary &Summary);
    void grvwSalesFocusedRecordChanged(int FocusedRow);
    void DetailsEditKeyPress(TcxGridDBColumn *Item, QWidget *Edit, QChar &Key);
    void DetailsEditKeyDown(TcxGridDBColumn *Item, int &Key);
    // The zero style for a row whose values the rules mark, none otherwise.
    TcxStyle *DetailsGetContentStyle(const QVariant &Price, const QVariant &Amount);
    TcxStyle *FindGetContentStyle(const QVariant &Price, const QVariant &Rest);
    void FindColumnHeaderClick(TcxGridDBColumn *Column);
    void grvwFindKeyDown(int &Key);
    void bredtIDCurChange() { EditCurChange(bredtID); }
    void bredtMarkCurChange() { EditCurChange(bredtMark); }
    void bredtPriceCurChange() { EditCurChange(bredtPrice); }
    void EditCurChange(TBarEditItem *Item);
    void FindTimerTick();
    void actFindExecute();
    void actMoveFoundToSaleExecute();

    QTimer *FStartTimer = nullptr;
    QTimer *FFindTimer = nullptr;
    std::shared_ptr<ITerminalData> FData;
    std::shared_ptr<IDataListener> FDataListener;
    std::shared_ptr<IGUIListener> FGUIListener;
    std::shared_ptr<IDetailColmnFactory> FDetailColmnFactory;
    std::unique_ptr<TcxStyle> FZeroStyle;
    bool FLiveFind = true;
    int FFindDelay = 500;
    // The focused document as the focus-change commands last told it: id, paid mark, kind.
    QVariantList FToldDocument;
    bool FStarted = false;
};

// The main window of the running program, while it exists.
extern TfrmMain *frmMain;
