/*
 * Presents the rows of the data set behind a TDataSource as a Qt table, one column per view
 * column, bound to the field its FieldName finds. A whole change resets the model. A single
 * inserted, removed or changed row is announced by itself, unless a column is sorted: then every
 * change resets, because the sorted order is built anew. View rows map to data rows through
 * m_order while sorted, and one to one otherwise. CursorMoved tells the view the set's current row
 * and whether rows shifted before it moved.
 */
#include "GridModel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/grid/GridColumn.h"
#include "platform/widgets/grid/GridView.h"

#include <algorithm>

GridModel::GridModel(TcxGridDBTableView *view) : QAbstractTableModel(view), m_view(view) {}

TClientDataSet *GridModel::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void GridModel::SetDataSource(TDataSource *source)
{
    // Without this, the old source's signals would keep reaching this model after a switch.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &TDataSource::DataSetChanged, this, &GridModel::reset);
        connect(source, &TDataSource::StateChanged, this, [this] {
            // A set opened or closed by itself tells its rows with the reset that follows.
            if (DataSet() && DataSet()->Active() && m_fields.empty())
                bindFields();
        });
        connect(source, &TDataSource::RowInserted, this, &GridModel::rowInserted);
        connect(source, &TDataSource::RowRemoved, this, &GridModel::rowRemoved);
        connect(source, &TDataSource::RowChanged, this, &GridModel::rowChanged);
        // m_shifted is raised by an insert or a removal and reported with the next scroll only,
        // then cleared.
        connect(source, &TDataSource::DataSetScrolled, this, [this](int row) {
            const bool shifted = m_shifted;
            m_shifted = false;
            Q_EMIT CursorMoved(row, shifted);
        });
    }
    reset();
}

void GridModel::bindFields()
{
    // Every column gets a slot, null while the set is closed or when no field has that name, so
    // FieldOf can return null for it.
    m_fields.assign(static_cast<size_t>(m_view->ColumnCount()), nullptr);
    TClientDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    for (int c = 0; c < m_view->ColumnCount(); ++c)
        m_fields[static_cast<size_t>(c)] = ds->FindField(m_view->Columns(c)->FieldName);
}

void GridModel::reset()
{
    // Row count, fields and order all change between begin and end, so no view reads a half-built
    // model.
    beginResetModel();
    TClientDataSet *ds = DataSet();
    m_rows = ds && ds->Active() ? ds->VisibleRowCount() : 0;
    bindFields();
    buildOrder();
    endResetModel();
    m_shifted = false;
    Q_EMIT RowsChangedInData();
    // A closed set reports -1; a reset always counts as shifted.
    Q_EMIT CursorMoved(ds && ds->Active() ? ds->CurrentRow() : -1, true);
}

void GridModel::SortChanged()
{
    // When several columns carry a sort order, the last of them in column order wins.
    m_sortColumn = -1;
    for (int c = 0; c < m_view->ColumnCount(); ++c)
        if (m_view->Columns(c)->SortOrder() != soNone) {
            m_sortColumn = c;
            m_descending = m_view->Columns(c)->SortOrder() == soDescending;
        }
    reset();
}

// The rows in the order of the sorted column (the grid's own sort, on top of the set's order).
void GridModel::buildOrder()
{
    m_order.clear();
    m_viewOf.clear();
    TClientDataSet *ds = DataSet();
    if (m_sortColumn < 0 || !ds || !ds->Active())
        return;
    TField *field = m_fields[static_cast<size_t>(m_sortColumn)];
    if (!field)
        return;
    const std::shared_ptr<const std::vector<int>> order = ds->OrderOf(field, true);
    m_order.assign(order->begin(), order->end());
    if (m_descending)
        std::reverse(m_order.begin(), m_order.end());
    // A record being inserted is not among the ordered rows: it shows last.
    if (ds->State() == dsInsert) {
        // Example: insertAt 2 and order [3,0,2,1] become [4,0,3,1,2], because the new record took
        // index 2 in the set and pushed the later rows up.
        const int insertAt = ds->CurrentRow();
        for (int &r : m_order)
            if (r >= insertAt)
                ++r;
        m_order.push_back(insertAt);
    }
    // m_viewOf is the inverse of m_order; a data row missing from the order keeps -1.
    m_viewOf.assign(static_cast<size_t>(m_rows), -1);
    for (size_t v = 0; v < m_order.size(); ++v)
        if (m_order[v] >= 0 && m_order[v] < m_rows)
            m_viewOf[static_cast<size_t>(m_order[v])] = static_cast<int>(v);
}

