/*
 * Lays out and paints one ribbon group. columnsOf turns the item links into columns (one for each
 * large button, and columns of up to three rows of edit items), and arrange turns those columns
 * into rectangles for a given area height. sizeHint runs arrange at the natural height only to
 * measure the group; placeItems runs it at the group's real height and moves the items. Anything
 * that can change sizes (a new item, a layout switch, a font, an item's layout request) calls
 * updateGeometry and then placeItems, so the parent layout and the item positions change together.
 */
#include "RibbonBar.h"

#include "BarLargeButton.h"
#include "Ribbon.h"
#include "RibbonLook.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Both the column break in columnsOf and the natural height in naturalAreaHeight use this count,
// so the two stay in step.
constexpr int kRowsPerColumn = 3;

struct Row
{
    QList<QWidget *> items;
};

struct Column
{
    QWidget *large = nullptr;
    QList<Row> rows;
};

// The columns and rows of a bar's items, by the rules in the header.
QList<Column> columnsOf(const QList<TBarItemLink> &links, bool multiLine, bool oneOnRow)
{
    QList<Column> columns;
    for (const TBarItemLink &link : links) {
        // A large button takes a column of its own and closes the column before it; the next edit
        // item sees columns.last().large and opens a new column.
        if (qobject_cast<TBarLargeButton *>(link.Item)) {
            columns.append(Column{link.Item, {}});
            continue;
        }
        const bool rowOpen = !columns.isEmpty() && !columns.last().large && !columns.last().rows.isEmpty();
        // Example, MultiLine with links A (begins), B (continues), C (begins): A opens column 1,
        // row 1; B joins row 1; C opens row 2. In a plain bar, B and C find an open row and all
        // three share row 1.
        const bool beginsRow = !rowOpen || oneOnRow || (multiLine && link.Position != ipContinuesRow);
        if (beginsRow) {
            // A fourth row, or an edit item after a large button, needs a new column: five items
            // in a OneOnRow bar give columns of 3 and 2 rows.
            if (columns.isEmpty() || columns.last().large || columns.last().rows.size() >= kRowsPerColumn)
                columns.append(Column{});
            columns.last().rows.append(Row{});
        }
        columns.last().rows.last().items.append(link.Item);
    }
    return columns;
}

int rowWidth(const Row &row)
{
    int width = 0;
    for (QWidget *item : row.items)
        width += item->sizeHint().width();
    // The sum of the hinted widths plus one spacing between each pair: items of 60 and 80 give 60
    // + 80 + 2 = 142.
    return width + RibbonLook::RowItemSpacing * (int(row.items.size()) - 1);
}

} // namespace

TBar::TBar(TRibbon *ribbon, const QString &caption, QWidget *parent)
    : QWidget(parent), m_ribbon(ribbon), m_caption(caption)
{
    // The width is fixed to sizeHint, and the tab scrolls its groups when they do not fit. The
    // height expands to fill the panel.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The group font is set before the first sizeHint, so the first measurement already uses it.
    FollowRibbonFonts();
}

void TBar::SetMultiLine(bool multiLine)
{
    m_multiLine = multiLine;
    // updateGeometry makes the parent layout ask for the new width, and placeItems rearranges the
    // items inside the current one.
    updateGeometry();
    placeItems();
}

void TBar::SetOneOnRow(bool oneOnRow)
{
    m_oneOnRow = oneOnRow;
    updateGeometry();
    placeItems();
}

TBarLargeButton *TBar::AddLargeButton(const QString &name, QAction *action, int width)
{
    auto *button = new TBarLargeButton(m_ribbon->BarManager(), action, width, this);
    button->setObjectName(name);
    addLink(button, ipBeginsNewRow);
    return button;
}

TBarEditItem *TBar::AddEditItem(const QString &name, TBarEditItem::TEditorKind kind, const QString &caption,
                                const QString &hint, int width, TBarItemPosition position)
{
    auto *item = new TBarEditItem(m_ribbon->BarManager(), kind, caption, width, this);
    item->setObjectName(name);
    item->SetHint(hint);
    addLink(item, position);
    return item;
}

void TBar::addLink(QWidget *item, TBarItemPosition position)
{
    m_links.append({item, position});
    // Qt does not show on its own a child that is added after its parent is shown.
    item->show();
    updateGeometry();
    placeItems();
}

void TBar::FollowRibbonFonts()
{
    setFont(m_ribbon->GroupFont());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_ribbon->GroupFontColor());
    // Both roles get the colour, so captions drawn as text and as button text take the group font
    // colour.
    colours.setColor(QPalette::ButtonText, m_ribbon->GroupFontColor());
    setPalette(colours);
    updateGeometry();
    update();
}

int TBar::captionBandHeight() const
{
    // The band at the bottom of the group holds the caption. sizeHint adds it and placeItems
    // subtracts it, so the item area lies above it.
    return QFontMetrics(m_ribbon->GroupHeaderFont()).height() + 3;
}

