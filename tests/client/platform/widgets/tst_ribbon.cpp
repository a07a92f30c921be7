// The main window's ribbon built from its tables: structure and layout, tab changes, buttons bound
// to actions, the edit items' typing and values, the seller box that cannot be selected, hints.

#include "TestEnv.h"
#include "platform/ActionList.h"
#include "platform/Exception.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/BarLargeButton.h"
#include "platform/widgets/BarManager.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/Ribbon.h"
#include "windows/MainRibbon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// The tables hold names, captions and hints as UTF-8 C strings, so every comparison with a
// widget's QString goes through this conversion and Cyrillic text compares whole.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Compares as QStrings, not as pointers, so a name taken from another table still finds its row.
// The name must be in kMainActions: the found iterator is dereferenced as it stands.
const MainActionRow &actionRow(const char *name)
{
    return *std::find_if(kMainActions.begin(), kMainActions.end(), [name](const MainActionRow &row) {
        return text(row.name) == text(name);
    });
}

// The main window's actions and ribbon, built as the window builds them, on a window of its size
// and colour: what the seller sees above the grids.
class MainRibbon
{
public:
    // Built anew for each test by init(), so no change a test makes to captions, shortcuts,
    // enabled states or tabs reaches the next one.
    MainRibbon() : m_window(std::make_unique<QWidget>())
    {
        EnsureFormFonts();
        m_window->resize(923, 473);
        QPalette colours = m_window->palette();
        // The window's background is the ribbon's own colour, so grabbed pictures show the ribbon
        // as it stands on the window.
        colours.setColor(QPalette::Window, TRibbon::WindowColor());
        m_window->setPalette(colours);
        // The actions come first: CreateMainRibbon receives the list and binds its buttons to the
        // actions found there.
        CreateMainActions(m_window.get(), m_actions);
        m_ribbon = CreateMainRibbon(m_window.get(), m_actions);
        // The layout is parented to the window, and the stretch takes the spare height, so the
        // ribbon keeps its own height at the top.
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_ribbon);
        layout->addStretch();
    }

    QWidget *window() const { return m_window.get(); }
    TRibbon *ribbon() const { return m_ribbon; }
    TBarManager *manager() const { return m_ribbon->BarManager(); }
    // Looks the action up by its object name in the list the window was built with.
    QAction *action(const QString &name) const { return m_actions.FindAction(name); }
    // Searches all descendants of the window by object name; Qt's findChild gives nullptr when
    // none matches, which the QVERIFY2 checks rely on.
    template <class T> T *find(const QString &name) const { return m_window->findChild<T *>(name); }

private:
    // Owns every widget; the ribbon pointer below points into it and is not deleted separately.
    std::unique_ptr<QWidget> m_window;
    TActionList m_actions;
    TRibbon *m_ribbon = nullptr;
};

// How many pixels of a part of a picture have a vivid colour (the ribbon's pale blues do not).
int vividPixels(const QImage &image, const QRect &part)
{
    // Counts pixels whose strongest and weakest channels differ by more than 80 and whose alpha
    // exceeds 64. A pale blue such as (200, 220, 255) spreads 55 and is not counted; (30, 120,
    // 220) spreads 190 and is. Any grey spreads 0.
    int count = 0;
    // QRect's bottom() and right() are inclusive, so the loops cover the whole part.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int spread = qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue()));
            // The comparison adds 1 or 0.
            count += c.alpha() > 64 && spread > 80;
        }
    return count;
}

// Renders the widget as it draws now; comparing two of these images compares what the seller would
// see.
QImage picture(QWidget *widget) { return widget->grab().toImage(); }

} // namespace

// m_skin lives as long as the test object, so every test runs with the skin on.
class TestRibbon : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it
private Q_SLOTS:
    // The Russian locale makes numbers use a comma for decimals and a non-breaking space between
    // thousands, as the price tests type and expect.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init();
    // Dropping the window here makes init() build a fresh one for the next test.
    void cleanup() { m_main.reset(); }

    void assemblesTheTablesInOrder();
    void layoutKeepsItemsInsideTheirGroups();
    void barLayoutRules_data();
    void barLayoutRules();
    void narrowWindowScrollsTheGroups();
    void tabChangeRaisesOnTabChanged_data();
    void tabChangeRaisesOnTabChanged();
    void clickingAButtonTriggersItsAction_data();
    void clickingAButtonTriggersItsAction();
    void disabledActionIsDrawnFaded();
    void buttonFollowsTheActionCaption();
    void hintNamesTheShortcut_data();
    void hintNamesTheShortcut();
    void typingRaisesCurChangeAtEveryKeystroke_data();
    void typingRaisesCurChangeAtEveryKeystroke();
    void typedTextIsStoredOnEnter();
    void sellerBoxThatCannotBeSelected_data();
    void sellerBoxThatCannotBeSelected();
    void comboEditorIsKeptAndFilled();
    void actionImagesAreThirteenDistinctPictures();
    void screenshots();

