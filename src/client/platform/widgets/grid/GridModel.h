#pragma once
// The model behind a data-aware grid view: reads the view's data set only through its data source
// and turns the set's row notices into model signals, so a posted row repaints that row and an
// appended one is inserted, never a reset for one row. Rows follow the set's own order, or the
// order of the column the view sorts by.

#include "platform/dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <vector>

class TClientDataSet;
class TField;
class TcxGridDBTableView;

class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Values of a cell the view's painting and tests ask for beyond the standard roles.
    enum Role { ValueRole = Qt::UserRole + 1 };

    explicit GridModel(TcxGridDBTableView *view);

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    TClientDataSet *DataSet() const;

    // The view's columns or their sort order changed.
    void SortChanged();

    // Rows of the view and rows of the set (TClientDataSet::VisibleRowCount numbering).
    int DataRow(int viewRow) const;
    int ViewRow(int dataRow) const;
    // The field bound to a column, while the set is open.
    TField *FieldOf(int column) const;
    QVariant Value(int viewRow, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Every cell may take an editor; the view decides when one opens.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // After the notices of the set were taken: the set's cursor is on `dataRow` (-1: none); `shifted`
    // when rows came, went or were replaced since the last report.
    void CursorMoved(int dataRow, bool shifted);
    void RowsChangedInData(); // values or rows changed: the summary is due again

private:
    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void bindFields();
    void buildOrder();
    bool sorted() const { return m_sortColumn >= 0; }

    TcxGridDBTableView *m_view;
    QPointer<TDataSource> m_source;
    int m_rows = 0;
    std::vector<TField *> m_fields; // per column
    int m_sortColumn = -1;
    bool m_descending = false;
    std::vector<int> m_order;   // view row -> data row while sorted by a column
    std::vector<int> m_viewOf;  // data row -> view row, the inverse of m_order (painting asks per cell)
    bool m_shifted = false;
    // While a row that the set has already added or dropped is announced, the rows the model still
    // counts show what they showed before: from m_announcedRow on they read the set's rows shifted
    // by m_announcedShift, and a dropped row reads nothing.
    int m_announcedRow = -1;
    int m_announcedShift = 0;
};
