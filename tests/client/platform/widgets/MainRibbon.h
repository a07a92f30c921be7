#pragma once
// The main window's ribbon, assembled from its tables (tabs, groups, items, actions) on a window of
// the main window's width: what the seller sees above the grids.

#include "platform/widgets/RibbonBar.h"

#include <QWidget>
#include <memory>

class QAction;
class TBarManager;
class TImageList;
class TRibbon;

struct ActionRow
{
    const char *name;
    const char *category;
    const char *caption;
    int image;
    bool enabled;
};

enum class ItemKind { Large, Combo, Text, Currency };

struct ItemRow
{
    const char *group;
    const char *name;
    ItemKind kind;
    const char *actionOrCaption; // the action of a large button, the caption of an edit item
    const char *hint;
    int width; // 0: the button fits its caption
    TBarItemPosition position;
};

struct GroupRow
{
    const char *tab;
    const char *name;
    const char *caption;
    bool multiLine;
    bool oneOnRow;
};

struct TabRow
{
    const char *name;
    int tag;
    const char *caption;
};

extern const QList<ActionRow> kActions;
extern const QList<TabRow> kTabs;
extern const QList<GroupRow> kGroups;
extern const QList<ItemRow> kItems;

class MainRibbon
{
public:
    MainRibbon();
    ~MainRibbon();

    QWidget *window() const { return m_window.get(); }
    TRibbon *ribbon() const { return m_ribbon; }
    TBarManager *manager() const { return m_manager; }
    QAction *action(const QString &name) const;
    template <class T> T *find(const QString &name) const { return m_window->findChild<T *>(name); }

private:
    void makeActions();
    void makeTabs();

    std::unique_ptr<QWidget> m_window;
    TImageList *m_images = nullptr;
    TBarManager *m_manager = nullptr;
    TRibbon *m_ribbon = nullptr;
};
