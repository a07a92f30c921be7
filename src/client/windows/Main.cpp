// The main window: its layout, actions, creation, deferred start, closing and destruction.

#include "Main.h"

#include "core/GUIListener.h"
#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/DataListener.h"
#include "data/MidasData.h"
#include "platform/Exception.h"
#include "platform/PropStorage.h"
#include "platform/MessageBoxes.h"
#include "platform/UpdateGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/report/Report.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/BarManager.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/About.h"
#include "windows/ColmnFactory.h"
#include "windows/GoodsCheck.h"
#include "windows/HotKey.h"
#include "windows/MainGUIListener.h"
#include "windows/MainRibbon.h"
#include "windows/WindowTexts.h"

#include <QAction>
#include <QCloseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

TfrmMain *frmMain = nullptr;

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

TcxGrid *makeGrid(const char *gridName, const char *viewName, QWidget *parent)
{
    auto *grid = new TcxGrid(parent);
    grid->setObjectName(text(gridName));
    grid->View()->setObjectName(text(viewName));
    grid->View()->OptionsView.NoDataToDisplayInfoText = QStringLiteral("<нет данных>");
    return grid;
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(923, 473);
    setMinimumSize(700, 400);
    CreateActions();
    CreateRibbon();
    CreatePages();
    frxrprtTvrCheck = NewGoodsCheckReport();
    CreatePropStorage();
    FormCreate();
}

void TfrmMain::CreatePropStorage()
{
    prpstrMain = std::make_unique<TPropStorage>(this, QStringLiteral("TfrmMain"));
    prpstrMain->AddProperty(
        QStringLiteral("pgcntrlMain.tbshtSales.grdSales.<P>.Width"), [this] { return grdSales->width(); },
        [this](int width) {
            const QList<int> sizes = spltVertical->sizes();
            const int total = std::max(sizes.value(0) + sizes.value(1), width + grdDetails->minimumSizeHint().width());
            spltVertical->setSizes({width, total - width});
        },
        TPropStorage::Scaling::WithDpi);
    prpstrMain->Load();
}

// The window goes before the modules: its listeners detach themselves while the mediator lives.
TfrmMain::~TfrmMain()
{
    prpstrMain->Save();
    FZeroStyle.reset();
    FGUIListener.reset();
    FDataListener.reset();
    // The grids' columns call the factory; they go with the window, the factory after them.
    delete centralWidget();
    FDetailColmnFactory.reset();
    FData.reset();
}

void TfrmMain::CreateActions()
{
    actlstMain.setObjectName(QStringLiteral("actlstMain"));
    CreateMainActions(this, actlstMain);
    for (int i = 0; i < kMainActions.size(); ++i)
        this->*kMainActions[i].member = actlstMain.Actions(i);
    connect(actNewSale, &QAction::triggered, this, [] { SendCommand(cmdNewSale); });
    connect(actDeleteSale, &QAction::triggered, this, [] { SendCommand(cmdDeleteSale); });
    connect(actNewRow, &QAction::triggered, this, [] { SendCommand(cmdNewRow); });
    connect(actDelRow, &QAction::triggered, this, [] { SendCommand(cmdDelRow); });
    connect(actPay, &QAction::triggered, this, [this] { actPayExecute(); });
    connect(actNewVozvrat, &QAction::triggered, this, [] { SendCommand(cmdNewVozvrat); });
    connect(actNewBrak, &QAction::triggered, this, [] { SendCommand(cmdNewBrak); });
    connect(actTovrCheck, &QAction::triggered, this, [] { SendCommand(cmdTovrCheck); });
    connect(actPref, &QAction::triggered, this, [] { SendCommand(cmdPref); });
    connect(actFind, &QAction::triggered, this, [this] { actFindExecute(); });
    connect(actClearFind, &QAction::triggered, this, [] { SendCommand(cmdClearFind); });
    connect(actMoveFoundToSale, &QAction::triggered, this, [this] { actMoveFoundToSaleExecute(); });
    connect(actAbout, &QAction::triggered, this, [this] { actAboutExecute(); });
}

void TfrmMain::CreateRibbon()
{
    rbnMain = CreateMainRibbon(this, actlstMain);
    brmngrMain = rbnMain->BarManager();
    cxmglstLarge = brmngrMain->LargeImages();
    for (const RibbonItemRow &item : kRibbonItems)
        if (item.member)
            this->*item.member = rbnMain->findChild<TBarEditItem *>(text(item.name));
    bredtID->OnCurChange = [this](TBarEditItem *) { bredtIDCurChange(); };
    bredtMark->OnCurChange = [this](TBarEditItem *) { bredtMarkCurChange(); };
    bredtPrice->OnCurChange = [this](TBarEditItem *) { bredtPriceCurChange(); };
    rbnMain->OnTabChanged = [this](TRibbon *) { rbnMainTabChanged(); };
}

