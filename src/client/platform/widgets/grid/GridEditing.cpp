// Editing in place: the editor of the focused cell opens with a key, a click or F2, and its value
// goes into the record when it is committed (Enter, Tab, a move) or when a lookup item is chosen.

#include "GridView.h"

#include "platform/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridFailure.h"
#include "platform/widgets/grid/GridMessages.h"
#include "platform/widgets/grid/GridModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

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
    if (OnInitEdit)
        OnInitEdit(this, FocusedColumn(), editor);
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
        throw Exception(gridmsg::ColumnWithoutField());
    startRecordEdit();
    field->SetValue(value);
}

// A lookup item chosen: the value goes into the record at once and the column hears of it.
namespace {

// Marks the view as committing an editor's value for the guard's life: moves that handlers make
// meanwhile do not try to commit it again.
class CommitScope
{
public:
    explicit CommitScope(bool &flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~CommitScope() { m_flag = m_before; }
    CommitScope(const CommitScope &) = delete;
    CommitScope &operator=(const CommitScope &) = delete;

private:
    bool &m_flag;
    bool m_before;
};

} // namespace

void TcxGridDBTableView::editorValueChanged(QWidget *editor)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(editor);
    TcxGridDBColumn *column = FocusedColumn();
    if (!edit || !column)
        return;
    const int keepColumn = m_focusedColumn;
    try {
        const CommitScope committing(m_inCommit);
        WriteField(column, edit->EditValue());
        if (column->OnEditValueChanged)
            column->OnEditValueChanged(editor);
    } catch (const Exception &e) {
        ShowGridFailure(e);
        return;
    }
    if (m_focusedColumn == keepColumn)
        return;
    // A handler moved the focus: the editor of the old cell is done.
    if (QWidget *open = InplaceEditor())
        closeEditor(open, QAbstractItemDelegate::NoHint);
    focusCell(FocusedRow(), m_focusedColumn);
}

// The editor's value goes into the record when it differs from the record's (the column hears of
// it). Raises what the field raises.
void TcxGridDBTableView::writeEditorValue(QWidget *editor)
{
    const CommitScope committing(m_inCommit);
    const QVariant value = dynamic_cast<TcxCustomEdit *>(editor)->EditValue();
    TcxGridDBColumn *column = Columns(m_editIndex.column());
    TField *field = m_model->FieldOf(m_editIndex.column());
    TClientDataSet *ds = DataSet();
    QVariant before = m_model->Value(m_editIndex.row(), m_editIndex.column());
    if (field && field->Lookup()) {
        // A lookup edits its key: that is what to compare.
        const TField *key = ds->FindField(field->KeyFields());
        before = key ? ds->RecordValue(m_model->DataRow(m_editIndex.row()), key) : QVariant();
    }
    const QVariant converted = field && !field->Lookup() ? field->Convert(value) : value;
    if (converted != before || converted.isValid() != before.isValid()) {
        WriteField(column, value);
        if (column->OnEditValueChanged)
            column->OnEditValueChanged(editor);
    }
}

// With immediate posting a committed value posts its record. Raises what the post raises.
void TcxGridDBTableView::postImmediately()
{
    const CommitScope committing(m_inCommit);
    TClientDataSet *ds = DataSet();
    if (DataControllerOptions.ImmediatePost && ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert)
        && ds->Modified())
        ds->Post();
}

// The set is about to post the record under the editor or to leave it (a move of its master
// included): the value typed so far goes into the record first, as a commit writes it. The editor,
// the cell focus and the input focus stay as they are, so a click elsewhere that caused the move
// keeps its widget; the set posts the record itself. A value the field refuses stops the set, and
// the focus-out commit does not ask again: the one who moved the set tells the seller.
void TcxGridDBTableView::updateData()
{
    QWidget *editor = InplaceEditor();
    TClientDataSet *ds = DataSet();
    if (!editor || m_inCommit || !ds || m_model->DataRow(m_editIndex.row()) != ds->CurrentRow())
        return;
    try {
        writeEditorValue(editor);
    } catch (...) {
        m_refusedEditor = editor;
        throw;
    }
}

// The grid takes the focus back when its editor closes only while the focus is the grid's own (or
// nobody's): a widget outside that took it, a button being pressed, keeps it, or its click is lost.
bool TcxGridDBTableView::focusIsOwn() const
{
    const QWidget *focus = QApplication::focusWidget();
    return !focus || focus == this || isAncestorOf(focus);
}

bool TcxGridDBTableView::commitEditor()
{
    QWidget *editor = InplaceEditor();
    if (!dynamic_cast<TcxCustomEdit *>(editor))
        return true;
    try {
        writeEditorValue(editor);
        postImmediately();
    } catch (const Exception &e) {
        ShowGridFailure(e);
        if (focusIsOwn())
            editor->setFocus();
        return false;
    }
    const bool ownFocus = focusIsOwn();
    if (QWidget *open = InplaceEditor()) {
        open->removeEventFilter(this);
        QTableView::closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    m_editIndex = QPersistentModelIndex();
    if (ownFocus)
        setFocus();
    return true;
}

void TcxGridDBTableView::cancelEditor()
{
    QWidget *editor = InplaceEditor();
    m_editIndex = QPersistentModelIndex();
    if (!editor)
        return;
    const bool ownFocus = focusIsOwn();
    editor->removeEventFilter(this);
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    if (ownFocus)
        setFocus();
}

void TcxGridDBTableView::HideEdit(bool Accept)
{
    if (!IsEditing())
        return;
    if (Accept)
        commitEditor();
    else
        cancelEditor();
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
            ShowGridFailure(e);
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
            // The drop-down list takes the focus for a while, and so does a window that comes over
            // this one (a message box saying why the value was refused, the payment dialog, another
            // program): the edit is not over then.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !(combo && combo->DroppedDown())
                && !m_inCommit) {
                m_refusedEditor = nullptr;
                QTimer::singleShot(0, this, [this, guard = QPointer<QWidget>(editor)] {
                    if (guard && guard == InplaceEditor() && guard != m_refusedEditor && !guard->hasFocus()
                        && !(QApplication::focusWidget() && guard->isAncestorOf(QApplication::focusWidget())))
                        commitEditor();
                });
            }
        }
    }
    return QTableView::eventFilter(watched, event);
}

