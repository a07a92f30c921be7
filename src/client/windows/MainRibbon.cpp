/*
 * Builds the main window's actions and ribbon from four constant tables: actions, tabs, groups and
 * items. CreateMainActions turns each action row into a QAction owned by the window and appends it
 * to the list. CreateMainRibbon builds the image list, bar manager and ribbon, then walks the
 * tabs, the groups of each tab and the items of each group, matching rows by object name. A large
 * button looks up its action in the list by name, so the list passed to CreateMainRibbon should
 * already hold the actions that CreateMainActions made. On screen, tabs, groups and items appear
 * in table order.
 */
#include "MainRibbon.h"

#include "Main.h"
#include "platform/ActionList.h"
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/BarManager.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/Ribbon.h"

#include <QAction>

// Each row gives the window member, object name, category, caption, large-image index and starting
// enabled state; only actClearFind and actMoveFoundToSale start disabled.
const QList<MainActionRow> kMainActions = {
    {&TfrmMain::actNewSale, "actNewSale", "Продажи", "Новая продажа", 0, true},
    {&TfrmMain::actDeleteSale, "actDeleteSale", "Продажи", "Удалить продажу", 1, true},
    {&TfrmMain::actNewRow, "actNewRow", "Продажи", "Новая строка", 2, true},
    {&TfrmMain::actDelRow, "actDelRow", "Продажи", "Удалить строку", 3, true},
    {&TfrmMain::actPay, "actPay", "Продажи", "Оплата", 4, true},
    {&TfrmMain::actNewVozvrat, "actNewVozvrat", "Продажи", "Возврат", 5, true},
    {&TfrmMain::actNewBrak, "actNewBrak", "Продажи", "Брак", 6, true},
    {&TfrmMain::actTovrCheck, "actTovrCheck", "Документы", "Товарный чек", 7, true},
    {&TfrmMain::actPref, "actPref", "Настройки", "Настройки программы", 8, true},
    {&TfrmMain::actFind, "actFind", "Поиск", "Найти", 9, true},
    {&TfrmMain::actClearFind, "actClearFind", "Поиск", "Очистить", 10, false},
    {&TfrmMain::actMoveFoundToSale, "actMoveFoundToSale", "Поиск", "Перенести в накладную", 11, false},
    {&TfrmMain::actAbout, "actAbout", "Настройки", "О программе", 12, true},
};

// Each row gives the name, the tag handed to AddTab and the caption; tabSales and tabDocs share
// tag 0.
const QList<RibbonTabRow> kRibbonTabs = {
    {"tabSales", 0, "Продажи"},
    {"tabDocs", 0, "Документы"},
    {"tabFind", 1, "Поиск"},
    {"tabPref", 2, "Настройки"},
};

// A group is placed only under the tab whose name equals its first field, in this table's order;
// brFind alone is multi-line and brDocs alone is one on row.
const QList<RibbonGroupRow> kRibbonGroups = {
    {"tabSales", "brSales", "Операции", false, false},
    {"tabSales", "brRows", "Строки", false, false},
    {"tabSales", "brPay", "Оплата", false, false},
    {"tabSales", "brSeller", "Rarazado", false, false},
    {"tabDocs", "brDocs", "Документы", false, true},
    {"tabFind", "brFind", "  Критерии поиска  ", true, false},
    {"tabFind", "brFindCmd", "Команды", false, false},
    {"tabPref", "brPref", "Настройки", false, false},
    {"tabPref", "brmngrMainBar1", "Справка", false, false},
};

namespace {
using K = RibbonItemKind;
}

