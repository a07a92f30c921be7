#include "GridView.h"

#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// Shows a failure of an operation the seller started in the grid, as the class library's grid does.
void showFailure(const Exception &e) { ShowMessageBox(QMessageBox::Critical, QStringLiteral("Ошибка"), e.Message()); }

} // namespace

// --- summary ------------------------------------------------------------------------------------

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
            double sum = 0;
            // A record being inserted is not a record yet: the footer counts the rows there are.
            const TClientDataSet *ds = model->DataSet();
            const int inserting = ds && ds->State() == dsInsert ? ds->CurrentRow() : -1;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->DataRow(row) == inserting)
                    continue;
                const QVariant v = model->Value(row, column);
                if (!v.isValid())
                    continue;
                ++count;
                sum += v.toDouble();
            }
            if (item.Kind == skCount) {
                value = count;
            } else {
                const TField *field = model->FieldOf(column);
                value = field ? field->Text(sum, true) : QString::number(sum);
            }
        }
        FooterSummaryValues.append(value);
    }
    if (OnAfterSummary)
        OnAfterSummary(*this);
    Q_EMIT m_view->SummaryCalculated();
}

// --- the view -----------------------------------------------------------------------------------

TcxGridDBTableView::TcxGridDBTableView(QWidget *parent)
    : QTableView(parent), m_model(new GridModel(this)), m_summary(this)
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TcxGridDBTableView::headerClicked);
    connect(m_model, &GridModel::CursorMoved, this, &TcxGridDBTableView::syncFromCursor);
    connect(m_model, &GridModel::RowsChangedInData, this, &TcxGridDBTableView::scheduleSummary);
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
}

// --- columns --------------------------------------------------------------------------------------

TcxGridDBColumn *TcxGridDBTableView::CreateColumn()
{
    m_columns.push_back(std::make_unique<TcxGridDBColumn>(this));
    if (m_updates == 0)
        LayoutChanged();
    return m_columns.back().get();
}

