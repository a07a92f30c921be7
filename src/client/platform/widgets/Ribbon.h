#pragma once
// The ribbon of the main window: a strip of tabs over the panel of the active tab, whose groups
// (bars) hold large buttons bound to actions and edit items. Each tab carries a Tag that the window
// uses to pick the page that belongs to it. OnTabChanged is raised whenever the active tab
// changes, by a click or in code. The ribbon is drawn in the "Blue" colour scheme, takes no
// keyboard focus itself, and is 130 pixels high.
//
// Fonts: the group font (the large buttons' captions; its colour also for the edit items'
// captions), the group header font (the captions under the groups, with its colour) and the tab
// header font (in the window-text colour). The edit items use the bar manager's font.

#include "RibbonTab.h"

#include <QFont>
#include <QList>
#include <QWidget>
#include <functional>

class TBarManager;

class TRibbon : public QWidget
{
    Q_OBJECT
public:
    explicit TRibbon(TBarManager *barManager, QWidget *parent = nullptr);

    TBarManager *BarManager() const { return m_barManager; }

    // A new tab at the end, named as its component. The first tab becomes the active tab.
    TRibbonTab *AddTab(const QString &name, const QString &caption, int tag);
    QList<TRibbonTab *> Tabs() const { return m_tabs; }

    // -1 and nullptr: no tab. Setting a tab that is not the ribbon's, or an index outside the
    // tabs, changes nothing.
    int ActiveTabIndex() const { return int(m_tabs.indexOf(m_activeTab)); }
    void SetActiveTabIndex(int index);
    TRibbonTab *ActiveTab() const { return m_activeTab; }
    void SetActiveTab(TRibbonTab *tab);

    // The window colour the colour scheme gives the form the ribbon stands on ($FFDBBF).
    static QColor WindowColor();

    QFont GroupFont() const { return m_groupFont; }
    QColor GroupFontColor() const { return m_groupFontColor; }
    void SetGroupFont(const QFont &font, const QColor &color);
    QFont GroupHeaderFont() const { return m_groupHeaderFont; }
    QColor GroupHeaderColor() const { return m_groupHeaderColor; }
    void SetGroupHeaderFont(const QFont &font, const QColor &color);
    void SetTabHeaderFont(const QFont &font);

    // The tab whose header lies at the point of the ribbon; nullptr when none.
    TRibbonTab *TabAt(const QPoint &point) const;
    QRect TabHeaderRect(int index) const;

    std::function<void(TRibbon *sender)> OnTabChanged;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int tabStripHeight() const;
    QRect panelRect() const;
    void placeTabs();
    void paintTabHeader(QPainter &painter, int index) const;
    void setHotTab(TRibbonTab *tab);

    TBarManager *m_barManager;
    QList<TRibbonTab *> m_tabs;
    TRibbonTab *m_activeTab = nullptr;
    TRibbonTab *m_hotTab = nullptr;
    QFont m_groupFont;
    QColor m_groupFontColor;
    QFont m_groupHeaderFont;
    QColor m_groupHeaderColor;
    QFont m_tabHeaderFont;
};
