/*
 * Column methods that work through the view: sorting clears every column's order, and the field
 * and its value come through the view's data set.
 */
#include "GridColumn.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridView.h"

void TcxGridDBColumn::SetSortOrder(TcxSortOrder order)
{
    for (int c = 0; c < m_view->ColumnCount(); ++c)
        m_view->Columns(c)->m_sortOrder = soNone;
    m_sortOrder = order;
    m_view->LayoutChanged();
}

void TcxGridDBColumn::SetEditorKind(TcxEditorKind kind)
{
    m_editorKind = kind;
    Properties = TcxEditProperties();
}

TField *TcxGridDBColumn::Field() const
{
    TClientDataSet *ds = m_view->DataSet();
    // A missing or closed data set gives no field.
    return ds && ds->Active() ? ds->FindField(FieldName) : nullptr;
}

QVariant TcxGridDBColumn::EditValue() const
{
    const TField *field = Field();
    return field ? field->Value() : QVariant();
}

void TcxGridDBColumn::SetEditValue(const QVariant &value) { m_view->WriteField(this, value); }