// For a large button actionOrCaption names an action in the list; for an edit item it is the
// caption. In brFind, bredtID begins the row and bredtMark and bredtPrice continue it, so the
// three share one row.
const QList<RibbonItemRow> kRibbonItems = {
    {"brSales", "btnNewSale", K::LargeButton, "actNewSale", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brSales", "btnDelSale", K::LargeButton, "actDeleteSale", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brSales", "btnVzvrt", K::LargeButton, "actNewVozvrat", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brSales", "btnBrak", K::LargeButton, "actNewBrak", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brRows", "btnNewRow", K::LargeButton, "actNewRow", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brRows", "btnDelRow", K::LargeButton, "actDelRow", "", 80, ipBeginsNewRow, nullptr, nullptr},
    {"brPay", "btnPay", K::LargeButton, "actPay", "", 120, ipBeginsNewRow, nullptr, nullptr},
    {"brSeller", "brcmbxPerson", K::ComboBox, "Rarazado", "Rarazado", 170, ipBeginsNewRow, nullptr,
     &TfrmMain::brcmbxPerson},
    {"brDocs", "btnTovrCheck", K::LargeButton, "actTovrCheck", "", 0, ipBeginsNewRow, nullptr, nullptr},
    {"brDocs", "brcmbxTrader", K::ComboBox, "От кого", "От кого", 200, ipBeginsNewRow, nullptr,
     &TfrmMain::brcmbxTrader},
    {"brFind", "bredtID", K::Text, "  Код ", "Введите код товара и нажмите ENTER ", 100, ipBeginsNewRow, nullptr,
     &TfrmMain::bredtID},
    {"brFind", "bredtMark", K::Text, "      Наименование ", "Введите наименование товара и нажмите ENTER ", 300,
     ipContinuesRow, nullptr, &TfrmMain::bredtMark},
    {"brFind", "bredtPrice", K::Currency, "      Цена ", "Введите цену и нажмите ENTER", 100, ipContinuesRow,
     ",0.00;-,0.00", &TfrmMain::bredtPrice},
    {"brFindCmd", "btnFind", K::LargeButton, "actFind", "", 0, ipBeginsNewRow, nullptr, nullptr},
    {"brFindCmd", "btnClear", K::LargeButton, "actClearFind", "", 0, ipBeginsNewRow, nullptr, nullptr},
    {"brFindCmd", "btnUse", K::LargeButton, "actMoveFoundToSale", "", 0, ipBeginsNewRow, nullptr, nullptr},
    {"brPref", "btnPref", K::LargeButton, "actPref", "", 0, ipBeginsNewRow, nullptr, nullptr},
    {"brmngrMainBar1", "btnAbout", K::LargeButton, "actAbout", "", 0, ipBeginsNewRow, nullptr, nullptr},
};

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// LargeButton never reaches here, since addItems handles buttons first; Text falls to the default.
TBarEditItem::TEditorKind editorKind(RibbonItemKind kind)
{
    switch (kind) {
    case K::ComboBox: return TBarEditItem::ekComboBox;
    case K::Currency: return TBarEditItem::ekCurrency;
    default: return TBarEditItem::ekText;
    }
}

// The whole item table is scanned once per group, and a row naming no existing group is never
// placed.
void addItems(TBar *group, const TActionList &actions)
{
    for (const RibbonItemRow &item : kRibbonItems) {
        // This compares against the name AddGroup gave the group, so the group must be named
        // before items are added.
        if (text(item.group) != group->objectName())
            continue;
        if (item.kind == K::LargeButton) {
            group->AddLargeButton(text(item.name), actions.FindAction(text(item.actionOrCaption)), item.width);
            continue;
        }
        TBarEditItem *edit = group->AddEditItem(text(item.name), editorKind(item.kind), text(item.actionOrCaption),
                                                text(item.hint), item.width, item.position);
        // Only the price editor carries a format; a null format leaves the editor's own.
        if (item.displayFormat)
            edit->SetDisplayFormat(text(item.displayFormat));
    }
}

} // namespace

void CreateMainActions(QWidget *window, TActionList &list)
{
    // The actions are created and appended in table order, which is the order the list holds them
    // in.
    for (const MainActionRow &row : kMainActions) {
        auto *action = new QAction(text(row.caption), window);
        action->setObjectName(text(row.name));
        action->setProperty("Category", text(row.category));
        action->setProperty(kImageIndexProperty, row.image);
        action->setEnabled(row.enabled);
        // Adding the action to the window lets its shortcut work anywhere in the window.
        window->addAction(action);
        list.Add(action);
    }
}

TRibbon *CreateMainRibbon(QWidget *window, const TActionList &actions)
{
    // The manager uses this image list as its large images, and each action's image index points
    // into it.
    TImageList *images = NewActionImages(window);
    images->setObjectName(QStringLiteral("cxmglstLarge"));
    auto *manager = new TBarManager(window);
    manager->setObjectName(QStringLiteral("brmngrMain"));
    manager->SetFont(FormFont(QStringLiteral("Tahoma"), 11));
    manager->SetLargeImages(images);
    manager->SetShowShortCutInHint(true);

    auto *ribbon = new TRibbon(manager, window);
    ribbon->setObjectName(QStringLiteral("rbnMain"));
    ribbon->SetGroupFont(FormFont(QStringLiteral("Tahoma"), 13), FormColor(0x8B4215));
    ribbon->SetGroupHeaderFont(FormFont(QStringLiteral("Tahoma"), 11), FormColor(0xAA6A3E));
    ribbon->SetTabHeaderFont(FormFont(QStringLiteral("Tahoma"), 12));

    // For each tab, the full group table is scanned, and each matching group is filled at once.
    for (const RibbonTabRow &tabRow : kRibbonTabs) {
        TRibbonTab *tab = ribbon->AddTab(text(tabRow.name), text(tabRow.caption), tabRow.tag);
        for (const RibbonGroupRow &groupRow : kRibbonGroups) {
            // This relies on AddTab naming the tab with the name passed to it.
            if (text(groupRow.tab) != tab->objectName())
                continue;
            TBar *group = tab->AddGroup(text(groupRow.name), text(groupRow.caption));
            group->SetMultiLine(groupRow.multiLine);
            group->SetOneOnRow(groupRow.oneOnRow);
            addItems(group, actions);
        }
    }
    // Every object made here has the window as its parent, so the caller does not delete the
    // ribbon.
    return ribbon;
}