private:
    // Takes the tables' UTF-8 names directly.
    template <class T> T *find(const char *name) const { return m_main->find<T>(text(name)); }
    void activateTabOf(QWidget *item);

    std::unique_ptr<MainRibbon> m_main;
};

// The window is shown and active before each test, so its items are laid out and key and mouse
// events reach them.
void TestRibbon::init()
{
    m_main = std::make_unique<MainRibbon>();
    QVERIFY(testenv::showActive(m_main->window()));
}

// Only the active tab's panel is visible, so a test that clicks, focuses or measures an item
// raises the tab that holds it first. An item outside any tab changes nothing.
void TestRibbon::activateTabOf(QWidget *item)
{
    for (QWidget *w = item; w; w = w->parentWidget())
        if (auto *tab = qobject_cast<TRibbonTab *>(w))
            m_main->ribbon()->SetActiveTab(tab);
}

void TestRibbon::assemblesTheTablesInOrder()
{
    TRibbon *ribbon = m_main->ribbon();
    // NoFocus keeps the ribbon from taking focus away from the editors when clicked.
    QCOMPARE(ribbon->height(), 130);
    QCOMPARE(ribbon->focusPolicy(), Qt::NoFocus);
    QCOMPARE(ribbon->ActiveTabIndex(), 0);
    QCOMPARE(ribbon->Tabs().size(), kRibbonTabs.size());
    QStringList groups, items;
    // Tab i is checked against table row i, so order counts as well as content.
    for (int i = 0; i < kRibbonTabs.size(); ++i) {
        const TRibbonTab *tab = ribbon->Tabs().at(i);
        QCOMPARE(tab->objectName(), text(kRibbonTabs[i].name));
        QCOMPARE(tab->Caption(), text(kRibbonTabs[i].caption));
        QCOMPARE(tab->Tag(), kRibbonTabs[i].tag);
        for (const TBar *group : tab->Groups()) {
            // Name and caption are joined, so a wrong caption shows beside its group's name when
            // the lists differ.
            groups << group->objectName() + QLatin1Char('=') + group->Caption();
            for (const TBarItemLink &link : group->ItemLinks())
                items << link.Item->objectName();
        }
    }
    QStringList wantedGroups, wantedItems;
    for (const RibbonGroupRow &row : kRibbonGroups)
        wantedGroups << text(row.name) + QLatin1Char('=') + text(row.caption);
    for (const RibbonItemRow &row : kRibbonItems)
        wantedItems << text(row.name);
    // Comparing flattened lists means groups and items must appear across all tabs in exactly the
    // tables' order, with none missing or extra.
    QCOMPARE(groups, wantedGroups);
    QCOMPARE(items, wantedItems);

    // Widths as the tables give them; each button shows its action's caption and the picture of
    // its image number; the edit items' captions and hints.
    const TImageList *images = m_main->manager()->LargeImages();
    // A zero width in the table means the button is fitted to its caption and its width is not
    // checked; an edit item's width is always checked.
    for (const RibbonItemRow &row : kRibbonItems) {
        if (row.kind == RibbonItemKind::LargeButton) {
            auto *button = find<TBarLargeButton>(row.name);
            QVERIFY2(button, row.name);
            const MainActionRow &action = actionRow(row.actionOrCaption);
            QCOMPARE(button->Action(), m_main->action(text(action.name)));
            QCOMPARE(button->text(), text(action.caption));
            // QIcon has no equality, so both icons are rendered at 32×32 and compared as images.
            QCOMPARE(button->icon().pixmap(32, 32).toImage(), images->Icon(action.image).pixmap(32, 32).toImage());
            if (row.width)
                QCOMPARE(button->width(), row.width);
        } else {
            auto *item = find<TBarEditItem>(row.name);
            QVERIFY2(item, row.name);
            QCOMPARE(item->Caption(), text(row.actionOrCaption));
            QCOMPARE(item->Hint(), text(row.hint));
            // The editor's width is read with its tab raised.
            activateTabOf(item);
            QCOMPARE(item->Editor()->width(), row.width);
        }
    }
}

