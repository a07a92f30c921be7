// The data-aware view: columns, data, options and layout, styles and painting, the focus that is the
// data set's cursor, keys and mouse. Editing in place is GridEditing.cpp, the footer summaries
// GridSummary.cpp, the grid control with its footer Grid.cpp.

#include "GridView.h"

#include "platform/Exception.h"
#include "platform/UpdateGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridFailure.h"
#include "platform/widgets/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

TcxGridDBTableView::TcxGridDBTableView(QWidget *parent)
    : QTableView(parent), m_model(new GridModel(this)), m_summary(this)
{
    // The view keeps no selection and opens no editor on its own: the focused cell follows the
    // data set's cursor, and editors open only through showEditor from the key and mouse handlers
    // below.
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Without tab key navigation, plain Tab and Shift+Tab leave the view for the next control;
    // keyPressEvent handles only Ctrl+Tab.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Every row gets the same fixed height of one text line plus 6 pixels; Page Up and Page Down
    // count rows with it, and the empty-grid text is drawn in a band of that height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(false);
    // A header click goes to headerClicked, which turns the column's sort order round.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TcxGridDBTableView::headerClicked);
    // Each time the model has taken the set's notices, the current index is moved to the cursor's
    // row.
    connect(m_model, &GridModel::CursorMoved, this, &TcxGridDBTableView::syncFromCursor);
    // Changed rows or values ask for the footer again; scheduleSummary folds a burst of requests
    // into one calculation.
    connect(m_model, &GridModel::RowsChangedInData, this, &TcxGridDBTableView::scheduleSummary);
    // Every change of rows or values calls lookChanged, as the style hooks may choose another look
    // for the rows that changed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { lookChanged(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { lookChanged(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { lookChanged(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { lookChanged(); });
}

TcxGridDBTableView::~TcxGridDBTableView()
{
    // Editors hold the view's columns; they go first.
    if (QWidget *editor = InplaceEditor())
        editor->removeEventFilter(this);
    // The data source holds a callback that captures this view, so the view unregisters it before
    // it goes.
    if (TDataSource *source = DataSource())
        source->RemoveUpdateData(this);
}

// --- columns --------------------------------------------------------------------------------------

TcxGridDBColumn *TcxGridDBTableView::CreateColumn()
{
    // A new column's index is its position at the end of the list; between BeginUpdate and
    // EndUpdate the layout is rebuilt only once, at the final EndUpdate.
    m_columns.push_back(std::make_unique<TcxGridDBColumn>(this, ColumnCount()));
    if (m_updates == 0)
        LayoutChanged();
    return m_columns.back().get();
}