TcxGridDBColumn *TcxGridDBTableView::GetColumnByFieldName(const QString &fieldName) const
{
    for (const auto &c : m_columns)
        if (c->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

int TcxGridDBTableView::IndexOfColumn(const TcxGridDBColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            return static_cast<int>(i);
    return -1;
}

void TcxGridDBTableView::ClearItems()
{
    cancelEditor();
    BeginUpdate();
    m_summary.FooterSummaryItems.clear();
    while (!m_columns.empty())
        m_columns.pop_back(); // last column first
    m_focusedColumn = -1;
    EndUpdate();
}

void TcxGridDBTableView::BeginUpdate() { ++m_updates; }

void TcxGridDBTableView::EndUpdate()
{
    if (m_updates > 0 && --m_updates == 0)
        LayoutChanged();
}

// --- data -----------------------------------------------------------------------------------------

TDataSource *TcxGridDBTableView::DataSource() const { return m_model->DataSource(); }

void TcxGridDBTableView::SetDataSource(TDataSource *source)
{
    cancelEditor();
    m_lastFocusedRow = -1;
    m_model->SetDataSource(source);
}

TClientDataSet *TcxGridDBTableView::DataSet() const { return m_model->DataSet(); }

int TcxGridDBTableView::RecordCount() const { return m_model->rowCount(); }

QVariant TcxGridDBTableView::RowValue(int row, const TcxGridDBColumn *column) const
{
    return column ? m_model->Value(row, column->Index()) : QVariant();
}

// --- options and layout -----------------------------------------------------------------------------

void TcxGridDBTableView::LayoutChanged()
{
    m_model->SortChanged(); // rebinds the columns and resets the rows
    for (int c = 0; c < ColumnCount(); ++c)
        setColumnHidden(c, !Columns(c)->Visible);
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
        if (c->FooterKind == skNone)
            continue;
        const auto it = std::find_if(m_summary.FooterSummaryItems.begin(), m_summary.FooterSummaryItems.end(),
                                     [&](const TcxDataSummary::Item &item) { return item.Column == c.get(); });
        if (it == m_summary.FooterSummaryItems.end())
            m_summary.AddFooterItem(c.get(), c->FooterKind);
        else
            it->Kind = c->FooterKind;
    }
    scheduleSummary();
    if (m_focusedColumn >= ColumnCount() || (m_focusedColumn >= 0 && !focusable(m_focusedColumn)))
        m_focusedColumn = -1;
    if (m_focusedColumn < 0)
        m_focusedColumn = firstFocusable();
    applyColumnWidths();
    lookChanged();
    if (auto *grid = qobject_cast<TcxGrid *>(parentWidget()))
        grid->UpdateLayout();
    viewport()->update();
}

int TcxGridDBTableView::defaultWidth(const TcxGridDBColumn *column) const
{
    if (column->Width > 0)
        return std::max(column->Width, column->MinWidth);
    const TField *field = m_model->FieldOf(column->Index());
    const int chars = field ? std::clamp(field->DisplayWidth(), 4, 40) : 10;
    return std::max(column->MinWidth, chars * fontMetrics().averageCharWidth() + 8);
}

// With ColumnAutoWidth the columns share the view's width in the ratio of their widths, none
// below its minimum.
void TcxGridDBTableView::applyColumnWidths()
{
    std::vector<int> widths;
    int total = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        widths.push_back(Columns(c)->Visible ? defaultWidth(Columns(c)) : 0);
        total += widths.back();
    }
    const int available = viewport()->width();
    if (OptionsView.ColumnAutoWidth && total > 0 && available > 0) {
        int used = 0, last = -1;
        for (int c = 0; c < ColumnCount(); ++c) {
            if (!Columns(c)->Visible)
                continue;
            widths[static_cast<size_t>(c)] =
                std::max(Columns(c)->MinWidth, static_cast<int>(static_cast<qint64>(widths[static_cast<size_t>(c)]) * available / total));
            used += widths[static_cast<size_t>(c)];
            last = c;
        }
        if (last >= 0 && used < available)
            widths[static_cast<size_t>(last)] += available - used; // rounding leftovers
    }
    for (int c = 0; c < ColumnCount(); ++c)
        if (Columns(c)->Visible)
            setColumnWidth(c, widths[static_cast<size_t>(c)]);
    horizontalHeader()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(OptionsView.ColumnAutoWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TcxGridDBTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (OptionsView.ColumnAutoWidth)
        applyColumnWidths();
}

// --- styles and painting --------------------------------------------------------------------------

void TcxGridDBTableView::SetContentStyle(TcxStyle *style)
{
    m_content = style;
    lookChanged();
    viewport()->update();
}

void TcxGridDBTableView::SetBackgroundStyle(TcxStyle *style)
{
    m_background = style;
    lookChanged();
    QPalette p = palette();
    p.setColor(QPalette::Base, style && style->Color.isValid() ? style->Color : QApplication::palette().color(QPalette::Base));
    setPalette(p);
    viewport()->update();
}

TcxGridDBTableView::CellLook TcxGridDBTableView::LookOf(int row, int column) const
{
    if (m_lastLook.generation == m_lookGeneration && m_lastLook.row == row && m_lastLook.column == column)
        return m_lastLook.look;
    CellLook look;
    TcxGridDBColumn *item = Columns(column);
    TcxStyle *style = m_content;
    if (OnGetContentStyle) {
        TcxStyle *own = nullptr;
        OnGetContentStyle(const_cast<TcxGridDBTableView *>(this), row, item, own);
        if (own)
            style = own;
    }
    if (style) {
        look.background = style->Color;
        look.text = style->TextColor;
        look.custom = style->Color.isValid();
    }
    if (OnCustomDrawCell) {
        TCustomDrawCellInfo info{row, item, CellIsFocused(row, column),
                                 look.background.isValid() ? look.background : palette().color(QPalette::Base)};
        const QColor before = info.BrushColor;
        OnCustomDrawCell(const_cast<TcxGridDBTableView *>(this), info);
        if (info.BrushColor != before) {
            look.background = info.BrushColor;
            look.custom = true;
        }
    }
    m_lastLook = {m_lookGeneration, row, column, look};
    return look;
}

bool TcxGridDBTableView::CellIsFocused(int row, int column) const
{
    return row >= 0 && row == FocusedRow() && column == m_focusedColumn;
}

void TcxGridDBTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_model->rowCount() > 0 || OptionsView.NoDataToDisplayInfoText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area(0, 4, viewport()->width(), verticalHeader()->defaultSectionSize());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, OptionsView.NoDataToDisplayInfoText);
}