// Every tab shown in turn: no item leaves its group or overlaps another, no group leaves the
// ribbon, no caption is cut, and the search criteria lie on one row in the order code, name, price.
void TestRibbon::layoutKeepsItemsInsideTheirGroups()
{
    TRibbon *ribbon = m_main->ribbon();
    for (TRibbonTab *tab : ribbon->Tabs()) {
        ribbon->SetActiveTab(tab);
        // Lets the layout that follows the tab change run before geometry is read.
        QCoreApplication::processEvents();
        for (TBar *group : tab->Groups()) {
            // A group's own geometry is relative to its tab, so it is mapped into ribbon
            // coordinates before the containment check.
            const QRect groupRect(group->mapTo(ribbon, QPoint()), group->size());
            QVERIFY2(ribbon->rect().contains(groupRect), qPrintable(group->objectName()));
            // A group at least as wide as its header caption in the header font shows that caption
            // uncut.
            QVERIFY(group->width() >= QFontMetrics(ribbon->GroupHeaderFont()).horizontalAdvance(group->Caption()));
            QList<QRect> taken;
            for (const TBarItemLink &link : group->ItemLinks()) {
                const QRect itemRect = link.Item->geometry();
                QVERIFY2(group->rect().contains(itemRect), qPrintable(link.Item->objectName()));
                // Each item is checked against all earlier ones in its group, so every pair is
                // tested once.
                for (const QRect &other : taken)
                    QVERIFY2(!other.intersects(itemRect), qPrintable(link.Item->objectName()));
                taken << itemRect;
                // Each caption line must fit the button's width with 4 pixels to spare.
                if (auto *button = qobject_cast<TBarLargeButton *>(link.Item))
                    for (const QString &line : button->CaptionLines())
                        QVERIFY2(button->fontMetrics().horizontalAdvance(line) <= button->width() - 4,
                                 qPrintable(line));
            }
        }
    }
    const auto *code = find<TBarEditItem>("bredtID");
    const auto *name = find<TBarEditItem>("bredtMark");
    const auto *price = find<TBarEditItem>("bredtPrice");
    QCOMPARE(name->y(), code->y());
    QCOMPARE(price->y(), code->y());
    // Strict inequalities: the three editors stand in order with gaps between them, not touching.
    QVERIFY(code->geometry().right() < name->x() && name->geometry().right() < price->x());
    // The counterparty box stands beside the goods-check button, in a column of its own.
    QVERIFY(find<TBarLargeButton>("btnTovrCheck")->geometry().right() < find<TBarEditItem>("brcmbxTrader")->x());
}

// Example: multi-line "ecce" reads as the first two c's joining the first e's row (">>") and the
// last e starting a row below ("v"); multi-line "eeee" stacks three and begins a new column with
// the fourth ("vv|").
void TestRibbon::barLayoutRules_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("oneOnRow");
    QTest::addColumn<QString>("items"); // B a large button, e an edit item, c one that continues the row
    QTest::addColumn<QString>("layout"); // each item after the first: > on the row, v below, | next column
    QTest::newRow("plain bar: one row") << false << false << "eee" << ">>";
    QTest::newRow("plain bar, continued links") << false << false << "ecc" << ">>";
    QTest::newRow("multi-line: a row each, three to a column") << true << false << "eeee" << "vv|";
    QTest::newRow("multi-line: continued links share the row") << true << false << "ecce" << ">>v";
    QTest::newRow("multi-line after a button") << true << false << "Becc" << "|>>";
    QTest::newRow("one on a row: continued links ignored") << false << true << "ecc" << "vv";
    QTest::newRow("one on a row after a button") << false << true << "Be" << "|";
    QTest::newRow("buttons side by side") << false << false << "BBB" << "||";
}

// A bar of its own, its items laid out by the bar's options and the links' positions.
void TestRibbon::barLayoutRules()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, oneOnRow);
    QFETCH(QString, items);
    QFETCH(QString, layout);
    // The test tab is added after the main tabs, so Tabs().last() below is this tab; the fresh
    // window of each run discards it.
    TBar *bar = m_main->ribbon()->AddTab(QStringLiteral("tabTest"), QStringLiteral("Тест"), 9)
                    ->AddGroup(QStringLiteral("brTest"), QStringLiteral("Тест"));
    bar->SetMultiLine(multiLine);
    bar->SetOneOnRow(oneOnRow);
    QList<QWidget *> added;
    // B adds a large button bound to actFind; e and c add text edit items 60 wide that begin a new
    // row or continue the current one.
    for (QChar kind : items) {
        if (kind == QLatin1Char('B'))
            added << bar->AddLargeButton(QString(), m_main->action(QStringLiteral("actFind")));
        else
            added << bar->AddEditItem(QString(), TBarEditItem::ekText, QStringLiteral("Поле "), QString(), 60,
                                      kind == QLatin1Char('c') ? ipContinuesRow : ipBeginsNewRow);
    }
    m_main->ribbon()->SetActiveTab(m_main->ribbon()->Tabs().last());
    QCoreApplication::processEvents();
    QString seen;
    // columnLeft is the left edge of the current column; rightmost is the right edge of everything
    // placed so far, so an item beyond it opened a new column.
    int columnLeft = added.first()->x(), rightmost = added.first()->geometry().right();
    for (int i = 1; i < added.size(); ++i) {
        const QRect prev = added[i - 1]->geometry(), item = added[i]->geometry();
        const bool afterButton = qobject_cast<TBarLargeButton *>(added[i - 1]);
        // After a large button nothing counts as the same row: the next item must open a column.
        // In "Becc" the e is right of the button, giving "|", and each c beside it gives ">".
        if (!afterButton && item.y() == prev.y() && item.x() > prev.right())
            seen += QLatin1Char('>');
        else if (item.x() > rightmost)
            seen += QLatin1Char('|'), columnLeft = item.x();
        else if (item.y() > prev.bottom() && item.x() == columnLeft)
            seen += QLatin1Char('v');
        else
            seen += QLatin1Char('?');
        rightmost = qMax(rightmost, item.right());
    }
    QCOMPARE(seen, layout);
}