void GridModel::rowInserted(int row)
{
    m_shifted = true;
    if (sorted()) { // the sorted order is built anew: rows of a sorted grid seldom come one by one
        reset();
        return;
    }
    // Views may read rows from inside beginInsertRows, while m_rows still holds the old count;
    // DataRow uses this pair to shift them then.
    m_announcedRow = row;
    m_announcedShift = 1;
    beginInsertRows(QModelIndex(), row, row);
    m_announcedRow = -1;
    ++m_rows;
    endInsertRows();
    Q_EMIT RowsChangedInData();
}

void GridModel::rowRemoved(int row)
{
    m_shifted = true;
    if (sorted()) {
        reset();
        return;
    }
    if (row < 0 || row >= m_rows)
        return;
    m_announcedRow = row;
    m_announcedShift = -1;
    beginRemoveRows(QModelIndex(), row, row);
    m_announcedRow = -1;
    --m_rows;
    endRemoveRows();
    Q_EMIT RowsChangedInData();
}

void GridModel::rowChanged(int row)
{
    if (sorted()) {
        reset();
        return;
    }
    if (row < 0 || row >= m_rows)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_EMIT RowsChangedInData();
}

int GridModel::DataRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= m_rows)
        return -1;
    // During an insert at 3, view row 5 is data row 6. During a removal of 3, view row 3 is gone
    // (-1) and view row 4 is data row 3, since the set has already changed.
    if (m_announcedRow >= 0 && viewRow >= m_announcedRow) { // never while sorted: a sorted model resets
        if (m_announcedShift < 0 && viewRow == m_announcedRow)
            return -1;
        return viewRow + m_announcedShift;
    }
    return m_order.empty() ? viewRow : m_order[static_cast<size_t>(viewRow)];
}

int GridModel::ViewRow(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_rows)
        return -1;
    if (m_order.empty())
        return dataRow;
    return m_viewOf[static_cast<size_t>(dataRow)];
}

TField *GridModel::FieldOf(int column) const
{
    return column >= 0 && column < static_cast<int>(m_fields.size()) ? m_fields[static_cast<size_t>(column)] : nullptr;
}

QVariant GridModel::Value(int viewRow, int column) const
{
    const TField *field = FieldOf(column);
    const int row = DataRow(viewRow);
    return field && row >= 0 ? field->DataSet()->RecordValue(row, field) : QVariant();
}

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_view->ColumnCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const TField *field = FieldOf(column);
        const int row = DataRow(index.row());
        // Asks for the display text with true, where the delegate's editor asks with false.
        return field && row >= 0 ? field->Text(field->DataSet()->RecordValue(row, field), true) : QString();
    }
    case Qt::EditRole:
    case ValueRole:
        return Value(index.row(), column);
    case Qt::TextAlignmentRole:
        return int(m_view->Columns(column)->Properties.AlignmentHorz | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        // An invalid colour becomes a null variant, so the delegate falls back to the palette.
        const QColor color = m_view->LookOf(index.row(), column).background;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor color = m_view->LookOf(index.row(), column).text;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    // Every valid cell is editable, but the delegate's setModelData writes nothing; the view
    // writes the value itself.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header has no texts.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_view->ColumnCount())
        return QVariant();
    const TcxGridDBColumn *column = m_view->Columns(section);
    switch (role) {
    case Qt::DisplayRole: return column->Caption;
    case Qt::TextAlignmentRole: return QVariant::fromValue(column->HeaderAlignment);
    default: return QVariant();
    }
}
