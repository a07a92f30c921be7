/*
 * Builds the main window's ribbon from four static tables: first the actions, as children of the
 * window, then the tabs, their groups and the groups' items, paired up by matching names across
 * the tables. Large buttons find their action by object name among the window's children, so
 * makeActions has to run before makeTabs. An action name that matches nothing hands the button a
 * null action. Tabs and groups are created in table order, and each group collects its items by
 * scanning the whole item table. A row whose tab or group name matches no created object is never
 * built.
 */
#include "MainRibbon.h"

#include "platform/skin/Skin.h"
#include "platform/widgets/BarManager.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/Ribbon.h"

#include <QAction>
#include <QVBoxLayout>

// Each row holds the object name, category, caption, image index and whether the action starts
// enabled. The image indices follow row order from 0 to 12, and only the find table's Clear and
// Move actions start disabled.
const QList<ActionRow> kActions = {
    {"actNewSale", "Продажи", "Новая продажа", 0, true},
    {"actDeleteSale", "Продажи", "Удалить продажу", 1, true},
    {"actNewRow", "Продажи", "Новая строка", 2, true},
    {"actDelRow", "Продажи", "Удалить строку", 3, true},
    {"actPay", "Продажи", "Оплата", 4, true},
    {"actNewVozvrat", "Продажи", "Возврат", 5, true},
    {"actNewBrak", "Продажи", "Брак", 6, true},
    {"actTovrCheck", "Документы", "Товарный чек", 7, true},
    {"actPref", "Настройки", "Настройки программы", 8, true},
    {"actFind", "Поиск", "Найти", 9, true},
    {"actClearFind", "Поиск", "Очистить", 10, false},
    {"actMoveFoundToSale", "Поиск", "Перенести в накладную", 11, false},
    {"actAbout", "Настройки", "О программе", 12, true},
};

// Each row holds the tab name, its tag and its caption. The tag goes to AddTab as it stands; two
// tabs share tag 0.
const QList<TabRow> kTabs = {
    {"tabSales", 0, "Продажи"},
    {"tabDocs", 0, "Документы"},
    {"tabFind", 1, "Поиск"},
    {"tabPref", 2, "Настройки"},
};

// Each row names its tab, then the group's name, caption, multi-line flag and one-on-row flag.
// Within a tab, groups are added in this order. Only brFind is multi-line, and only brDocs is
// one-on-row.
const QList<GroupRow> kGroups = {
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

// Each row names its group. Large buttons carry an action name and an empty hint; edit items carry
// a caption and a hint. Within a group, items are added in row order.
const QList<ItemRow> kItems = {
    {"brSales", "btnNewSale", ItemKind::Large, "actNewSale", "", 80, ipBeginsNewRow},
    {"brSales", "btnDelSale", ItemKind::Large, "actDeleteSale", "", 80, ipBeginsNewRow},
    {"brSales", "btnVzvrt", ItemKind::Large, "actNewVozvrat", "", 80, ipBeginsNewRow},
    {"brSales", "btnBrak", ItemKind::Large, "actNewBrak", "", 80, ipBeginsNewRow},
    {"brRows", "btnNewRow", ItemKind::Large, "actNewRow", "", 80, ipBeginsNewRow},
    {"brRows", "btnDelRow", ItemKind::Large, "actDelRow", "", 80, ipBeginsNewRow},
    {"brPay", "btnPay", ItemKind::Large, "actPay", "", 120, ipBeginsNewRow},
    {"brSeller", "brcmbxPerson", ItemKind::Combo, "Rarazado", "Rarazado", 170, ipBeginsNewRow},
    {"brDocs", "btnTovrCheck", ItemKind::Large, "actTovrCheck", "", 0, ipBeginsNewRow},
    {"brDocs", "brcmbxTrader", ItemKind::Combo, "От кого", "От кого", 200, ipBeginsNewRow},
    {"brFind", "bredtID", ItemKind::Text, "  Код ", "Введите код товара и нажмите ENTER ", 100, ipBeginsNewRow},
    {"brFind", "bredtMark", ItemKind::Text, "      Наименование ", "Введите наименование товара и нажмите ENTER ", 300, ipContinuesRow},
    {"brFind", "bredtPrice", ItemKind::Currency, "      Цена ", "Введите цену и нажмите ENTER", 100, ipContinuesRow},
    {"brFindCmd", "btnFind", ItemKind::Large, "actFind", "", 0, ipBeginsNewRow},
    {"brFindCmd", "btnClear", ItemKind::Large, "actClearFind", "", 0, ipBeginsNewRow},
    {"brFindCmd", "btnUse", ItemKind::Large, "actMoveFoundToSale", "", 0, ipBeginsNewRow},
    {"brPref", "btnPref", ItemKind::Large, "actPref", "", 0, ipBeginsNewRow},
    {"brmngrMainBar1", "btnAbout", ItemKind::Large, "actAbout", "", 0, ipBeginsNewRow},
};

namespace {
// The table strings are UTF-8 literals, so every use converts them, the name comparisons in
// makeTabs included.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Large items never reach this mapping, because makeTabs handles them first. Text, like any kind
// not listed, falls to the plain text editor.
TBarEditItem::TEditorKind editorKind(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Combo: return TBarEditItem::ekComboBox;
    case ItemKind::Currency: return TBarEditItem::ekCurrency;
    default: return TBarEditItem::ekText;
    }
}
}

