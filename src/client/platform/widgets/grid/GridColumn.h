#pragma once
// A column of a data-aware grid view, bound to a field of the view's data set by name. It carries
// what the seller sees of the column (caption, alignment, widths, visibility), what he may do in it
// (focus, edit, sort), its in-place editor (text or lookup combo), its footer summary and the event
// of a changed edit value.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class TField;
class TcxGridDBTableView;

// Whether the in-place editor shows its buttons (the lookup's drop-down arrow).
enum TcxShowEditButtons { isebDefault, isebNever, isebAlways };

// Footer summaries.
enum TcxSummaryKind { skNone, skCount, skSum };

enum TcxSortOrder { soNone, soAscending, soDescending };

// The kinds of in-place editor a column may have.
enum class TcxEditorKind { Default, Text, LookupComboBox };

struct TcxGridColumnOptions
{
    bool Focusing = true;
    bool Editing = true;
    bool Sorting = true;
    bool FilteringPopup = true;
    bool Filtering = true;
    bool IncSearch = true;
    TcxShowEditButtons ShowEditButtons = isebDefault;
};

// A column of a lookup editor's drop-down list.
struct TcxLookupListColumn
{
    QString FieldName;
    int MinWidth = 0;
    bool Sorting = false;
    TcxSortOrder SortOrder = soNone;
};

// The editor's settings ("Properties"): cell alignment for both kinds; the list settings of a
// lookup combo, whose list, key and shown value come from the bound lookup field.
struct TcxEditProperties
{
    Qt::Alignment AlignmentHorz = Qt::AlignLeft; // Qt::AlignLeft unless set
    bool AlignmentSet = false;
    bool ShowHeader = true;       // the list shows column headers
    bool CaseInsensitive = false; // the list sorts and searches without regard to letter case
    // What the seller reads when the text typed into a lookup names no item of its list, "%1" the
    // text; empty: the grid's own words.
    QString NotInListText;
    QList<TcxLookupListColumn> ListColumns;

    void SetAlignment(Qt::Alignment horizontal)
    {
        AlignmentHorz = horizontal;
        AlignmentSet = true;
    }
};

class TcxGridDBColumn
{
public:
    using TEditValueChanged = std::function<void(QWidget *Editor)>;

    TcxGridDBColumn(TcxGridDBTableView *view, int index) : m_view(view), m_index(index) {}
    TcxGridDBColumn(const TcxGridDBColumn &) = delete;
    TcxGridDBColumn &operator=(const TcxGridDBColumn &) = delete;

    TcxGridDBTableView *GridView() const { return m_view; }
    int Index() const { return m_index; } // in the view's column order

    QString FieldName; // DataBinding.FieldName
    QString Caption;
    Qt::Alignment HeaderAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int MinWidth = 20;
    int Width = 0; // 0: from the field's display width
    bool Visible = true;
    TcxGridColumnOptions Options;
    TcxSummaryKind FooterKind = skNone; // Summary.FooterKind
    // The grid sorts its rows by one column: setting an order here takes it from any other column.
    TcxSortOrder SortOrder() const { return m_sortOrder; }
    void SetSortOrder(TcxSortOrder order);

    // The editor kind; changing it gives the column fresh editor properties.
    TcxEditorKind EditorKind() const { return m_editorKind; }
    void SetEditorKind(TcxEditorKind kind);
    TcxEditProperties Properties;
    // Raised when the in-place editor's value changes: a lookup item chosen, a text committed.
    TEditValueChanged OnEditValueChanged;

    // The bound field of the view's data set; none while the view has no open data set.
    TField *Field() const;
    // The value of the focused record; setting it writes through the view into that record.
    QVariant EditValue() const;
    void SetEditValue(const QVariant &value);

private:
    TcxGridDBTableView *m_view;
    int m_index; // columns are only appended, and cleared all at once
    TcxEditorKind m_editorKind = TcxEditorKind::Default;
    TcxSortOrder m_sortOrder = soNone;
};