// --- the focus ------------------------------------------------------------------------------------

int TcxGridDBTableView::FocusedRow() const
{
    TClientDataSet *ds = DataSet();
    if (!ds || !ds->Active() || m_model->rowCount() == 0)
        return -1;
    return m_model->ViewRow(ds->CurrentRow());
}

TcxGridDBColumn *TcxGridDBTableView::FocusedColumn() const
{
    return m_focusedColumn >= 0 && m_focusedColumn < ColumnCount() ? Columns(m_focusedColumn) : nullptr;
}

void TcxGridDBTableView::SetFocusedColumn(TcxGridDBColumn *column)
{
    const int index = IndexOfColumn(column);
    if (index < 0 || index == m_focusedColumn)
        return;
    if (IsEditing() && !m_inCommit && !commitEditor())
        return;
    if (QWidget *editor = InplaceEditor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_focusedColumn = index;
    lookChanged();
    const int row = FocusedRow();
    if (row >= 0) {
        const QSignalBlocker quiet(selectionModel());
        setCurrentIndex(m_model->index(row, index));
        scrollTo(currentIndex());
    }
    viewport()->update();
}

bool TcxGridDBTableView::focusable(int column) const
{
    return column >= 0 && column < ColumnCount() && Columns(column)->Visible && Columns(column)->Options.Focusing;
}

int TcxGridDBTableView::nextFocusable(int from, int step) const
{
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
    const QPersistentModelIndex target(m_model->index(row, 0));
    try {
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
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
        showFailure(e);
    }
}

void TcxGridDBTableView::focusCell(int row, int column)
{
    if (IsEditing() && !commitEditor())
        return;
    lookChanged();
    if (column >= 0 && column != m_focusedColumn && focusable(column))
        m_focusedColumn = column;
    if (row != FocusedRow())
        moveToRow(row);
    const int now = FocusedRow();
    if (now >= 0) {
        const QSignalBlocker quiet(selectionModel());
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
    if (ds->State() == dsInsert && !ds->Modified())
        return false;
    try {
        ds->Append();
    } catch (const Exception &e) {
        showFailure(e);
        return false;
    }
    m_focusedColumn = firstFocusable();
    focusCell(FocusedRow(), m_focusedColumn);
    return true;
}

// To the next focusable cell; past the row's last one to the next row's first when cycling is on,
// and past the last row to a new record when appending is allowed.
void TcxGridDBTableView::cycleForward()
{
    const int next = nextFocusable(m_focusedColumn, 1);
    if (next >= 0) {
        focusCell(FocusedRow(), next);
        return;
    }
    if (!OptionsBehavior.FocusCellOnCycle)
        return;
    const int row = FocusedRow();
    if (row + 1 < m_model->rowCount())
        focusCell(row + 1, firstFocusable());
    else
        appendRecord();
}

void TcxGridDBTableView::syncFromCursor(int dataRow, bool shifted)
{
    if (m_syncing)
        return;
    if (QWidget *editor = InplaceEditor(); editor && !m_inCommit) {
        // The record under the editor went away or moved: its edit goes with it.
        if (shifted || m_model->ViewRow(dataRow) != m_editIndex.row())
            cancelEditor();
    }
    lookChanged();
    const int row = m_model->ViewRow(dataRow);
    if (row >= 0) {
        const QSignalBlocker quiet(selectionModel());
        setCurrentIndex(m_model->index(row, std::max(m_focusedColumn, 0)));
        scrollTo(currentIndex());
    }
    viewport()->update();
    raiseFocusedRecordChanged(row, shifted);
}

void TcxGridDBTableView::raiseFocusedRecordChanged(int row, bool force)
{
    const int previous = m_lastFocusedRow;
    if (row == previous && !force)
        return;
    m_lastFocusedRow = row;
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
        OnKeyDown(this, key, mods);
        if (key == 0)
            return;
    }
    const int row = FocusedRow();
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up:
        if (row > 0)
            focusCell(row - 1, m_focusedColumn);
        return;
    case Qt::Key_Down:
        if (row + 1 < m_model->rowCount())
            focusCell(row + 1, m_focusedColumn);
        else
            appendRecord();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
        const int target = std::clamp(row + (key == Qt::Key_PageUp ? -page : page), 0, std::max(0, m_model->rowCount() - 1));
        focusCell(target, m_focusedColumn);
        return;
    }
    case Qt::Key_Home:
        ctrl ? focusCell(0, m_focusedColumn) : focusCell(row, firstFocusable());
        return;
    case Qt::Key_End:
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
    case Qt::Key_Tab:
        cycleForward();
        return;
    case Qt::Key_Backtab:
        if (const int c = nextFocusable(m_focusedColumn, -1); c >= 0)
            focusCell(row, c);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OptionsBehavior.GoToNextCellOnEnter)
            cycleForward();
        else
            showEditor(nullptr);
        return;
    case Qt::Key_F2:
        showEditor(nullptr);
        return;
    case Qt::Key_Escape:
        if (TClientDataSet *ds = DataSet(); ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
        return;
    case Qt::Key_Insert:
        if (OptionsData.Inserting && DataSet() && DataSet()->Active()) {
            try {
                DataSet()->Insert();
            } catch (const Exception &e) {
                showFailure(e);
            }
        }
        return;
    case Qt::Key_Delete:
        if (ctrl) {
            deleteRecord();
            return;
        }
        break;
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        showEditor(event);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TcxGridDBTableView::deleteRecord()
{
    TClientDataSet *ds = DataSet();
    if (!OptionsData.Deleting || !ds || !ds->Active() || m_model->rowCount() == 0)
        return;
    if (OptionsData.DeletingConfirmation
        && ShowMessageBox(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("Удалить запись?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    cancelEditor();
    try {
        ds->Delete();
    } catch (const Exception &e) {
        showFailure(e);
    }
}

void TcxGridDBTableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (!index.isValid())
        return;
    const int column = focusable(index.column()) ? index.column() : m_focusedColumn;
    focusCell(index.row(), column);
    // A click on a cell that can be edited opens its editor at once.
    if (index.column() == column && event->button() == Qt::LeftButton && index.row() == FocusedRow())
        showEditor(nullptr);
}

void TcxGridDBTableView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void TcxGridDBTableView::headerClicked(int section)
{
    if (section < 0 || section >= ColumnCount())
        return;
    TcxGridDBColumn *column = Columns(section);
    // One column sorts the grid: a click sorts by it, a second click turns the order round.
    if (OptionsCustomize.ColumnSorting && column->Options.Sorting)
        column->SetSortOrder(column->SortOrder() == soAscending ? soDescending : soAscending);
    if (OnColumnHeaderClick)
        OnColumnHeaderClick(this, column);
}

// --- editing --------------------------------------------------------------------------------------

QWidget *TcxGridDBTableView::InplaceEditor() const { return m_editIndex.isValid() ? m_editor.data() : nullptr; }

bool TcxGridDBTableView::editable(int column) const
{
    TClientDataSet *ds = DataSet();
    const TField *field = m_model->FieldOf(column);
    if (!ds || !ds->Active() || !field || !focusable(column) || !Columns(column)->Options.Editing)
        return false;
    if (field->Calculated())
        return false;
    // A new record is being written whatever Editing says; Editing guards records already there.
    return OptionsData.Editing || ds->State() == dsInsert;
}

bool TcxGridDBTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Editors open only through showEditor.
    if (trigger != QAbstractItemView::AllEditTriggers)
        return false;
    return QTableView::edit(index, QAbstractItemView::AllEditTriggers, event);
}

void TcxGridDBTableView::showEditor(QKeyEvent *firstKey)
{
    const int row = FocusedRow();
    if (row < 0 || IsEditing() || !editable(m_focusedColumn))
        return;
    const QModelIndex index = m_model->index(row, m_focusedColumn);
    setCurrentIndex(index);
    m_editor = nullptr;
    if (!QTableView::edit(index, QAbstractItemView::AllEditTriggers, nullptr) || !m_editor)
        return;
    m_editIndex = index;
    QWidget *editor = m_editor;
    editor->setFocus();
    if (firstKey) {
        // The key that opened the editor is its first: it replaces the selected text.
        QKeyEvent copy(firstKey->type(), firstKey->key(), firstKey->modifiers(), firstKey->text());
        QCoreApplication::sendEvent(editor, &copy);
    }
}

void TcxGridDBTableView::startRecordEdit()
{
    TClientDataSet *ds = DataSet();
    if (ds && ds->Active() && ds->State() == dsBrowse)
        ds->Edit();
}

void TcxGridDBTableView::WriteField(TcxGridDBColumn *column, const QVariant &value)
{
    TField *field = column ? column->Field() : nullptr;
    if (!field)
        throw Exception(QStringLiteral("Столбец не связан с полем"));
    startRecordEdit();
    field->SetValue(value);
}

// A lookup item chosen: the value goes into the record at once and the column hears of it.
void TcxGridDBTableView::editorValueChanged(QWidget *editor)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(editor);
    TcxGridDBColumn *column = FocusedColumn();
    if (!edit || !column)
        return;
    const int keepColumn = m_focusedColumn;
    m_inCommit = true;
    try {
        WriteField(column, edit->EditValue());
        if (column->OnEditValueChanged)
            column->OnEditValueChanged(editor);
    } catch (const Exception &e) {
        m_inCommit = false;
        showFailure(e);
        return;
    }
    m_inCommit = false;
    if (m_focusedColumn == keepColumn)
        return;
    // A handler moved the focus: the editor of the old cell is done.
    if (QWidget *open = InplaceEditor())
        closeEditor(open, QAbstractItemDelegate::NoHint);
    focusCell(FocusedRow(), m_focusedColumn);
}

bool TcxGridDBTableView::commitEditor()
{
    QWidget *editor = InplaceEditor();
    auto *edit = dynamic_cast<TcxCustomEdit *>(editor);
    if (!edit)
        return true;
    TcxGridDBColumn *column = m_editIndex.isValid() ? Columns(m_editIndex.column()) : nullptr;
    TField *field = m_model->FieldOf(m_editIndex.column());
    m_inCommit = true;
    bool ok = true;
    try {
        QVariant value = edit->EditValue();
        QVariant before = m_model->Value(m_editIndex.row(), m_editIndex.column());
        if (field && field->Lookup()) {
            TClientDataSet *ds = DataSet();
            const TField *key = ds->FindField(field->KeyFields());
            before = key ? ds->RecordValue(m_model->DataRow(m_editIndex.row()), key) : QVariant();
        }
        const QVariant converted = field && !field->Lookup() ? field->Convert(value) : value;
        if (converted != before || converted.isValid() != before.isValid()) {
            WriteField(column, value);
            if (column && column->OnEditValueChanged)
                column->OnEditValueChanged(editor);
        }
        TClientDataSet *ds = DataSet();
        if (DataControllerOptions.ImmediatePost && ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert)
            && ds->Modified())
            ds->Post();
    } catch (const Exception &e) {
        ok = false;
        m_inCommit = false;
        showFailure(e);
        if (editor)
            editor->setFocus();
        return false;
    }
    m_inCommit = false;
    if (QWidget *open = InplaceEditor()) {
        open->removeEventFilter(this);
        QTableView::closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    m_editIndex = QPersistentModelIndex();
    setFocus();
    return ok;
}

void TcxGridDBTableView::cancelEditor()
{
    QWidget *editor = InplaceEditor();
    m_editIndex = QPersistentModelIndex();
    if (!editor)
        return;
    editor->removeEventFilter(this);
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    if (hasFocus() || !QApplication::focusWidget())
        setFocus();
}

void TcxGridDBTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    m_editIndex = QPersistentModelIndex();
    editor->removeEventFilter(this);
    QTableView::closeEditor(editor, hint);
}