TcxGridDBColumn *TcxGridDBTableView::GetColumnByFieldName(const QString &fieldName) const
{
    // Names match without regard to case, and the first matching column wins; nullptr when none
    // matches.
    for (const auto &c : m_columns)
        if (c->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

int TcxGridDBTableView::IndexOfColumn(const TcxGridDBColumn *column) const
{
    // Returns -1 for nullptr or for a column that is not this view's.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            return static_cast<int>(i);
    return -1;
}

void TcxGridDBTableView::ClearItems()
{
    // Any open editor is cancelled first, since it holds one of the columns about to go.
    cancelEditor();
    const UpdateGuard update(*this);
    // The footer items point at columns, so they are dropped before the columns themselves.
    m_summary.FooterSummaryItems.clear();
    while (!m_columns.empty())
        m_columns.pop_back(); // last column first
    // With no columns left, no column can stay focused.
    m_focusedColumn = -1;
}

void TcxGridDBTableView::BeginUpdate() { ++m_updates; }

// Calls nest: only the outermost EndUpdate lays out, and an EndUpdate without a matching
// BeginUpdate does nothing.
void TcxGridDBTableView::EndUpdate()
{
    if (m_updates > 0 && --m_updates == 0)
        LayoutChanged();
}

// --- data -----------------------------------------------------------------------------------------

TDataSource *TcxGridDBTableView::DataSource() const { return m_model->DataSource(); }

void TcxGridDBTableView::SetDataSource(TDataSource *source)
{
    // The order matters: the editor goes, the old source stops calling updateData, then the model
    // rebinds and only then does the new source get the callback.
    cancelEditor();
    if (TDataSource *before = DataSource())
        before->RemoveUpdateData(this);
    // Forgetting the last focused row makes the first cursor report from the new set raise
    // OnFocusedRecordChanged, even for the same row number.
    m_lastFocusedRow = -1;
    m_model->SetDataSource(source);
    if (source)
        source->SetUpdateData(this, [this] { updateData(); });
}

TClientDataSet *TcxGridDBTableView::DataSet() const { return m_model->DataSet(); }

// The count is the model's rows, so a record being inserted is counted here, while the footer
// count leaves it out.
int TcxGridDBTableView::RecordCount() const { return m_model->rowCount(); }

QVariant TcxGridDBTableView::RowValue(int row, const TcxGridDBColumn *column) const
{
    // The row is a view row, which the model maps through the sort order; a null column gives an
    // invalid value.
    return column ? m_model->Value(row, column->Index()) : QVariant();
}

// --- options and layout -----------------------------------------------------------------------------

void TcxGridDBTableView::LayoutChanged()
{
    m_model->SortChanged(); // rebinds the columns and resets the rows
    for (int c = 0; c < ColumnCount(); ++c)
        setColumnHidden(c, !Columns(c)->Visible);
    // When several columns carry a sort order, the last one gets the header's indicator.
    int sorted = -1;
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c)->SortOrder() != soNone)
            sorted = c;
    horizontalHeader()->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        horizontalHeader()->setSortIndicator(sorted, Columns(sorted)->SortOrder() == soDescending ? Qt::DescendingOrder
                                                                                                  : Qt::AscendingOrder);
    // A column's footer kind is a footer item of its own.
    for (const auto &c : m_columns) {
        // Columns without a footer kind are skipped; a column that already has an item gets its
        // kind updated, not a second item.
        if (c->FooterKind == skNone)
            continue;
        const auto it = std::find_if(m_summary.FooterSummaryItems.begin(), m_summary.FooterSummaryItems.end(),
                                     [&](const TcxDataSummary::Item &item) { return item.Column == c.get(); });
        if (it == m_summary.FooterSummaryItems.end())
            m_summary.AddFooterItem(c.get(), c->FooterKind);
        else
            it->Kind = c->FooterKind;
    }
    // Scheduled only after the items are in place; it does nothing when no items exist or a
    // calculation is already pending.
    scheduleSummary();
    // A focused column that is gone, hidden or no longer focusable is dropped, and the first
    // focusable column takes its place.
    if (m_focusedColumn >= ColumnCount() || (m_focusedColumn >= 0 && !focusable(m_focusedColumn)))
        m_focusedColumn = -1;
    if (m_focusedColumn < 0)
        m_focusedColumn = firstFocusable();
    // Widths come after SortChanged has bound the fields, since defaultWidth reads each field's
    // display width.
    applyColumnWidths();
    lookChanged();
    if (auto *grid = qobject_cast<TcxGrid *>(parentWidget()))
        grid->UpdateLayout();
    viewport()->update();
}

int TcxGridDBTableView::defaultWidth(const TcxGridDBColumn *column) const
{
    // A width set on the column wins, but never below its minimum.
    if (column->Width > 0)
        return std::max(column->Width, column->MinWidth);
    const TField *field = m_model->FieldOf(column->Index());
    // Otherwise it is the field's display width in characters, held to 4 to 40, or 10 with no
    // bound field; for example a display width of 60 at an average character width of 7 gives 40 *
    // 7 + 8 = 288 pixels.
    const int chars = field ? std::clamp(field->DisplayWidth(), 4, 40) : 10;
    return std::max(column->MinWidth, chars * fontMetrics().averageCharWidth() + 8);
}

