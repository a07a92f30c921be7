/*
 * A ribbon made of a tab strip over a panel. Each TRibbonTab is a child widget that covers the
 * panel inset by one pixel, and only the active tab is shown. Tab headers are not widgets:
 * TabHeaderRect works out each one from the caption widths in the tab header font, and both hit
 * testing in TabAt and painting use it. Mouse tracking keeps m_hotTab under the pointer for the
 * hover look. The font setters push their changes to each tab's groups.
 */
#include "Ribbon.h"

#include "RibbonBar.h"
#include "RibbonLook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRibbonHeight = 130;
}

TRibbon::TRibbon(TBarManager *barManager, QWidget *parent)
    : QWidget(parent), m_barManager(barManager), m_groupFont(font()),
      m_groupFontColor(palette().color(QPalette::WindowText)), m_groupHeaderFont(font()),
      m_groupHeaderColor(palette().color(QPalette::WindowText)), m_tabHeaderFont(font())
{
    // The height is fixed; the tab strip takes its part from the tab header font and the panel
    // takes the rest.
    setFixedHeight(kRibbonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Tracking delivers moves without a button held, which the hot-tab highlight needs.
    setMouseTracking(true);
}

QColor TRibbon::WindowColor() { return RibbonLook::WindowColor(); }

TRibbonTab *TRibbon::AddTab(const QString &name, const QString &caption, int tag)
{
    // A new tab starts hidden and is shown only when it becomes active.
    auto *tab = new TRibbonTab(this, caption, tag);
    tab->setObjectName(name);
    tab->hide();
    m_tabs.append(tab);
    placeTabs();
    // The first tab added becomes active; later tabs wait to be picked.
    if (!m_activeTab)
        SetActiveTab(tab);
    update();
    return tab;
}

void TRibbon::SetActiveTabIndex(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < m_tabs.size())
        SetActiveTab(m_tabs.at(index));
}

void TRibbon::SetActiveTab(TRibbonTab *tab)
{
    // Selecting the active tab again, or a tab that belongs to another ribbon, does nothing and
    // fires no OnTabChanged.
    if (tab == m_activeTab || !m_tabs.contains(tab))
        return;
    if (m_activeTab)
        m_activeTab->hide();
    m_activeTab = tab;
    tab->show();
    update();
    // The callback runs after the new tab is shown and the old one hidden.
    if (OnTabChanged)
        OnTabChanged(this);
}

void TRibbon::SetGroupFont(const QFont &font, const QColor &color)
{
    m_groupFont = font;
    m_groupFontColor = color;
    // Each group re-reads the group font itself through FollowRibbonFonts.
    for (TRibbonTab *tab : m_tabs)
        for (TBar *group : tab->Groups())
            group->FollowRibbonFonts();
}

void TRibbon::SetGroupHeaderFont(const QFont &font, const QColor &color)
{
    m_groupHeaderFont = font;
    m_groupHeaderColor = color;
    for (TRibbonTab *tab : m_tabs)
        for (TBar *group : tab->Groups()) {
            // The header font changes a group's size, so its geometry is recomputed as well as
            // repainted.
            group->updateGeometry();
            group->update();
        }
}

void TRibbon::SetTabHeaderFont(const QFont &font)
{
    m_tabHeaderFont = font;
    // The tab header font sets the strip's height, so the panel and every tab must move.
    placeTabs();
    update();
}

// Example: a font 15 pixels high gives a strip 24 pixels high.
int TRibbon::tabStripHeight() const { return QFontMetrics(m_tabHeaderFont).height() + 9; }

QRect TRibbon::panelRect() const
{
    // The panel starts one pixel up, so its top border shares a row with the bottom of the strip,
    // where the active header meets it.
    return QRect(0, tabStripHeight() - 1, width(), height() - tabStripHeight() + 1);
}

void TRibbon::placeTabs()
{
    // Tabs are inset one pixel so the panel's border stays visible around them.
    const QRect inside = panelRect().adjusted(1, 1, -1, -1);
    for (TRibbonTab *tab : m_tabs)
        tab->setGeometry(inside);
}