void TfrmMain::CreatePages()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rbnMain);

    pgcntrlMain = new QStackedWidget(central);
    pgcntrlMain->setObjectName(QStringLiteral("pgcntrlMain"));
    const auto page = [this](const char *name, int tag) {
        auto *sheet = new QWidget(pgcntrlMain);
        sheet->setObjectName(text(name));
        sheet->setProperty("Tag", tag);
        pgcntrlMain->addWidget(sheet);
        return sheet;
    };
    tbshtSales = page("tbshtSales", 0);
    tbshtFind = page("tbshtFind", 1);
    tbshtEmpty = page("tbshtEmpty", 2);

    auto *salesLayout = new QVBoxLayout(tbshtSales);
    salesLayout->setContentsMargins(0, 0, 0, 0);
    spltVertical = new QSplitter(Qt::Horizontal, tbshtSales);
    spltVertical->setObjectName(QStringLiteral("spltVertical"));
    spltVertical->setHandleWidth(5);
    spltVertical->setChildrenCollapsible(false);
    grdSales = makeGrid("grdSales", "grvwSales", spltVertical);
    grdSales->setMinimumWidth(170);
    grdSales->setFocusPolicy(Qt::NoFocus);
    grdDetails = makeGrid("grdDetails", "grvwDetails", spltVertical);
    spltVertical->addWidget(grdSales);
    spltVertical->addWidget(grdDetails);
    spltVertical->setStretchFactor(0, 0);
    spltVertical->setStretchFactor(1, 1);
    spltVertical->setSizes({177, 923 - 177 - 5});
    salesLayout->addWidget(spltVertical);

    auto *findLayout = new QVBoxLayout(tbshtFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    grdFind = makeGrid("grdFind", "grvwFind", tbshtFind);
    findLayout->addWidget(grdFind);

    grvwSales = grdSales->View();
    grvwDetails = grdDetails->View();
    grvwFind = grdFind->View();
    // The sales list keeps its selection when it loses the focus and widens its columns to the grid.
    grvwSales->OptionsSelection.HideSelection = false;
    grvwSales->OptionsView.ColumnAutoWidth = true;
    grvwSales->OnFocusedRecordChanged = [this](TcxGridDBTableView *, int, int row) { grvwSalesFocusedRecordChanged(row); };
    grvwFind->OnKeyDown = [this](TcxGridDBTableView *, int &key, Qt::KeyboardModifiers) { grvwFindKeyDown(key); };

    layout->addWidget(pgcntrlMain, 1);
    setCentralWidget(central);
}

// --- creation -------------------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, TRibbon::WindowColor());
    setPalette(colours);
    setWindowTitle(GetAppCaption());
    FZeroStyle = std::make_unique<TcxStyle>();
    SetupZeroStyle();
    pgcntrlMain->setCurrentIndex(0);
    rbnMain->SetActiveTabIndex(0);
    CreateStartTimer();
    // Stored settings that do not convert leave the defaults: the window still gets its timer.
    try {
        FFindDelay = StrToInt(ReadSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("500")));
    } catch (const Exception &) {
        FFindDelay = 500;
    }
    try {
        FLiveFind = StrToBool(ReadSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("-1")));
    } catch (const Exception &) {
        FLiveFind = true;
    }
    FFindTimer = new QTimer(this);
    FFindTimer->setObjectName(QStringLiteral("FFindTimer"));
    FFindTimer->setInterval(FFindDelay);
    connect(FFindTimer, &QTimer::timeout, this, [this] { FindTimerTick(); });
}

void TfrmMain::CreateStartTimer()
{
    FStartTimer = new QTimer(this);
    FStartTimer->setObjectName(QStringLiteral("FStartTimer"));
    FStartTimer->setInterval(100);
    connect(FStartTimer, &QTimer::timeout, this, [this] { DeferredStart(); });
    FStartTimer->start();
}

void TfrmMain::DeferredStart()
{
    FStartTimer->stop();
    FData = GetTerminalData();
    AttachGUIListener();
    ApplyRibbonFont();
    CreateSalesColumns();
    SetupSalesView();
    CreateDetailsColumns();
    SetupDetailsView();
    CreateFindColumns();
    SetupFindView();
    if (FData) {
        BindData();
        FillSellerCombo();
        FillTraderCombo();
    } else {
        SendCommand(cmdNoConnection);
    }
    ApplyHotKeys();
    FStarted = true;
}

void TfrmMain::AttachGUIListener()
{
    // A listener attached in its place before the window started (a test's recorder) goes behind it.
    FGUIListener = NewGUIListener();
    FGUIListener->SetMainForm(this);
    if (const auto mediator = GetMediator())
        mediator->Attach(FGUIListener.get());
}

void TfrmMain::ApplyRibbonFont()
{
    // The ribbon keeps the fonts it was given: it does not take its window's.
    rbnMain->setFont(rbnMain->font());
    QFont font = rbnMain->GroupFont();
    font.setPointSize(11);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, rbnMain->GroupFontColor());
    setPalette(colours);
}