// In the narrowest window (700 pixels) the groups keep their widths: the arrows scroll them, and
// an editor that takes the focus is scrolled into view.
void TestRibbon::narrowWindowScrollsTheGroups()
{
    m_main->window()->resize(700, 473);
    // The resize reaches the ribbon through the layout, so the test waits for it.
    QTRY_COMPARE(m_main->ribbon()->width(), 700);
    TRibbonTab *sales = m_main->ribbon()->Tabs().at(0);
    auto *seller = find<TBarEditItem>("brcmbxPerson");
    // True only when the item's whole rectangle, mapped into the tab, lies inside the tab's
    // visible area.
    const auto shownWhole = [sales](QWidget *item) {
        return sales->rect().contains(QRect(item->mapTo(sales, QPoint()), item->size()));
    };
    QVERIFY(!shownWhole(seller));
    // The groups are not squeezed: the first button keeps its width of 80 even at 700 pixels.
    QCOMPARE(find<TBarLargeButton>("btnNewSale")->width(), 80);
    // The tab's only direct button children are its two scroll arrows, taken as left and right in
    // child order.
    const auto arrows = sales->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(arrows.size(), 2);
    QAbstractButton *left = arrows.at(0);
    QAbstractButton *right = arrows.at(1);
    QVERIFY(!left->isVisible() && right->isVisible());
    // Clicks until the right arrow hides at the far end; the bound of 20 keeps the loop finite if
    // it never hides.
    for (int i = 0; i < 20 && right->isVisible(); ++i)
        testenv::click(right);
    QVERIFY(!right->isVisible() && left->isVisible());
    QVERIFY(shownWhole(seller));
    QVERIFY(!shownWhole(find<TBarLargeButton>("btnNewSale")));

    m_main->ribbon()->SetActiveTabIndex(2);
    TRibbonTab *search = m_main->ribbon()->ActiveTab();
    auto *price = find<TBarEditItem>("bredtPrice");
    // Focus alone must scroll the search tab so the whole price editor lies inside it.
    price->Editor()->setFocus(Qt::TabFocusReason);
    QVERIFY(search->ScrollOffset() > 0);
    QVERIFY(search->rect().contains(QRect(price->Editor()->mapTo(search, QPoint()), price->Editor()->size())));
}

// Q_DECLARE_METATYPE lets the enum serve as a QTest data column type.
enum class TabBy { Index, Object, Click };
Q_DECLARE_METATYPE(TabBy)

void TestRibbon::tabChangeRaisesOnTabChanged_data()
{
    QTest::addColumn<TabBy>("by");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("tag");
    // events is the number of OnTabChanged calls expected, tag the active tab's tag seen in the
    // first call. Raising the active tab again or an index past the last tab raises nothing.
    QTest::newRow("click on the search tab") << TabBy::Click << 2 << 1 << 1;
    QTest::newRow("index of the settings tab") << TabBy::Index << 3 << 1 << 2;
    QTest::newRow("the documents tab object") << TabBy::Object << 1 << 1 << 0;
    QTest::newRow("the active tab again") << TabBy::Index << 0 << 0 << 0;
    QTest::newRow("click on the active tab") << TabBy::Click << 0 << 0 << 0;
    QTest::newRow("index outside the tabs") << TabBy::Index << 4 << 0 << 0;
}

