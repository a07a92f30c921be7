/*
 * Shows one ribbon tab as a window onto a wider content widget. The groups sit in a horizontal
 * layout in m_content, which is sized to the layout's minimum width and slid left by m_offset.
 * placeContent is the one place that clamps the offset, sizes the content and shows the arrows. It
 * runs after each added group, scroll, resize and layout request. The arrows step the offset by
 * kScrollStep, and an application-wide focus watch scrolls a focused widget among the groups out
 * from under the arrows.
 */
#include "RibbonTab.h"

#include "Ribbon.h"
#include "RibbonBar.h"
#include "RibbonLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kArrowWidth = 14;
constexpr int kScrollStep = 80;

// An arrow at an edge of the panel that scrolls the groups, drawn as a strip of the panel.
class ScrollArrow : public QAbstractButton
{
public:
    ScrollArrow(Qt::ArrowType direction, QWidget *parent) : QAbstractButton(parent), m_direction(direction)
    {
        // Holding the arrow down keeps scrolling, one step at a time.
        setAutoRepeat(true);
        // Clicking an arrow leaves the input focus where it is.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        // The arrows stay hidden until placeContent finds something to scroll.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF strip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(strip.topLeft(), strip.bottomLeft());
        fill.setColorAt(0, underMouse() ? RibbonLook::HotTop() : RibbonLook::PanelTop());
        fill.setColorAt(1, underMouse() ? RibbonLook::HotBottom() : RibbonLook::PanelBottom());
        QPainterPath shape;
        shape.addRoundedRect(strip, 3, 3);
        painter.fillPath(shape, fill);
        painter.setPen(RibbonLook::PanelBorder());
        painter.drawPath(shape);

        const QPointF centre = strip.center();
        // The sign turns the chevron: its tip points left for LeftArrow and right otherwise.
        const qreal reach = m_direction == Qt::LeftArrow ? -2.5 : 2.5;
        QPainterPath chevron;
        chevron.moveTo(centre.x() - reach, centre.y() - 5);
        chevron.lineTo(centre.x() + reach, centre.y());
        chevron.lineTo(centre.x() - reach, centre.y() + 5);
        painter.setPen(QPen(RibbonLook::GroupBorder().darker(160), 1.6));
        painter.drawPath(chevron);
    }

private:
    Qt::ArrowType m_direction;
};

} // namespace

TRibbonTab::TRibbonTab(TRibbon *ribbon, const QString &caption, int tag)
    : QWidget(ribbon), m_ribbon(ribbon), m_caption(caption), m_tag(tag), m_content(new QWidget(this))
{
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(RibbonLook::PanelMargin, RibbonLook::PanelMargin, RibbonLook::PanelMargin,
                               RibbonLook::PanelMargin);
    layout->setSpacing(RibbonLook::GroupSpacing);
    // The closing stretch keeps the groups packed to the left when the tab is wider than they are.
    layout->addStretch();
    m_left = makeArrow(Qt::LeftArrow, -kScrollStep);
    m_right = makeArrow(Qt::RightArrow, kScrollStep);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { showFocused(now); });
}

// The tab's children go in QWidget's destructor and move the focus as they go: by then this is no
// tab any more, so it stops listening first.
TRibbonTab::~TRibbonTab() { disconnect(m_focusWatch); }

QAbstractButton *TRibbonTab::makeArrow(Qt::ArrowType direction, int step)
{
    auto *arrow = new ScrollArrow(direction, this);
    // ScrollTo clamps, so clicks past either end stop at the limit.
    connect(arrow, &QAbstractButton::clicked, this, [this, step] { ScrollTo(m_offset + step); });
    return arrow;
}

TBar *TRibbonTab::AddGroup(const QString &name, const QString &caption)
{
    auto *group = new TBar(m_ribbon, caption, m_content);
    group->setObjectName(name);
    auto *row = static_cast<QHBoxLayout *>(m_content->layout());
    row->insertWidget(row->count() - 1, group); // before the closing stretch
    m_groups.append(group);
    placeContent();
    return group;
}

int TRibbonTab::overflow() const
{
    // Example: groups needing 900 in a tab 700 wide give 200, and the offset ranges over 0..200.
    // When the groups fit, this is 0.
    return qMax(0, m_content->layout()->minimumSize().width() - width());
}

void TRibbonTab::ScrollTo(int offset)
{
    m_offset = qBound(0, offset, overflow());
    placeContent();
}

void TRibbonTab::placeContent()
{
    // The overflow can shrink after the offset was set (a wider tab, a narrower group), so the
    // offset is clamped again here.
    m_offset = qBound(0, m_offset, overflow());
    // The content is the tab's width plus the overflow, which is the layout's minimum width when
    // the groups overflow, shifted left by the offset.
    m_content->setGeometry(-m_offset, 0, width() + overflow(), height());
    m_left->setGeometry(0, 0, kArrowWidth, height());
    m_right->setGeometry(width() - kArrowWidth, 0, kArrowWidth, height());
    // Each arrow shows only while there is more to scroll its way.
    m_left->setVisible(m_offset > 0);
    m_right->setVisible(m_offset < overflow());
    // The content is also a child of the tab; raising the arrows keeps them on top of it.
    m_left->raise();
    m_right->raise();
}

void TRibbonTab::showFocused(QWidget *focused)
{
    // Focus outside this tab's groups, or no focus at all, moves nothing.
    if (!focused || !m_content->isAncestorOf(focused))
        return;
    const QRect shown(focused->mapTo(this, QPoint()), focused->size());
    // Example: a widget whose left edge lands at x 5 scrolls back by 5 - 14 = -9, clear of the
    // left arrow. ScrollTo clamps the result.
    if (shown.left() < kArrowWidth)
        ScrollTo(m_offset + shown.left() - kArrowWidth);
    else if (shown.right() > width() - kArrowWidth)
        ScrollTo(m_offset + shown.right() - width() + kArrowWidth);
}

bool TRibbonTab::event(QEvent *event)
{
    // The groups' widths changed: the overflow did too.
    if (event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::event(event);
}

// A new width changes the overflow.
void TRibbonTab::resizeEvent(QResizeEvent *) { placeContent(); }
