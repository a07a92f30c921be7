#pragma once
// A data-aware table view of a grid: its rows are the records of a data set, read through a data
// source, and its focused row IS the set's cursor, both ways. Columns are made in code and bound
// to fields by name. The view edits in place (text and lookup editors), appends, inserts and
// deletes records as its options allow, moves the cell focus the way a keyboard user expects,
// paints content styles and custom cell colours, and keeps footer summaries.
//
// Keys without an editor: arrows, Home/End, PgUp/PgDn, Ctrl+Tab and Ctrl+Shift+Tab move the focus
// over focusable cells, while Tab and Shift+Tab leave the grid for the next or previous control as in
// any form; Enter goes to the next cell when GoToNextCellOnEnter is on, else opens the editor; typing
// opens the editor with the key; Down on the last row and Enter or Ctrl+Tab past the last cell append
// a record when Appending is on (not when the last record is a new one nobody changed); Insert
// inserts, Ctrl+Del deletes (with a question when DeletingConfirmation is on); Esc cancels a record
// being edited. In an editor: Enter commits and moves on, Tab and Up/Down commit and move, Esc throws
// the edit away; when the focus leaves the editor for a widget outside the grid, the edit is committed
// a moment later and that widget keeps the focus. Before the data set posts the record being edited or
// leaves it (a move of its master included), it takes the editor's value first.

#include "platform/widgets/grid/GridColumn.h"
#include "platform/widgets/grid/GridMessages.h"
#include "platform/widgets/grid/GridStyle.h"

#include <QPointer>
#include <QTableView>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class GridModel;
class TClientDataSet;
class TDataSource;
class TField;

// Footer summaries of a view: one item per summed column, their values and the hook that may
// rewrite them after each calculation.
class TcxDataSummary
{
public:
    struct Item
    {
        TcxGridDBColumn *Column = nullptr;
        TcxSummaryKind Kind = skNone;
    };

    QList<Item> FooterSummaryItems;
    QVariantList FooterSummaryValues; // one per item, after a calculation
    std::function<void(TcxDataSummary &)> OnAfterSummary;

    Item &AddFooterItem(TcxGridDBColumn *column, TcxSummaryKind kind = skNone);
    // Changes made between these are calculated once, at the last EndUpdate.
    void BeginUpdate() { ++m_updates; }
    void EndUpdate();
    // Calculates every footer value now, then runs OnAfterSummary.
    void Calculate();

private:
    friend class TcxGridDBTableView;
    explicit TcxDataSummary(TcxGridDBTableView *view) : m_view(view) {}
    TcxGridDBTableView *m_view;
    int m_updates = 0;
};

class TcxGridDBTableView : public QTableView
{
    Q_OBJECT
public:
    explicit TcxGridDBTableView(QWidget *parent = nullptr);
    ~TcxGridDBTableView() override;

    // --- columns
    TcxGridDBColumn *CreateColumn();
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    TcxGridDBColumn *Columns(int index) const { return m_columns.at(static_cast<size_t>(index)).get(); }
    TcxGridDBColumn *GetColumnByFieldName(const QString &fieldName) const;
    int IndexOfColumn(const TcxGridDBColumn *column) const;
    void ClearItems();
    // Columns made or changed between these take effect at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // --- data (DataController.DataSource)
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TClientDataSet *DataSet() const;

    // --- options; visual ones take effect at LayoutChanged, the others when they are used
    struct
    {
        bool Appending = false;
        bool Inserting = true;
        bool Editing = true;
        bool Deleting = true;
        bool DeletingConfirmation = true;
    } OptionsData;
    struct
    {
        bool HeaderAutoHeight = false;
        bool ColumnAutoWidth = false;
        bool Footer = false;
        bool GroupByBox = false;
        QString NoDataToDisplayInfoText = gridmsg::NoData();
    } OptionsView;
    struct
    {
        bool GoToNextCellOnEnter = false;
        bool FocusCellOnCycle = false;
    } OptionsBehavior;
    struct
    {
        bool CellSelect = true;
        bool HideFocusRectOnExit = true;
        bool HideSelection = false;
        bool UnselectFocusedRecordOnExit = true;
    } OptionsSelection;
    struct
    {
        bool ColumnSorting = true;
    } OptionsCustomize;
    struct
    {
        bool ImmediatePost = false;               // dcoImmediatePost: a committed cell posts its record
        bool InsertOnNewItemRowFocusing = false;  // dcoInsertOnNewItemRowFocusing (no new-item row is shown)
    } DataControllerOptions;
    void LayoutChanged(); // applies the visual options and the columns' widths and visibility

    // --- styles
    TcxStyle *ContentStyle() const { return m_content; }
    void SetContentStyle(TcxStyle *style);
    TcxStyle *BackgroundStyle() const { return m_background; }
    void SetBackgroundStyle(TcxStyle *style);
    // May return a style for a cell; none keeps the view's content style.
    std::function<void(TcxGridDBTableView *Sender, int Row, TcxGridDBColumn *Item, TcxStyle *&Style)> OnGetContentStyle;
    // OnGetContentStyle looks at the row alone, not the cell: it is asked once a row.
    bool ContentStyleOfRow = false;