void TcxGridDBTableView::PostEditValue()
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(InplaceEditor());
    if (!edit || !m_editIndex.isValid())
        return;
    WriteField(Columns(m_editIndex.column()), edit->EditValue());
}

// Keys in an editor: the view's events first, then the editor, and the moves of the view.
bool TcxGridDBTableView::handleEditorKey(QWidget *editor, QKeyEvent *event)
{
    TcxGridDBColumn *column = FocusedColumn();
    int key = event->key();
    if (OnEditKeyDown) {
        OnEditKeyDown(this, column, editor, key, event->modifiers());
        if (key == 0)
            return true;
    }
    const QString text = event->text();
    if (OnEditKeyPress && !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QChar(8))) {
        QChar typed = text.at(0);
        OnEditKeyPress(this, column, editor, typed);
        if (typed.isNull())
            return true;
        if (typed != text.at(0)) {
            QKeyEvent replaced(QEvent::KeyPress, Qt::Key_unknown, event->modifiers(), QString(typed));
            QCoreApplication::sendEvent(editor, &replaced);
            return true;
        }
    }
    auto *combo = qobject_cast<TcxLookupComboBox *>(editor);
    const bool listOpen = combo && combo->DroppedDown();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (listOpen)
            return false;
        const int keepColumn = m_focusedColumn;
        if (!commitEditor())
            return true;
        // A handler of the committed value may have moved the focus itself.
        if (OptionsBehavior.GoToNextCellOnEnter && m_focusedColumn == keepColumn)
            cycleForward();
        return true;
    }
    case Qt::Key_Tab:
        if (commitEditor())
            cycleForward();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (listOpen || (event->modifiers() & Qt::AltModifier))
            return false;
        if (commitEditor()) {
            QKeyEvent move(QEvent::KeyPress, key, Qt::NoModifier);
            keyPressEvent(&move);
        }
        return true;
    case Qt::Key_Escape:
        if (listOpen)
            return false;
        cancelEditor();
        return true;
    default:
        break;
    }
    // The first change of the text starts the edit of the record.
    if (!text.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        try {
            startRecordEdit();
        } catch (const Exception &e) {
            showFailure(e);
            return true;
        }
    }
    return false;
}