void TestRibbon::tabChangeRaisesOnTabChanged()
{
    QFETCH(TabBy, by);
    QFETCH(int, index);
    QFETCH(int, events);
    QFETCH(int, tag);
    TRibbon *ribbon = m_main->ribbon();
    QList<int> tags;
    // Records the active tab's tag at each call, which checks both how often the event fires and
    // that the new tab is already active when it does.
    ribbon->OnTabChanged = [&tags](TRibbon *sender) { tags << sender->ActiveTab()->Tag(); };
    switch (by) {
    case TabBy::Index: ribbon->SetActiveTabIndex(index); break;
    case TabBy::Object: ribbon->SetActiveTab(ribbon->Tabs().at(index)); break;
    // Clicks the centre of the tab's header, as the seller would.
    case TabBy::Click: testenv::click(ribbon, ribbon->TabHeaderRect(index).center()); break;
    }
    QCOMPARE(tags.size(), events);
    if (events)
        QCOMPARE(tags.first(), tag);
    // Only the active tab's panel shows.
    const int active = events ? index : 0;
    QCOMPARE(ribbon->ActiveTabIndex(), active);
    for (int i = 0; i < ribbon->Tabs().size(); ++i)
        QCOMPARE(ribbon->Tabs().at(i)->isVisible(), i == active);
}

void TestRibbon::clickingAButtonTriggersItsAction_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("triggers");
    // One row per large button; a button whose action the table starts disabled expects 0
    // triggers, any other 1.
    for (const RibbonItemRow &row : kRibbonItems) {
        if (row.kind != RibbonItemKind::LargeButton)
            continue;
        QTest::newRow(row.name) << text(row.name) << text(row.actionOrCaption)
                                << (actionRow(row.actionOrCaption).enabled ? 1 : 0);
    }
}

void TestRibbon::clickingAButtonTriggersItsAction()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(int, triggers);
    auto *item = m_main->find<TBarLargeButton>(button);
    activateTabOf(item);
    // The button's enabled state follows its action's.
    QCOMPARE(item->isEnabled(), triggers == 1);
    QSignalSpy triggered(m_main->action(action), &QAction::triggered);
    testenv::click(item);
    QCOMPARE(triggered.count(), triggers);
}

void TestRibbon::disabledActionIsDrawnFaded()
{
    auto *button = find<TBarLargeButton>("btnPay");
    QAction *pay = m_main->action(QStringLiteral("actPay"));
    const QImage enabled = picture(button);
    // The top 40 rows of the 32-pixel-wide column in the button's centre; with a width of 80 that
    // is x = 24 to 55.
    const QRect image((button->width() - 32) / 2, 0, 32, 40);

    pay->setEnabled(false);
    QVERIFY(!button->isEnabled());
    const QImage disabled = picture(button);
    QVERIFY(disabled != enabled);
    // Over 50 vivid pixels proves the enabled picture has colour, so 0 after disabling means it
    // was turned grey, not just changed.
    QVERIFY(vividPixels(enabled, image) > 50);
    QCOMPARE(vividPixels(disabled, image), 0); // grey, faded
    QSignalSpy triggered(pay, &QAction::triggered);
    testenv::click(button);
    QCOMPARE(triggered.count(), 0);

    pay->setEnabled(true);
    // Enabling again restores the same picture pixel for pixel.
    QCOMPARE(picture(button), enabled);
}

void TestRibbon::buttonFollowsTheActionCaption()
{
    auto *pay = find<TBarLargeButton>("btnPay");
    const QImage before = picture(pay);
    // The new caption must reach the button, its width and its drawing at once.
    m_main->action(QStringLiteral("actPay"))->setText(QStringLiteral("Сделать возврат"));
    QCOMPARE(pay->text(), QStringLiteral("Сделать возврат"));
    QCOMPARE(pay->width(), 120);
    QVERIFY(picture(pay) != before);

    // A fitted button widens with a longer caption, and its group makes room for it.
    auto *find = this->find<TBarLargeButton>("btnFind");
    // The local named find hides the member template, so the member is reached through this.
    auto *clear = this->find<TBarLargeButton>("btnClear");
    activateTabOf(find);
    const int width = find->width();
    m_main->action(QStringLiteral("actFind"))->setText(QStringLiteral("Найти товары по всем признакам"));
    // Delivers the posted caption change; the new layout may still arrive later, hence the wait.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(find->width() > width);
    // The widened button pushes its neighbour right without overlapping it, and the group grows so
    // the neighbour stays inside.
    QVERIFY(find->geometry().right() < clear->x());
    QVERIFY(find->parentWidget()->rect().contains(clear->geometry()));
}