// With ColumnAutoWidth the columns share the view's width in the ratio of their widths, none below
// its minimum: a column that its share would shrink below it keeps its minimum, and the others share
// what is left. When the minimums alone take more than the width, the view scrolls sideways.
void TcxGridDBTableView::applyColumnWidths()
{
    // Hidden columns keep a width of 0 and take no share below.
    std::vector<int> widths(static_cast<size_t>(ColumnCount()), 0);
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c)->Visible)
            widths[static_cast<size_t>(c)] = defaultWidth(Columns(c));
    const int available = viewport()->width();
    bool overflow = false;
    // A viewport not yet laid out has no width to share out, so the columns keep their own widths.
    if (OptionsView.ColumnAutoWidth && available > 0) {
        // The preferred widths are kept unchanged as the ratios of the shares.
        const std::vector<int> shares = widths;
        std::vector<bool> atMinimum(widths.size(), false);
        // Each unsettled pass pins at least one more column to its minimum, so the loop ends after
        // at most one pass per column plus one.
        for (bool settled = false; !settled;) {
            settled = true;
            int fixed = 0;
            qint64 shared = 0;
            for (int c = 0; c < ColumnCount(); ++c) {
                if (!Columns(c)->Visible)
                    continue;
                if (atMinimum[static_cast<size_t>(c)])
                    fixed += Columns(c)->MinWidth;
                else
                    shared += shares[static_cast<size_t>(c)];
            }
            // What the pinned columns leave is shared; 0 when their minimums alone take the whole
            // width.
            const int left = std::max(0, available - fixed);
            int used = fixed, last = -1;
            for (int c = 0; c < ColumnCount(); ++c) {
                const auto i = static_cast<size_t>(c);
                if (!Columns(c)->Visible || atMinimum[i])
                    continue;
                // For example, 500 pixels and shares 100, 300, 100 with a first minimum of 120:
                // the first pass gives it 100 and pins it at 120; the next shares 380 as 285 and
                // 95, using exactly 500.
                widths[i] = shared > 0 ? static_cast<int>(shares[i] * left / shared) : 0;
                if (widths[i] < Columns(c)->MinWidth) {
                    // Widths worked out later in this same pass are provisional; the next pass
                    // works them out again.
                    atMinimum[i] = true; // and the others share again without it
                    settled = false;
                    widths[i] = Columns(c)->MinWidth;
                }
                used += widths[i];
                last = c;
            }
            // Integer division leaves a few pixels over; only the settled pass hands them to the
            // last shared column.
            if (settled && last >= 0 && used < available)
                widths[static_cast<size_t>(last)] += available - used; // rounding leftovers
            if (settled)
                overflow = used > available;
        }
    }
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c)->Visible)
            setColumnWidth(c, widths[static_cast<size_t>(c)]);
    // The widths set here already fill the view, so the last section must not stretch on its own.
    horizontalHeader()->setStretchLastSection(false);
    // With auto width the scroll bar appears only when the minimums overflow the view; without it,
    // whenever the columns need it.
    setHorizontalScrollBarPolicy(!OptionsView.ColumnAutoWidth || overflow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TcxGridDBTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Only auto width depends on the view's width; fixed widths stay as they are on a resize.
    if (OptionsView.ColumnAutoWidth)
        applyColumnWidths();
}

// --- styles and painting --------------------------------------------------------------------------

void TcxGridDBTableView::SetContentStyle(TcxStyle *style)
{
    m_content = style;
    // The look depends on the style, so looks worked out before it changed must not be used again.
    lookChanged();
    viewport()->update();
}

void TcxGridDBTableView::SetBackgroundStyle(TcxStyle *style)
{
    m_background = style;
    lookChanged();
    QPalette p = palette();
    // An unset background, or no style at all, puts back the application's own base colour.
    p.setColor(QPalette::Base, style && style->Color.isValid() ? style->Color : QApplication::palette().color(QPalette::Base));
    setPalette(p);
    viewport()->update();
}

TcxGridDBTableView::CellLook TcxGridDBTableView::LookOf(int row, int column) const
{
    // The last cell's look is kept and reused while the look generation is unchanged, as painting
    // asks for the same cell more than once.
    if (m_lastLook.generation == m_lookGeneration && m_lastLook.row == row && m_lastLook.column == column)
        return m_lastLook.look;
    CellLook look;
    TcxGridDBColumn *item = Columns(column);
    TcxStyle *style = m_content;
    if (OnGetContentStyle) {
        TcxStyle *own = nullptr;
        // With ContentStyleOfRow the hook is asked once per row, with the column of the first cell
        // asked, and its answer serves every cell of that row.
        if (ContentStyleOfRow && m_lastRowStyle.generation == m_lookGeneration && m_lastRowStyle.row == row) {
            own = m_lastRowStyle.style;
        } else {
            OnGetContentStyle(const_cast<TcxGridDBTableView *>(this), row, item, own);
            m_lastRowStyle = {m_lookGeneration, row, own};
        }
        // The hook leaving the style null keeps the view's content style.
        if (own)
            style = own;
    }
    if (style) {
        look.background = style->Color;
        look.text = style->TextColor;
        // A cell counts as styled only when its style sets a background; a text colour alone does
        // not.
        look.styled = style->Color.isValid();
    }
    if (OnCustomDrawCell) {
        // The hook sees the background the cell would get, the view's base colour when no style
        // sets one.
        TCustomDrawCellInfo info{row, item, CellIsFocused(row, column),
                                 look.background.isValid() ? look.background : palette().color(QPalette::Base)};
        const QColor before = info.BrushColor;
        OnCustomDrawCell(const_cast<TcxGridDBTableView *>(this), info);
        // Only a changed brush marks the cell as drawn by the hook; setting it to the colour it
        // already had changes nothing.
        if (info.BrushColor != before) {
            look.background = info.BrushColor;
            look.drawn = true;
        }
    }
    m_lastLook = {m_lookGeneration, row, column, look};
    return look;
}