// The height the items need: the tallest large button, or three rows.
int TBar::naturalAreaHeight() const
{
    // Three rows of 22 with four gaps of 2 give 74. A large button with a taller hint raises this.
    int height = kRowsPerColumn * RibbonLook::SmallRowHeight + (kRowsPerColumn + 1) * 2;
    for (const TBarItemLink &link : m_links)
        if (qobject_cast<TBarLargeButton *>(link.Item))
            height = qMax(height, link.Item->sizeHint().height());
    return height;
}

QList<TBar::Placement> TBar::arrange(int areaHeight, int *contentWidth) const
{
    QList<Placement> placements;
    int x = 0;
    const Column *previous = nullptr;
    const QList<Column> columns = columnsOf(m_links, m_multiLine, m_oneOnRow);
    for (const Column &column : columns) {
        // Captions beside editors need more air from a button than buttons need from each other.
        if (previous)
            x += !previous->large == !column.large ? RibbonLook::ColumnSpacing : RibbonLook::KindSpacing;
        previous = &column;
        if (column.large) {
            const int width = column.large->sizeHint().width();
            placements.append({column.large, QRect(x, 0, width, areaHeight)});
            x += width;
            continue;
        }
        const int rows = int(column.rows.size());
        // The free height is split into rows + 1 equal gaps. With an area of 74 and 2 rows, (74 -
        // 44) / 3 = 10, so the rows start at y 10 and 42. qMax keeps the gap at 0 in a group
        // squeezed below its rows.
        const int gap = qMax(0, (areaHeight - rows * RibbonLook::SmallRowHeight) / (rows + 1));
        int columnWidth = 0;
        for (int r = 0; r < rows; ++r) {
            const int y = gap + r * (RibbonLook::SmallRowHeight + gap);
            int itemX = x;
            for (QWidget *item : column.rows[r].items) {
                const int width = item->sizeHint().width();
                placements.append({item, QRect(itemX, y, width, RibbonLook::SmallRowHeight)});
                itemX += width + RibbonLook::RowItemSpacing;
            }
            // A column is as wide as its widest row.
            columnWidth = qMax(columnWidth, rowWidth(column.rows[r]));
        }
        x += columnWidth;
    }
    *contentWidth = x;
    return placements;
}

QSize TBar::sizeHint() const
{
    int contentWidth = 0;
    // Only the width is wanted here; the placements are thrown away.
    arrange(naturalAreaHeight(), &contentWidth);
    const int captionWidth = QFontMetrics(m_ribbon->GroupHeaderFont()).horizontalAdvance(m_caption) + 8;
    // The group is at least as wide as its caption plus 8 pixels of margin.
    const int width = qMax(contentWidth + 2 * RibbonLook::GroupPadding, captionWidth);
    return {width, naturalAreaHeight() + 2 * RibbonLook::GroupPadding + captionBandHeight()};
}

void TBar::placeItems()
{
    const int areaHeight = height() - 2 * RibbonLook::GroupPadding - captionBandHeight();
    int contentWidth = 0;
    const QList<Placement> placements = arrange(areaHeight, &contentWidth);
    // A caption wider than the items centres them under it.
    const int left = qMax(RibbonLook::GroupPadding, (width() - contentWidth) / 2);
    for (const Placement &placement : placements)
        placement.item->setGeometry(placement.rect.translated(left, RibbonLook::GroupPadding));
}

bool TBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: // an item's size changed, a fitted button's caption for one
        // updateGeometry passes the new width up to the tab, whose overflow depends on it.
        updateGeometry();
        placeItems();
        break;
    // A new group font changes the captions' widths, and so the items' hints.
    case QEvent::FontChange:
        updateGeometry();
        placeItems();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TBar::resizeEvent(QResizeEvent *) { placeItems(); }

void TBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel antialiased border on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 3, 3);

    QLinearGradient body(frame.topLeft(), frame.bottomLeft());
    body.setColorAt(0, RibbonLook::GroupTop());
    body.setColorAt(1, RibbonLook::GroupBottom());
    painter.fillPath(outline, body);

    const int band = captionBandHeight();
    const QRectF caption(frame.left(), frame.bottom() - band, frame.width(), band);
    QLinearGradient captionFill(caption.topLeft(), caption.bottomLeft());
    captionFill.setColorAt(0, RibbonLook::GroupCaptionTop());
    captionFill.setColorAt(1, RibbonLook::GroupCaptionBottom());
    painter.save();
    // The clip keeps the caption band's square corners inside the rounded outline. restore removes
    // the clip before the border is drawn.
    painter.setClipPath(outline);
    painter.fillRect(caption, captionFill);
    painter.restore();

    painter.setPen(RibbonLook::GroupBorder());
    painter.drawPath(outline);

    painter.setFont(m_ribbon->GroupHeaderFont());
    painter.setPen(m_ribbon->GroupHeaderColor());
    painter.drawText(caption, Qt::AlignCenter, m_caption);
}