void TestRibbon::hintNamesTheShortcut_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("tooltip");
    // The tooltip is the action's hint or, without one, its caption, followed by the shortcut in
    // brackets when shortcuts are shown.
    QTest::newRow("no shortcut") << QString() << QKeySequence() << true << "Оплата";
    QTest::newRow("function key") << QString() << QKeySequence(Qt::Key_F9) << true << "Оплата (F9)";
    QTest::newRow("with modifiers") << QString() << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P) << true
                                    << "Оплата (Ctrl+Shift+P)";
    QTest::newRow("a hint of its own") << "Оплатить документ" << QKeySequence(Qt::Key_F9) << true
                                       << "Оплатить документ (F9)";
    QTest::newRow("shortcuts not shown") << QString() << QKeySequence(Qt::Key_F9) << false << "Оплата";
}

void TestRibbon::hintNamesTheShortcut()
{
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, shown);
    QFETCH(QString, tooltip);
    auto *button = find<TBarLargeButton>("btnPay");
    QAction *pay = m_main->action(QStringLiteral("actPay"));
    // Before any change the tooltip is the caption alone.
    QCOMPARE(button->toolTip(), QStringLiteral("Оплата"));
    // Set before the shortcut, so the tooltip is rebuilt by the action's change and not only read
    // once.
    m_main->manager()->SetShowShortCutInHint(shown);
    if (!hint.isEmpty())
        pay->setToolTip(hint);
    pay->setShortcut(shortcut);
    QCOMPARE(button->toolTip(), tooltip);
    // Clearing the shortcut drops the bracket and keeps the action's own hint if it has one.
    pay->setShortcut(QKeySequence());
    QCOMPARE(button->toolTip(), hint.isEmpty() ? QStringLiteral("Оплата") : hint);
}

void TestRibbon::typingRaisesCurChangeAtEveryKeystroke_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariantList>("values");
    // One value per keystroke. For the price a lone "-" is not yet a number and gives a null
    // value, and "12," gives 12 again, so "12,5" yields 1, 12, 12, 12.5.
    QTest::newRow("code") << "bredtID" << "12a" << QVariantList{"1", "12", "12a"};
    QTest::newRow("name in Cyrillic") << "bredtMark" << "Хлеб" << QVariantList{"Х", "Хл", "Хле", "Хлеб"};
    // The comma changes the text but not the number; it still counts as a change.
    QTest::newRow("price") << "bredtPrice" << "12,5" << QVariantList{1.0, 12.0, 12.0, 12.5};
    QTest::newRow("negative price") << "bredtPrice" << "-3" << QVariantList{QVariant(), -3.0};
}

// The window copies the screen value into the stored value at each change, as the live search
// does; that must neither disturb the typing nor raise a change of its own.
void TestRibbon::typingRaisesCurChangeAtEveryKeystroke()
{
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QVariantList, values);
    auto *edit = m_main->find<TBarEditItem>(item);
    activateTabOf(edit);
    QVariantList seen;
    // Copying the screen value into the stored value inside the handler must raise no second call,
    // or seen would gain extra entries, and must leave the typed text as it is.
    edit->OnCurChange = [&seen](TBarEditItem *sender) {
        seen << sender->CurEditValue();
        sender->SetEditValue(sender->CurEditValue());
    };
    edit->Editor()->setFocus(Qt::TabFocusReason);
    testenv::typeInto(edit->Editor(), typed);
    QCOMPARE(seen, values);
    // The text is intact after every copy, so storing the value did not rewrite the editor.
    QCOMPARE(qobject_cast<QLineEdit *>(edit->Editor())->text(), typed);
    QCOMPARE(edit->EditValue(), values.last());

    // Values set in code show at once and raise nothing.
    edit->SetEditValue(QVariant());
    QCOMPARE(qobject_cast<QLineEdit *>(edit->Editor())->text(), QString());
    QVERIFY(edit->EditValue().isNull());
    QCOMPARE(seen.size(), values.size());
}

// Without a handler that copies it, the typed text is stored when the seller presses Enter; the
// price editor then shows its display format when the seller leaves it.
void TestRibbon::typedTextIsStoredOnEnter()
{
    // No OnCurChange handler is set here, so typing alone leaves the stored value null.
    auto *code = find<TBarEditItem>("bredtID");
    auto *price = find<TBarEditItem>("bredtPrice");
    activateTabOf(code);
    code->Editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(code->Editor(), QStringLiteral("77"));
    QVERIFY(code->EditValue().isNull());
    QCOMPARE(code->CurEditValue(), QVariant(QStringLiteral("77")));
    // Return stores the screen value.
    QTest::keyClick(code->Editor(), Qt::Key_Return);
    QCOMPARE(code->EditValue(), QVariant(QStringLiteral("77")));

    price->Editor()->setFocus(Qt::TabFocusReason);
    testenv::typeInto(price->Editor(), QStringLiteral("1234,5"));
    // Moving the focus away stores the price and shows its display format: a non-breaking space
    // between thousands and two decimals.
    code->Editor()->setFocus(Qt::TabFocusReason);
    QCOMPARE(price->EditValue(), QVariant(1234.5));
    QCOMPARE(qobject_cast<QLineEdit *>(price->Editor())->text(), QString("1" + QString(QChar(0x00A0)) + "234,50"));
    // A text that is no number is refused with EConvertError and the stored value is left as it
    // was.
    try {
        price->SetEditValue(QStringLiteral("abc"));
        QFAIL("a text that is no number was taken");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'abc' - неверное значение с плавающей точкой"));
    }
    QCOMPARE(price->EditValue(), QVariant(1234.5));
}