void TRibbon::resizeEvent(QResizeEvent *) { placeTabs(); }

QRect TRibbon::TabHeaderRect(int index) const
{
    const QFontMetrics metrics(m_tabHeaderFont);
    int x = RibbonLook::TabStripLeft;
    for (int i = 0; i < index; ++i)
        x += metrics.horizontalAdvance(m_tabs.at(i)->Caption()) + 2 * RibbonLook::TabPadding + 1;
    const int width = metrics.horizontalAdvance(m_tabs.at(index)->Caption()) + 2 * RibbonLook::TabPadding;
    // The index must be in range; every caller loops within m_tabs.
    return QRect(x, 3, width, tabStripHeight() - 2); // its last line covers the panel's border
}

TRibbonTab *TRibbon::TabAt(const QPoint &point) const
{
    for (int i = 0; i < m_tabs.size(); ++i)
        if (TabHeaderRect(i).contains(point))
            return m_tabs.at(i);
    return nullptr;
}

void TRibbon::mousePressEvent(QMouseEvent *event)
{
    // Only the left button switches tabs; the event still reaches the base class.
    if (event->button() == Qt::LeftButton)
        if (TRibbonTab *tab = TabAt(event->position().toPoint()))
            SetActiveTab(tab);
    QWidget::mousePressEvent(event);
}

void TRibbon::mouseMoveEvent(QMouseEvent *event)
{
    setHotTab(TabAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TRibbon::leaveEvent(QEvent *event)
{
    setHotTab(nullptr);
    QWidget::leaveEvent(event);
}

void TRibbon::setHotTab(TRibbonTab *tab)
{
    // Repaints only when the pointer crosses onto another header, not on every move.
    if (tab == m_hotTab)
        return;
    m_hotTab = tab;
    update();
}

void TRibbon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), RibbonLook::WindowColor());
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF panel = QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    fill.setColorAt(0, RibbonLook::PanelTop());
    fill.setColorAt(1, RibbonLook::PanelBottom());
    QPainterPath outline;
    outline.addRoundedRect(panel, 3, 3);
    painter.fillPath(outline, fill);
    painter.setPen(RibbonLook::PanelBorder());
    painter.drawPath(outline);

    // Headers are painted after the panel, so the active header's fill covers the panel's border
    // beneath it.
    for (int i = 0; i < m_tabs.size(); ++i)
        paintTabHeader(painter, i);
}

// The active tab's header is open towards the panel, so tab and panel read as one sheet.
void TRibbon::paintTabHeader(QPainter &painter, int index) const
{
    const TRibbonTab *tab = m_tabs.at(index);
    QRectF header = QRectF(TabHeaderRect(index)).adjusted(0.5, 0.5, -0.5, 0.5);
    // An inactive header is cut 1.5 pixels short, so it stops on the panel's border instead of
    // reaching past it.
    if (tab != m_activeTab)
        header.setBottom(header.bottom() - 1.5);
    // Only the active and hot headers get a shape; the others show just their caption on the
    // window colour.
    if (tab == m_activeTab || tab == m_hotTab) {
        QPainterPath shape;
        shape.moveTo(header.bottomLeft());
        shape.lineTo(header.left(), header.top() + 3);
        shape.quadTo(header.topLeft(), QPointF(header.left() + 3, header.top()));
        shape.lineTo(header.right() - 3, header.top());
        shape.quadTo(header.topRight(), QPointF(header.right(), header.top() + 3));
        shape.lineTo(header.bottomRight());
        QLinearGradient fill(header.topLeft(), header.bottomLeft());
        // The active header fades from white to the panel's top colour, so it merges with the
        // panel.
        fill.setColorAt(0, tab == m_activeTab ? QColor(Qt::white) : RibbonLook::TabHot());
        fill.setColorAt(1, tab == m_activeTab ? RibbonLook::PanelTop() : RibbonLook::TabHot());
        painter.fillPath(shape, fill);
        painter.setPen(RibbonLook::PanelBorder());
        painter.drawPath(shape);
    }
    painter.setFont(m_tabHeaderFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(header, Qt::AlignCenter, tab->Caption());
}