bool TcxGridDBTableView::CellIsFocused(int row, int column) const
{
    // Only the row under the cursor and the focused column make a focused cell; with no cursor row
    // (-1) no cell is focused.
    return row >= 0 && row == FocusedRow() && column == m_focusedColumn;
}

void TcxGridDBTableView::paintEvent(QPaintEvent *event)
{
    // The background style fills the view under its rows as well, whatever the application's style
    // sheet gives the viewport.
    if (m_background && m_background->Color.isValid()) {
        QPainter painter(viewport());
        // The fill comes before the table paints, so the cells and grid lines are drawn over it.
        painter.fillRect(event->rect(), m_background->Color);
    }
    QTableView::paintEvent(event);
    // The no-data text shows only when no rows exist and a text is set.
    if (m_model->rowCount() > 0 || OptionsView.NoDataToDisplayInfoText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The text sits in a band one row high, 4 pixels below the top of the viewport.
    const QRect area(0, 4, viewport()->width(), verticalHeader()->defaultSectionSize());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, OptionsView.NoDataToDisplayInfoText);
}

// --- the focus ------------------------------------------------------------------------------------

int TcxGridDBTableView::FocusedRow() const
{
    TClientDataSet *ds = DataSet();
    if (!ds || !ds->Active() || m_model->rowCount() == 0)
        return -1;
    // The cursor's data row becomes a view row through the model, so a sorted grid focuses the
    // right line.
    return m_model->ViewRow(ds->CurrentRow());
}

TcxGridDBColumn *TcxGridDBTableView::FocusedColumn() const
{
    return m_focusedColumn >= 0 && m_focusedColumn < ColumnCount() ? Columns(m_focusedColumn) : nullptr;
}

void TcxGridDBTableView::SetFocusedColumn(TcxGridDBColumn *column)
{
    const int index = IndexOfColumn(column);
    // An unknown column, or the one already focused, changes nothing.
    if (index < 0 || index == m_focusedColumn)
        return;
    // A running edit must commit first; if it fails, the focus stays. During a commit the edit is
    // not committed a second time.
    if (IsEditing() && !m_inCommit && !commitEditor())
        return;
    if (QWidget *editor = InplaceEditor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_focusedColumn = index;
    lookChanged();
    const int row = FocusedRow();
    if (row >= 0) {
        // Blocking the selection model keeps its signals quiet while the current index follows the
        // focus.
        const QSignalBlocker quiet(selectionModel());
        setCurrentIndex(m_model->index(row, index));
        scrollTo(currentIndex());
    }
    viewport()->update();
}

bool TcxGridDBTableView::focusable(int column) const
{
    // A column takes the focus only when it exists, is visible and allows focusing.
    return column >= 0 && column < ColumnCount() && Columns(column)->Visible && Columns(column)->Options.Focusing;
}

int TcxGridDBTableView::nextFocusable(int from, int step) const
{
    // The search starts one step past `from`, so -1 with step 1 finds the first focusable column
    // and ColumnCount() with step -1 the last; -1 when none exists.
    for (int c = from + step; c >= 0 && c < ColumnCount(); c += step)
        if (focusable(c))
            return c;
    return -1;
}

// The set follows the row the seller moves to; a record being edited is posted (or cancelled
// when unchanged) first, and the rows it moves or drops are taken into account.
void TcxGridDBTableView::moveToRow(int row)
{
    TClientDataSet *ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= m_model->rowCount())
        return;
    // Posting the edited record can move or drop rows; the persistent index follows the target
    // row, or turns invalid when that row is gone.
    const QPersistentModelIndex target(m_model->index(row, 0));
    try {
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            // Moving to the record already under edit keeps the edit open.
            if (row == FocusedRow())
                return;
            ds->CheckBrowseMode();
        }
        if (!target.isValid())
            return;
        const int dataRow = m_model->DataRow(target.row());
        if (dataRow != ds->CurrentRow())
            ds->SetRecNo(dataRow + 1);
    } catch (const Exception &e) {
        // A failed post or move is shown, and the cursor stays where the set left it.
        ShowGridFailure(e);
    }
}

