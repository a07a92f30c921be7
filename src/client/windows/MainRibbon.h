#pragma once
// The main window's actions and ribbon as tables, and the two steps that build them: the actions in
// their list order (the order in which the shortcut store lists and applies them), the ribbon's
// tabs, the groups of each tab and the items of each group. The window builds itself from these
// tables and so does the ribbon's test, so that the test sees what the seller sees.

#include "platform/widgets/RibbonBar.h"

#include <QList>

class QAction;
class QWidget;
class TActionList;
class TBarEditItem;
class TRibbon;
class TfrmMain;

struct MainActionRow
{
    QAction *TfrmMain::*member; // where the window keeps the action
    const char *name, *category, *caption;
    int image;
    bool enabled;
};

enum class RibbonItemKind { LargeButton, ComboBox, Text, Currency };

struct RibbonItemRow
{
    const char *group, *name;
    RibbonItemKind kind;
    const char *actionOrCaption; // the action of a large button, the caption of an edit item
    const char *hint;
    int width; // 0: the button fits its caption
    TBarItemPosition position;
    const char *displayFormat;      // of a currency editor
    TBarEditItem *TfrmMain::*member; // where the window keeps an edit item; none for a button
};

struct RibbonGroupRow
{
    const char *tab, *name, *caption;
    bool multiLine, oneOnRow;
};

struct RibbonTabRow
{
    const char *name;
    int tag;
    const char *caption;
};

extern const QList<MainActionRow> kMainActions;
extern const QList<RibbonTabRow> kRibbonTabs;
extern const QList<RibbonGroupRow> kRibbonGroups;
extern const QList<RibbonItemRow> kRibbonItems;

// The actions of the table in its order, owned by the window and added to it (a shortcut works
// anywhere in the window), and appended to the list. None has a shortcut.
void CreateMainActions(QWidget *window, TActionList &list);
// The ribbon "rbnMain" with its image list, bar manager and fonts, and the tabs, groups and items of
// the tables; a large button runs the list's action of its name. Everything is owned by the window.
TRibbon *CreateMainRibbon(QWidget *window, const TActionList &actions);