void TfrmMain::CreateSalesColumns()
{
    const UpdateGuard update(*grvwSales);
    grvwSales->ClearItems();
    NewSalesColmnFactory()->CreateColumns(grvwSales);
}

void TfrmMain::CreateDetailsColumns()
{
    const UpdateGuard update(*grvwDetails);
    grvwDetails->ClearItems();
    FDetailColmnFactory = NewDetailColmnFactory();
    FDetailColmnFactory->CreateColumns(grvwDetails, FData);
}

void TfrmMain::CreateFindColumns()
{
    const UpdateGuard update(*grvwFind);
    grvwFind->ClearItems();
    NewFindColmnFactory()->CreateColumns(grvwFind);
}

void TfrmMain::BindData()
{
    grvwSales->SetDataSource(FData->GetSalesSource());
    grvwDetails->SetDataSource(FData->GetDetailsSource());
    grvwFind->SetDataSource(FData->GetFindSource());
    AttachDataListener();
    SendCommand(cmdNewRow);
}

void TfrmMain::AttachDataListener()
{
    FDataListener = NewDataListener();
    FDataListener->SetData(FData);
    if (const auto mediator = GetMediator())
        mediator->Attach(FDataListener.get());
}

void TfrmMain::FillCombo(TBarEditItem *Item, const TTwoDimStrArray &List, const QVariant &Value, bool CanSelect)
{
    QStringList names;
    for (const QStringList &row : List)
        names << row.value(1);
    Item->SetEditorKind(TBarEditItem::ekComboBox);
    Item->SetItems(names);
    Item->SetEditValue(Value);
    Item->SetCanSelect(CanSelect);
}

void TfrmMain::FillSellerCombo()
{
    TTwoDimStrArray persons;
    FData->GetPersonList(persons);
    FillCombo(brcmbxPerson, persons, FData->GetPersonName(), false);
}

void TfrmMain::FillTraderCombo()
{
    TTwoDimStrArray traders;
    FData->GetTraderList(traders);
    // No counterparty at all: no value, and the start goes on.
    FillCombo(brcmbxTrader, traders, traders.isEmpty() ? QVariant() : QVariant(traders.first().value(1)), true);
}

void TfrmMain::ApplyHotKeys()
{
    if (const std::shared_ptr<IHotKey> store = NewHotKey()) {
        store->LoadActions(&actlstMain);
        store->ApplyShortCuts();
    }
}

// --- running ----------------------------------------------------------------------------------------

void TfrmMain::rbnMainTabChanged() { SendCommand(cmdTabChanged); }

void TfrmMain::actPayExecute()
{
    const int row = grvwSales->FocusedRow();
    const QVariant kind = row >= 0 ? grvwSales->RowValue(row, grvwSales->GetColumnByFieldName(QStringLiteral("idkind")))
                                   : QVariant();
    switch (kind.isValid() ? kind.toInt() : 0) {
    case dkSale: SendCommandStatus(cmdPaySale); break;
    case dkVozvrat: SendCommandStatus(cmdPayVozvrat); break;
    case dkBrak: SendCommandStatus(cmdPayBrak); break;
    default: break;
    }
}

void TfrmMain::actAboutExecute()
{
    const std::unique_ptr<TfrmAbout> about = CreateForm<TfrmAbout>();
    about->exec();
}

// The window closes once the goods rows are saved. Rows that could not be saved (the server did not
// answer, the connection broke during the save) are lost with the window, so the seller decides:
// No, the default, keeps the window, and a later close saves them once the server answers again.
void TfrmMain::FormCloseQuery(bool &CanClose)
{
    SendCommand(cmdCloseQuery);
    if (HasUnsavedRows())
        CanClose = ShowMessageBox(QMessageBox::Question, rsRowsNotSavedCaption, rsCloseWithoutRows,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes;
}

// Goods rows changed, added or deleted since the last save, the row being typed included.
bool TfrmMain::HasUnsavedRows() const
{
    TDataSource *source = FData ? FData->GetDetailsSource() : nullptr;
    TClientDataSet *rows = source ? source->DataSet() : nullptr;
    if (!rows || !rows->Active())
        return false;
    const bool typing = (rows->State() == dsEdit || rows->State() == dsInsert) && rows->Modified();
    return typing || rows->ChangeCount() > 0;
}

bool TfrmMain::SaveRowsBeforeEnd(bool SellerDecides)
{
    // What the seller typed into a goods row's cell belongs to the rows that are saved: the cell's
    // edit ends now, before the save, not after it when the closing window drops the focus.
    grvwDetails->HideEdit(true);
    // A value the row cannot take (he has just been told why) stays in its cell for him to mend it
    // or throw it away with Escape: ending now would lose it and every row not saved yet. An end
    // nobody decides throws the value away and saves the rest.
    if (grvwDetails->IsEditing()) {
        if (SellerDecides)
            return false;
        grvwDetails->HideEdit(false);
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    SaveRowsBeforeEnd() ? event->accept() : event->ignore();
}