bool TcxGridDBTableView::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && editor == InplaceEditor()) {
        if (event->type() == QEvent::KeyPress)
            return handleEditorKey(editor, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            auto *combo = qobject_cast<TcxLookupComboBox *>(editor);
            // The drop-down list takes the focus for a while; the edit is not over then.
            if (reason != Qt::PopupFocusReason && !(combo && combo->DroppedDown()) && !m_inCommit) {
                QTimer::singleShot(0, this, [this, guard = QPointer<QWidget>(editor)] {
                    if (guard && guard == InplaceEditor() && !guard->hasFocus() && !(QApplication::focusWidget() && guard->isAncestorOf(QApplication::focusWidget())))
                        commitEditor();
                });
            }
        }
    }
    return QTableView::eventFilter(watched, event);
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

// --- the grid control -----------------------------------------------------------------------------

namespace {

// The footer under the view: one cell per visible column, in line with the header.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(TcxGridDBTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        connect(view, &TcxGridDBTableView::SummaryCalculated, this, qOverload<>(&QWidget::update));
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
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
        const int offset = m_view->viewport()->x();
        for (qsizetype i = 0; i < summary.FooterSummaryItems.size() && i < summary.FooterSummaryValues.size(); ++i) {
            const TcxGridDBColumn *column = summary.FooterSummaryItems[i].Column;
            const int section = column ? column->Index() : -1;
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