void TcxGridDBTableView::focusCell(int row, int column)
{
    // The focus does not move while an edit that cannot commit is open.
    if (IsEditing() && !commitEditor())
        return;
    lookChanged();
    // A column that cannot take the focus leaves the focused column as it was.
    if (column >= 0 && column != m_focusedColumn && focusable(column))
        m_focusedColumn = column;
    if (row != FocusedRow())
        moveToRow(row);
    // The row is read again, because the move may have failed or the rows may have shifted.
    const int now = FocusedRow();
    if (now >= 0) {
        const QSignalBlocker quiet(selectionModel());
        // With no focused column, column 0 carries the current index.
        setCurrentIndex(m_model->index(now, std::max(m_focusedColumn, 0)));
        scrollTo(currentIndex());
    }
    viewport()->update();
}

// Appends a record unless the last one is a new record nobody changed yet.
bool TcxGridDBTableView::appendRecord()
{
    TClientDataSet *ds = DataSet();
    if (!OptionsData.Appending || !ds || !ds->Active())
        return false;
    // An inserted record nobody has changed yet stays the only new one, so repeated Down presses
    // do not pile up empty records.
    if (ds->State() == dsInsert && !ds->Modified())
        return false;
    try {
        ds->Append();
    } catch (const Exception &e) {
        ShowGridFailure(e);
        return false;
    }
    // The new record starts at the first focusable column.
    m_focusedColumn = firstFocusable();
    focusCell(FocusedRow(), m_focusedColumn);
    return true;
}

// To the next focusable cell; past the row's last one to the next row's first when cycling is on,
// and past the last row to a new record when appending is allowed.
void TcxGridDBTableView::cycleForward()
{
    // With no focused column (-1) the search finds the first focusable one.
    const int next = nextFocusable(m_focusedColumn, 1);
    if (next >= 0) {
        focusCell(FocusedRow(), next);
        return;
    }
    if (!OptionsBehavior.FocusCellOnCycle)
        return;
    const int row = FocusedRow();
    // From the last row the cycle appends a record, when appending is allowed.
    if (row + 1 < m_model->rowCount())
        focusCell(row + 1, firstFocusable());
    else
        appendRecord();
}

void TcxGridDBTableView::syncFromCursor(int dataRow, bool shifted)
{
    // During a commit the edit posts and moves the cursor itself, so its editor is left alone.
    if (QWidget *editor = InplaceEditor(); editor && !m_inCommit) {
        // The record under the editor went away or moved: its edit goes with it.
        if (shifted || m_model->ViewRow(dataRow) != m_editIndex.row())
            cancelEditor();
    }
    lookChanged();
    // A cursor with no row (-1) leaves the current index where it was.
    const int row = m_model->ViewRow(dataRow);
    if (row >= 0) {
        const QSignalBlocker quiet(selectionModel());
        setCurrentIndex(m_model->index(row, std::max(m_focusedColumn, 0)));
        scrollTo(currentIndex());
    }
    viewport()->update();
    // A shift forces the report even when the row number stayed the same, since another record may
    // now stand there.
    raiseFocusedRecordChanged(row, shifted);
}

void TcxGridDBTableView::raiseFocusedRecordChanged(int row, bool force)
{
    const int previous = m_lastFocusedRow;
    // The same row is not reported twice unless the rows shifted.
    if (row == previous && !force)
        return;
    m_lastFocusedRow = row;
    // The last row is remembered even when it is -1, but the hook only hears of real rows; its
    // previous row may be -1.
    if (row < 0 || !OnFocusedRecordChanged)
        return;
    OnFocusedRecordChanged(this, previous, row);
}

void TcxGridDBTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

// --- keys and mouse -------------------------------------------------------------------------------

