/*
 * Stacks a table view over its summary footer with no margins or spacing. The footer paints the
 * view's footer summaries at the header sections' positions, so its cells follow the columns'
 * widths and the horizontal scroll. The footer stays hidden until UpdateLayout reads
 * OptionsView.Footer, and the focus given to the grid goes to the view.
 */
#include "Grid.h"

#include "platform/widgets/grid/GridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The footer under the view: one cell per visible column, in line with the header.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(TcxGridDBTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        // New summary values, a resized column or a horizontal scroll each change what the footer
        // shows, so each one repaints it.
        connect(view, &TcxGridDBTableView::SummaryCalculated, this, qOverload<>(&QWidget::update));
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        // One row's height, plus 3 pixels above and below for the cell frames.
        setFixedHeight(view->verticalHeader()->defaultSectionSize() + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        const TcxDataSummary &summary = m_view->Summary();
        const QHeaderView *header = m_view->horizontalHeader();
        // The viewport's x inside the view is added to the header's viewport positions to place
        // the cells in footer coordinates.
        const int offset = m_view->viewport()->x();
        // Items and values are paired by index, up to the shorter of the two lists.
        for (qsizetype i = 0; i < summary.FooterSummaryItems.size() && i < summary.FooterSummaryValues.size(); ++i) {
            const TcxGridDBColumn *column = summary.FooterSummaryItems[i].Column;
            const int section = column ? column->Index() : -1;
            // Items without a column, and items of hidden columns, get no cell.
            if (section < 0 || m_view->isColumnHidden(section))
                continue;
            const QRect cell(offset + header->sectionViewportPosition(section) + 1, 3, header->sectionSize(section) - 2,
                             height() - 6);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(cell.adjusted(3, 0, -3, 0),
                             static_cast<int>(column->Properties.AlignmentHorz | Qt::AlignVCenter),
                             summary.FooterSummaryValues[i].toString());
        }
    }

private:
    TcxGridDBTableView *m_view;
};

} // namespace

TcxGrid::TcxGrid(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new TcxGridDBTableView(this);
    m_footer = new GridFooter(m_view, this);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    m_footer->hide();
    setFocusProxy(m_view);
}

void TcxGrid::UpdateLayout() { m_footer->setVisible(m_view->OptionsView.Footer); }
