// Footer summaries of a view: count and sum per column, worked out after every change of the rows
// (once for a burst of changes) or when asked, then handed to the after-summary hook.

#include "GridView.h"

#include "platform/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridModel.h"

#include <QTimer>

namespace {

// sum + the figure of `value`; empty when the total is beyond what money holds.
std::optional<Currency> figureSum(Currency sum, const TField &field, const QVariant &value)
{
    try {
        return sum.Plus(field.FigureAmount(value));
    } catch (const Exception &) {
        return std::nullopt;
    }
}

} // namespace

TcxDataSummary::Item &TcxDataSummary::AddFooterItem(TcxGridDBColumn *column, TcxSummaryKind kind)
{
    FooterSummaryItems.append({column, kind});
    return FooterSummaryItems.last();
}

void TcxDataSummary::EndUpdate()
{
    if (m_updates > 0 && --m_updates == 0)
        m_view->scheduleSummary();
}

void TcxDataSummary::Calculate()
{
    m_view->m_summaryDue = false;
    FooterSummaryValues.clear();
    const GridModel *model = m_view->Model();
    for (const Item &item : std::as_const(FooterSummaryItems)) {
        const int column = item.Column ? item.Column->Index() : -1;
        QVariant value;
        if (column >= 0 && item.Kind != skNone) {
            int count = 0;
            const TField *field = model->FieldOf(column);
            // The figures the cells show, added exactly: a running double could end a kopeck off.
            std::optional<Currency> sum = Currency();
            // A record being inserted is not a record yet: the footer counts the rows there are.
            const TClientDataSet *ds = model->DataSet();
            const int inserting = ds && ds->State() == dsInsert ? ds->CurrentRow() : -1;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->DataRow(row) == inserting)
                    continue;
                const QVariant v = model->Value(row, column);
                if (!v.isValid()) {
                    // A row without a figure leaves the sum without one: the figures shown would
                    // add up to another amount than the total of the rows.
                    sum.reset();
                    continue;
                }
                ++count;
                if (item.Kind == skSum && field && sum)
                    sum = figureSum(*sum, *field, v);
            }
            if (item.Kind == skCount)
                value = count;
            else if (field && sum) // no figure at all rather than another amount
                value = field->Text(sum->ToDouble(), true);
        }
        FooterSummaryValues.append(value);
    }
    if (OnAfterSummary)
        OnAfterSummary(*this);
    Q_EMIT m_view->SummaryCalculated();
}

void TcxGridDBTableView::scheduleSummary()
{
    if (m_summary.FooterSummaryItems.isEmpty() || m_summaryDue || m_summary.m_updates > 0)
        return;
    m_summaryDue = true;
    QTimer::singleShot(0, this, [this] {
        if (m_summaryDue)
            m_summary.Calculate();
    });
}