// Images, manager, actions, ribbon and tabs are made in this order. The manager has its images and
// font before the ribbon is built on it, and the actions exist before the tabs look them up.
MainRibbon::MainRibbon() : m_window(std::make_unique<QWidget>())
{
    EnsureFormFonts();
    m_window->resize(923, 473);
    // The palette is copied, given the ribbon's window colour as background, and set back on the
    // window.
    QPalette colours = m_window->palette();
    colours.setColor(QPalette::Window, TRibbon::WindowColor());
    m_window->setPalette(colours);

    m_images = NewActionImages(m_window.get());
    m_images->setObjectName(QStringLiteral("cxmglstLarge"));
    m_manager = new TBarManager(m_window.get());
    m_manager->setObjectName(QStringLiteral("brmngrMain"));
    m_manager->SetFont(FormFont(QStringLiteral("Tahoma"), 11));
    m_manager->SetLargeImages(m_images);
    m_manager->SetShowShortCutInHint(true);
    makeActions();

    m_ribbon = new TRibbon(m_manager, m_window.get());
    m_ribbon->setObjectName(QStringLiteral("rbnMain"));
    m_ribbon->SetGroupFont(FormFont(QStringLiteral("Tahoma"), 13), FormColor(0x8B4215));
    m_ribbon->SetGroupHeaderFont(FormFont(QStringLiteral("Tahoma"), 11), FormColor(0xAA6A3E));
    m_ribbon->SetTabHeaderFont(FormFont(QStringLiteral("Tahoma"), 12));
    makeTabs();

    // With no margins, the ribbon sits flush at the top. The stretch below keeps it at its own
    // height instead of filling the window.
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ribbon);
    layout->addStretch();
}

MainRibbon::~MainRibbon() = default;

// Searches all descendants of the window by object name and returns null when none matches.
QAction *MainRibbon::action(const QString &name) const { return m_window->findChild<QAction *>(name); }

// Each action is parented to the window, so action() finds it by name, and is also added to the
// window's action list. Its category and image index ride along as dynamic properties.
void MainRibbon::makeActions()
{
    for (const ActionRow &row : kActions) {
        auto *action = new QAction(text(row.caption), m_window.get());
        action->setObjectName(text(row.name));
        action->setProperty("Category", text(row.category));
        action->setProperty(kImageIndexProperty, row.image);
        action->setEnabled(row.enabled);
        m_window->addAction(action);
    }
}

// Rows are matched against the objectName of the tab or group just created, not against the row's
// own name. A group therefore gathers exactly the items whose group field equals the name it
// carries.
void MainRibbon::makeTabs()
{
    for (const TabRow &tabRow : kTabs) {
        TRibbonTab *tab = m_ribbon->AddTab(text(tabRow.name), text(tabRow.caption), tabRow.tag);
        for (const GroupRow &groupRow : kGroups) {
            if (text(groupRow.tab) != tab->objectName())
                continue;
            TBar *group = tab->AddGroup(text(groupRow.name), text(groupRow.caption));
            group->SetMultiLine(groupRow.multiLine);
            group->SetOneOnRow(groupRow.oneOnRow);
            for (const ItemRow &item : kItems) {
                if (text(item.group) != group->objectName())
                    continue;
                // A large button takes its action by name and needs no editor, so the edit path
                // below is skipped.
                if (item.kind == ItemKind::Large) {
                    group->AddLargeButton(text(item.name), action(text(item.actionOrCaption)), item.width);
                    continue;
                }
                TBarEditItem *edit = group->AddEditItem(text(item.name), editorKind(item.kind),
                                                        text(item.actionOrCaption), text(item.hint),
                                                        item.width, item.position);
                // Only currency edits get a display format: one section for positive values and
                // one, after the semicolon, for negative ones.
                if (item.kind == ItemKind::Currency)
                    edit->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
            }
        }
    }
}