enum class Gesture { KeyDown, Wheel, Click };
Q_DECLARE_METATYPE(Gesture)

void TestRibbon::sellerBoxThatCannotBeSelected_data()
{
    QTest::addColumn<bool>("canSelect");
    QTest::addColumn<Gesture>("gesture");
    // Every gesture is tried on a box that cannot be selected and on one that can: six rows in
    // all.
    for (bool canSelect : {false, true}) {
        const char *prefix = canSelect ? "selectable, " : "not selectable, ";
        QTest::addRow("%skey down", prefix) << canSelect << Gesture::KeyDown;
        QTest::addRow("%swheel", prefix) << canSelect << Gesture::Wheel;
        QTest::addRow("%sclick", prefix) << canSelect << Gesture::Click;
    }
}

// The seller box is filled at start-up and then cannot be selected: the seller's name shows, and
// no key, wheel or click changes it or opens its list. The same gestures work on a selectable box.
void TestRibbon::sellerBoxThatCannotBeSelected()
{
    QFETCH(bool, canSelect);
    QFETCH(Gesture, gesture);
    auto *person = find<TBarEditItem>("brcmbxPerson");
    // The value is the middle item, so one step down reaches the last.
    person->SetItems({QStringLiteral("Иванова"), QStringLiteral("Петрова"), QStringLiteral("Сидорова")});
    person->SetEditValue(QStringLiteral("Петрова"));
    person->SetCanSelect(canSelect);
    int changes = 0;
    // The counter is attached after the value is set, so it counts only changes the gesture makes.
    person->OnCurChange = [&changes](TBarEditItem *) { ++changes; };
    auto *combo = qobject_cast<QComboBox *>(person->Editor());
    QCOMPARE(combo->currentText(), QStringLiteral("Петрова"));
    // A box that cannot be selected takes no focus, so keys cannot reach it.
    QCOMPARE(combo->focusPolicy() == Qt::NoFocus, !canSelect);

    switch (gesture) {
    case Gesture::KeyDown:
        QTest::keyClick(combo, Qt::Key_Down);
        break;
    case Gesture::Wheel: {
        const QPointF at = QRectF(combo->rect()).center();
        // An angle delta of -120 is one wheel notch turned toward the user, one step down the
        // list.
        QWheelEvent wheel(at, combo->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(combo, &wheel);
        break;
    }
    case Gesture::Click:
        // A click opens the list only on a selectable box; the wait of up to 1000 ms covers the
        // popup's opening.
        testenv::click(combo->lineEdit());
        QTRY_COMPARE_WITH_TIMEOUT(combo->view()->isVisible(), canSelect, 1000);
        // Down, then Return in the open list chooses the item below the current one.
        if (canSelect)
            QTest::keyClick(combo->view(), Qt::Key_Down);
        if (canSelect)
            QTest::keyClick(combo->view(), Qt::Key_Return);
        break;
    }
    // Each gesture moves at most one item, so a selectable box shows the last item after exactly
    // one change.
    const QString shown = canSelect ? QStringLiteral("Сидорова") : QStringLiteral("Петрова");
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(person->EditValue(), QVariant(shown));
    QCOMPARE(changes, canSelect ? 1 : 0);
}

// Filling a combo as the window does: the editor made a combo (kept when it is one), its list
// replaced, its value set, also a value that is not in the list.
void TestRibbon::comboEditorIsKeptAndFilled()
{
    auto *trader = find<TBarEditItem>("brcmbxTrader");
    QWidget *editor = trader->Editor();
    trader->SetEditorKind(TBarEditItem::ekComboBox);
    // Asking for a combo when the editor already is one keeps the same widget.
    QCOMPARE(trader->Editor(), editor);
    trader->SetItems({QStringLiteral("ООО Ромашка"), QStringLiteral("ИП Петров")});
    trader->SetEditValue(QStringLiteral("ИП Петров"));
    auto *combo = qobject_cast<QComboBox *>(editor);
    QCOMPARE(combo->currentIndex(), 1);
    // A value not in the list still shows as the box's text.
    trader->SetEditValue(QStringLiteral("Не из списка"));
    QCOMPARE(combo->currentText(), QStringLiteral("Не из списка"));
    // Replacing the list keeps the text shown, and a null value clears it.
    trader->SetItems({QStringLiteral("ЗАО Вектор")});
    QCOMPARE(combo->currentText(), QStringLiteral("Не из списка"));
    trader->SetEditValue(QVariant());
    QCOMPARE(combo->currentText(), QString());

    // A text item made a combo gets a new editor that shows the stored value.
    auto *name = find<TBarEditItem>("bredtMark");
    name->SetEditValue(QStringLiteral("Хлеб"));
    // Here the text editor is replaced, and the new combo shows the stored value.
    name->SetEditorKind(TBarEditItem::ekComboBox);
    QVERIFY(qobject_cast<QComboBox *>(name->Editor()));
    QCOMPARE(qobject_cast<QComboBox *>(name->Editor())->currentText(), QStringLiteral("Хлеб"));
}

void TestRibbon::actionImagesAreThirteenDistinctPictures()
{
    QObject owner;
    const TImageList *images = NewActionImages(&owner);
    // 13 images, each 32×32 and with more than 150 of its 1024 pixels mostly opaque.
    QCOMPARE(images->Count(), 13);
    QList<QImage> pictures;
    for (int i = 0; i < images->Count(); ++i) {
        const QImage normal = images->Icon(i).pixmap(32, 32).toImage();
        QCOMPARE(normal.size(), QSize(32, 32));
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(normal.pixel(x, y)) > 128;
        QVERIFY2(opaque > 150, qPrintable(QString::number(i)));
        // No two pictures are the same, and each disabled form differs from its normal one and
        // holds no vivid pixel.
        QVERIFY(!pictures.contains(normal));
        pictures << normal;
        const QImage faded = images->Icon(i).pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        QVERIFY(faded != normal);
        QCOMPARE(vividPixels(faded, faded.rect()), 0);
    }
    // Numbers outside 0 to 12 give null icons.
    QVERIFY(images->Icon(13).isNull());
    QVERIFY(images->Icon(-1).isNull());
}

// RARAZADO_RIBBON_SHOTS=DIR: a picture of each tab of the ribbon, of the ribbon with its working
// actions disabled and of the ribbon in the narrowest window, with the skin on, for a person to look
// at (run under Xvfb).
void TestRibbon::screenshots()
{
    const QString folder = qEnvironmentVariable("RARAZADO_RIBBON_SHOTS");
    // Skipped unless a folder is given; the folder is created if it does not exist.
    if (folder.isEmpty())
        QSKIP("RARAZADO_RIBBON_SHOTS is not set");
    QVERIFY(QDir().mkpath(folder));
    // Sample values fill the boxes and editors so the pictures show them in use.
    find<TBarEditItem>("brcmbxPerson")->SetItems({QStringLiteral("Иванова Мария")});
    find<TBarEditItem>("brcmbxPerson")->SetEditValue(QStringLiteral("Иванова Мария"));
    find<TBarEditItem>("brcmbxPerson")->SetCanSelect(false);
    find<TBarEditItem>("brcmbxTrader")->SetItems({QStringLiteral("ИП Соколов А. В.")});
    find<TBarEditItem>("brcmbxTrader")->SetEditValue(QStringLiteral("ИП Соколов А. В."));
    find<TBarEditItem>("bredtMark")->SetEditValue(QStringLiteral("хлеб"));
    find<TBarEditItem>("bredtPrice")->SetEditValue(24.5);
    TRibbon *ribbon = m_main->ribbon();
    const auto save = [&](const QString &name) {
        // The short wait lets pending layout and painting run before the ribbon is grabbed.
        QTest::qWait(50);
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        QVERIFY2(ribbon->grab().save(file, "PNG"), qPrintable(file));
    };
    for (TRibbonTab *tab : ribbon->Tabs()) {
        ribbon->SetActiveTab(tab);
        save(tab->objectName());
    }
    // Every action the window carries is disabled except settings and about, to picture the faded
    // buttons.
    for (QAction *action : m_main->window()->actions())
        if (action->objectName() != QLatin1String("actPref") && action->objectName() != QLatin1String("actAbout"))
            action->setEnabled(false);
    ribbon->SetActiveTabIndex(0);
    save(QStringLiteral("tabSales-disabled"));
    // The narrowest window: the groups scroll.
    m_main->window()->resize(700, 473);
    save(QStringLiteral("tabSales-narrow"));
    ribbon->ActiveTab()->ScrollTo(1000);
    save(QStringLiteral("tabSales-narrow-scrolled"));
}

// tst_ribbon.moc, included after, holds the meta-object code for the Q_OBJECT class declared in
// this file.
RZ_TEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