    // --- events
    struct TCustomDrawCellInfo
    {
        int Row;
        TcxGridDBColumn *Column;
        bool Focused;      // the focused cell
        QColor BrushColor; // the background the cell is drawn with; a handler may change it
        bool Done = false; // a handler that drew the cell itself
    };
    std::function<void(TcxGridDBTableView *Sender, TCustomDrawCellInfo &Info)> OnCustomDrawCell;
    // A character typed into an editor: set Key to a null QChar to drop it.
    std::function<void(TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit, QChar &Key)> OnEditKeyPress;
    // An in-place editor was made for a cell, before it takes the focus or its first key.
    std::function<void(TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit)> OnInitEdit;
    // A key going down in an editor: set Key to 0 to consume it.
    std::function<void(TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit, int &Key,
                       Qt::KeyboardModifiers Shift)> OnEditKeyDown;
    // A key going down in the view without an editor: set Key to 0 to consume it.
    std::function<void(TcxGridDBTableView *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(TcxGridDBTableView *Sender, TcxGridDBColumn *Column)> OnColumnHeaderClick;
    // The focused record changed: the seller moved, the set's cursor moved, or the rows were renewed.
    std::function<void(TcxGridDBTableView *Sender, int PrevFocusedRow, int FocusedRow)> OnFocusedRecordChanged;

    TcxDataSummary &Summary() { return m_summary; }

    // --- the focus (Controller)
    int RecordCount() const;
    int FocusedRow() const; // -1 for none
    TcxGridDBColumn *FocusedColumn() const;
    void SetFocusedColumn(TcxGridDBColumn *column);
    // A value of any row as the view shows it (row in view order).
    QVariant RowValue(int row, const TcxGridDBColumn *column) const;

    // --- editing
    QWidget *InplaceEditor() const;
    bool IsEditing() const { return InplaceEditor() != nullptr; }
    // Writes the editor's value into the focused record now; the editor stays open.
    void PostEditValue();
    // Ends the open edit: Accept commits its value as Enter does (a refused value keeps the editor
    // open), else the value is thrown away. The focus stays where it is unless the editor had it.
    void HideEdit(bool Accept);
    // Writes a value into a column's field of the focused record, starting the edit of the record.
    void WriteField(TcxGridDBColumn *column, const QVariant &value);

    // For the model and the delegate: how a cell looks after the styles and the drawing event.
    struct CellLook
    {
        QColor background;   // invalid: the view's own
        QColor text;         // invalid: the view's own
        bool styled = false; // a content style chose the background: the focus still shows over it
        bool drawn = false;  // the drawing event chose it: it is drawn as chosen, focused or not
    };
    GridModel *Model() const { return m_model; }
    CellLook LookOf(int row, int column) const;
    bool CellIsFocused(int row, int column) const;

Q_SIGNALS:
    void SummaryCalculated();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TcxDataSummary;
    friend class GridDelegate;

    // focus moves
    bool focusable(int column) const;
    int nextFocusable(int from, int step) const; // -1 when none
    int firstFocusable() const { return nextFocusable(-1, 1); }
    void focusCell(int row, int column);
    void moveToRow(int row);
    void cycleForward();
    bool appendRecord();
    void syncFromCursor(int dataRow, bool shifted);
    void raiseFocusedRecordChanged(int row, bool force);

    // editing
    bool editable(int column) const;
    void showEditor(QKeyEvent *firstKey);
    bool commitEditor(); // false when the value was refused; the editor then stays
    bool focusIsOwn() const;
    void writeEditorValue(QWidget *editor);
    void postImmediately();
    void updateData(); // the set asks for the edit before it posts or moves
    void cancelEditor();
    void editorValueChanged(QWidget *editor); // a lookup item chosen
    void startRecordEdit();
    bool handleEditorKey(QWidget *editor, QKeyEvent *event); // true when consumed
    bool eventFilter(QObject *watched, QEvent *event) override;

    void deleteRecord();
    void headerClicked(int section);
    void applyColumnWidths();
    void scheduleSummary();
    int defaultWidth(const TcxGridDBColumn *column) const;

    std::vector<std::unique_ptr<TcxGridDBColumn>> m_columns;
    GridModel *m_model;
    int m_updates = 0;
    int m_focusedColumn = -1;
    int m_lastFocusedRow = -1;
    bool m_inCommit = false;
    bool m_summaryDue = false;
    TcxStyle *m_content = nullptr;
    TcxStyle *m_background = nullptr;
    TcxDataSummary m_summary;
    QPersistentModelIndex m_editIndex;
    QPointer<QWidget> m_editor; // the open in-place editor
    QPointer<QWidget> m_refusedEditor; // its value stopped a post or move of the set since it lost the focus
    // The look of the last cell asked for: a view asks several roles of one cell in a row. Any
    // change of rows, styles or focus makes it stale.
    void lookChanged() { ++m_lookGeneration; }
    quint64 m_lookGeneration = 0;
    mutable struct
    {
        quint64 generation = ~quint64(0);
        int row = -1, column = -1;
        CellLook look;
    } m_lastLook;
    // The content style of the last row asked for, when it is the row's (ContentStyleOfRow).
    mutable struct
    {
        quint64 generation = ~quint64(0);
        int row = -1;
        TcxStyle *style = nullptr;
    } m_lastRowStyle;
};