void TcxGridDBTableView::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (OnKeyDown) {
        // The hook may rewrite the key before it is handled here; setting it to 0 swallows the
        // press.
        OnKeyDown(this, key, mods);
        if (key == 0)
            return;
    }
    const int row = FocusedRow();
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up:
        // Up does nothing on the first row or with no rows.
        if (row > 0)
            focusCell(row - 1, m_focusedColumn);
        return;
    case Qt::Key_Down:
        // Down on the last row, or in an empty grid, appends a record.
        if (row + 1 < m_model->rowCount())
            focusCell(row + 1, m_focusedColumn);
        else
            appendRecord();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is the number of rows that fit, less one, at least 1: a 200 pixel viewport with
        // 20 pixel rows pages by 9.
        const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
        // The target stays within the rows; in an empty grid it is row 0, which moveToRow ignores.
        const int target = std::clamp(row + (key == Qt::Key_PageUp ? -page : page), 0, std::max(0, m_model->rowCount() - 1));
        focusCell(target, m_focusedColumn);
        return;
    }
    case Qt::Key_Home:
        // Ctrl+Home goes to the first row, Home to the row's first focusable column.
        ctrl ? focusCell(0, m_focusedColumn) : focusCell(row, firstFocusable());
        return;
    case Qt::Key_End:
        // Ctrl+End goes to the last row, End to the row's last focusable column.
        ctrl ? focusCell(m_model->rowCount() - 1, m_focusedColumn) : focusCell(row, nextFocusable(ColumnCount(), -1));
        return;
    case Qt::Key_Left:
        if (const int c = nextFocusable(m_focusedColumn, -1); c >= 0)
            focusCell(row, c);
        return;
    case Qt::Key_Right:
        if (const int c = nextFocusable(m_focusedColumn, 1); c >= 0)
            focusCell(row, c);
        return;
    // Tab comes here only with Ctrl: plain Tab and Shift+Tab move to the next control before any key
    // handler hears of them, as the view has no tab key navigation.
    case Qt::Key_Tab:
        cycleForward();
        return;
    case Qt::Key_Backtab:
        if (const int c = nextFocusable(m_focusedColumn, -1); c >= 0)
            focusCell(row, c);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves on to the next cell only with GoToNextCellOnEnter; otherwise it opens the
        // editor.
        if (OptionsBehavior.GoToNextCellOnEnter)
            cycleForward();
        else
            showEditor(nullptr);
        return;
    case Qt::Key_F2:
        showEditor(nullptr);
        return;
    case Qt::Key_Escape:
        // Escape cancels the record being edited or inserted; otherwise it does nothing.
        if (TClientDataSet *ds = DataSet(); ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
        return;
    case Qt::Key_Insert:
        if (OptionsData.Inserting && DataSet() && DataSet()->Active()) {
            try {
                DataSet()->Insert();
            } catch (const Exception &e) {
                ShowGridFailure(e);
            }
        }
        return;
    case Qt::Key_Delete:
        // Only Ctrl+Delete deletes a record; plain Delete goes on to the printable-text check and
        // the base handling.
        if (ctrl) {
            deleteRecord();
            return;
        }
        break;
    default:
        break;
    }
    // A printable character without Ctrl or Alt opens the editor, which gets the event itself.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        showEditor(event);
        return;
    }
    // QTableView's own key handling is skipped, so no key moves the current index except through
    // the set's cursor.
    QAbstractScrollArea::keyPressEvent(event);
}

void TcxGridDBTableView::deleteRecord()
{
    TClientDataSet *ds = DataSet();
    if (!OptionsData.Deleting || !ds || !ds->Active() || m_model->rowCount() == 0)
        return;
    if (OptionsData.DeletingConfirmation
        && ShowMessageBox(QMessageBox::Question, gridmsg::ConfirmationCaption(), gridmsg::DeleteRecord(),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The editor is cancelled before the delete, so no edit of the dropped record stays open.
    cancelEditor();
    try {
        ds->Delete();
    } catch (const Exception &e) {
        ShowGridFailure(e);
    }
}

void TcxGridDBTableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The view takes the focus even when the click misses every cell.
    setFocus(Qt::MouseFocusReason);
    if (!index.isValid())
        return;
    // A click on a column that cannot take the focus keeps the focused column.
    const int column = focusable(index.column()) ? index.column() : m_focusedColumn;
    // The event is not passed on, so QTableView makes no selection or drag of its own.
    focusCell(index.row(), column);
    // A click on a cell that can be edited opens its editor at once.
    if (index.column() == column && event->button() == Qt::LeftButton && index.row() == FocusedRow())
        showEditor(nullptr);
}

// A double click acts as a single press, so it opens the editor at most once.
void TcxGridDBTableView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void TcxGridDBTableView::headerClicked(int section)
{
    // Sections outside the columns are ignored.
    if (section < 0 || section >= ColumnCount())
        return;
    TcxGridDBColumn *column = Columns(section);
    // One column sorts the grid: a click sorts by it, a second click turns the order round.
    if (OptionsCustomize.ColumnSorting && column->Options.Sorting)
        column->SetSortOrder(column->SortOrder() == soAscending ? soDescending : soAscending);
    // The hook hears of every click, whether or not it sorted.
    if (OnColumnHeaderClick)
        OnColumnHeaderClick(this, column);
}

