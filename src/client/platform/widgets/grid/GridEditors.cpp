#include "GridEditors.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridMessages.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/widgets/grid/LookupList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

// --- text editor --------------------------------------------------------------------------------

TcxTextEdit::TcxTextEdit(TField *field, Qt::Alignment alignment, QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(alignment | Qt::AlignVCenter);
    // Typing stops where the field would cut the text.
    if (field && (field->DataType() == ftString || field->DataType() == ftWideString) && field->Size() > 0)
        setMaxLength(field->Size());
}

QVariant TcxTextEdit::EditValue() const { return text().isEmpty() ? QVariant() : QVariant(text()); }

// --- lookup combo -------------------------------------------------------------------------------

TcxLookupComboBox::TcxLookupComboBox(TField *lookupField, const TcxGridDBColumn &column, QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(column.Properties.AlignmentHorz | Qt::AlignVCenter);
    m_notInList = column.Properties.NotInListText.isEmpty() ? gridmsg::NotInList() : column.Properties.NotInListText;
    TClientDataSet *list = lookupField->LookupDataSet();
    if (!list || !list->Active())
        return;
    m_keyField = list->FindField(lookupField->LookupKeyFields());
    TField *resultField = list->FindField(lookupField->LookupResultField());
    std::vector<TField *> shown;
    TField *sortField = nullptr;
    for (const TcxLookupListColumn &c : column.Properties.ListColumns) {
        if (TField *f = list->FindField(c.FieldName)) {
            shown.push_back(f);
            if (c.Sorting && c.SortOrder == soAscending)
                sortField = f;
        }
    }
    if (shown.empty() && resultField)
        shown.push_back(resultField);
    m_model = new LookupListModel(list, shown, resultField, sortField, column.Properties.CaseInsensitive, this);

    m_list = new QTableView;
    m_list->setWindowFlags(Qt::Popup);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_list->horizontalHeader()->setVisible(column.Properties.ShowHeader);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    for (int c = 0; c < static_cast<int>(column.Properties.ListColumns.size()) && c < m_model->columnCount(); ++c)
        m_list->setColumnWidth(c, std::max(column.Properties.ListColumns[c].MinWidth, c == 1 ? 260 : 70));
    m_list->installEventFilter(this);
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    // The lookup set read again (the goods list every few minutes) renews the list under the seller's
    // hands: the item his text found and the one he moved to in the list stay his, found again by
    // their keys (kept as they are chosen: by the time the list hears of it, its rows are the new ones).
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            m_listKey = m_model->KeyOf(current.row(), m_keyField);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_found >= 0)
            m_found = m_model->FindKey(m_keyField, m_foundKey);
        if (const int current = m_model->FindKey(m_keyField, m_listKey); current >= 0) {
            m_list->setCurrentIndex(m_model->index(current, 0));
            m_list->scrollTo(m_list->currentIndex());
        }
    });

    if (column.Options.ShowEditButtons != isebNever) {
        auto *button = new QToolButton(this);
        button->setArrowType(Qt::DownArrow);
        button->setCursor(Qt::ArrowCursor);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this] { DroppedDown() ? CloseUp() : DropDown(); });
        m_button = button;
    }
}

TcxLookupComboBox::~TcxLookupComboBox() { delete m_list; }

void TcxLookupComboBox::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (m_button) {
        const int side = height();
        m_button->setGeometry(width() - side, 0, side, side);
        setTextMargins(0, 0, side, 0);
    }
}

void TcxLookupComboBox::SetEditValue(const QVariant &key)
{
    setFound(m_model ? m_model->FindKey(m_keyField, key) : -1);
    setText(m_found >= 0 ? m_model->SearchTextOf(m_found) : QString());
}

QVariant TcxLookupComboBox::EditValue() const
{
    const QString shown = text();
    if (shown.isEmpty())
        return QVariant();
    if (m_model && m_found >= 0 && m_model->SearchTextOf(m_found).compare(shown, Qt::CaseInsensitive) == 0)
        return m_model->KeyOf(m_found, m_keyField);
    const int exact = m_model ? m_model->FindText(shown) : -1;
    if (exact >= 0)
        return m_model->KeyOf(exact, m_keyField);
    // Only an item of the list is a value: a text read as a key of no listed item would choose
    // what the list does not offer.
    throw EConvertError(m_notInList.arg(shown));
}

void TcxLookupComboBox::setFound(int row)
{
    m_found = row;
    m_foundKey = m_model ? m_model->KeyOf(row, m_keyField) : QVariant();
}

bool TcxLookupComboBox::DroppedDown() const { return m_list && m_list->isVisible(); }

void TcxLookupComboBox::DropDown()
{
    if (!m_list || DroppedDown())
        return;
    const QPoint below = mapToGlobal(QPoint(0, height()));
    int width = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        width += m_list->columnWidth(c);
    width = std::max(width + 24, this->width());
    const int rows = std::min(m_model->rowCount(), 12);
    const int height = rows * m_list->verticalHeader()->defaultSectionSize() + 4
                       + (m_list->horizontalHeader()->isVisible() ? m_list->horizontalHeader()->sizeHint().height() : 0);
    m_list->setGeometry(below.x(), below.y(), width, std::max(height, 40));
    m_list->show();
    showRow(m_found);
}

void TcxLookupComboBox::CloseUp()
{
    if (m_list)
        m_list->hide();
}

void TcxLookupComboBox::showRow(int row)
{
    if (!DroppedDown() || row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TcxLookupComboBox::choose(int row)
{
    CloseUp();
    if (!m_model || row < 0)
        return;
    setFound(row);
    setText(m_model->SearchTextOf(row));
    Q_EMIT ItemChosen();
}

// The text typed so far finds the first item it begins; the rest of that item's text is shown
// selected, so the next key types over it.
void TcxLookupComboBox::typed(const QString &text)
{
    setFound(m_model ? m_model->FindPrefix(text) : -1);
    if (m_found < 0) {
        setText(text);
        return;
    }
    const QString full = m_model->SearchTextOf(m_found);
    setText(full);
    setSelection(static_cast<int>(full.size()), static_cast<int>(text.size() - full.size()));
    showRow(m_found);
}

void TcxLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        DroppedDown() ? CloseUp() : DropDown();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && DroppedDown()) {
        choose(m_list->currentIndex().row());
        return;
    }
    if (key == Qt::Key_Escape && DroppedDown()) {
        CloseUp();
        return;
    }
    const QString typedText = event->text();
    if (!typedText.isEmpty() && typedText.at(0).isPrint()) {
        const QString before = text().left(hasSelectedText() ? selectionStart() : cursorPosition());
        typed(before + typedText);
        return;
    }
    if (key == Qt::Key_Backspace && hasSelectedText()) {
        // The completed rest goes first, then the last typed character.
        const QString before = text().left(selectionStart());
        typed(before.left(before.size() - 1));
        if (text().isEmpty())
            setFound(-1);
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        setFound(-1);
}

bool TcxLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        switch (keyEvent->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
            return false; // the list moves
        case Qt::Key_Return: case Qt::Key_Enter:
            choose(m_list->currentIndex().row());
            return true;
        case Qt::Key_Escape:
            CloseUp();
            return true;
        default:
            keyPressEvent(keyEvent); // typing goes on in the editor
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

// --- the delegate -------------------------------------------------------------------------------

GridDelegate::GridDelegate(TcxGridDBTableView *view) : QStyledItemDelegate(view), m_view(view) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const TcxGridDBColumn *column = m_view->Columns(index.column());
    TField *field = m_view->Model()->FieldOf(index.column());
    QWidget *editor = nullptr;
    if (column->EditorKind() == TcxEditorKind::LookupComboBox && field && field->Lookup()) {
        auto *combo = new TcxLookupComboBox(field, *column, parent);
        connect(combo, &TcxLookupComboBox::ItemChosen, m_view, [view = m_view, combo] { view->editorValueChanged(combo); });
        editor = combo;
    } else {
        editor = new TcxTextEdit(field, column->Properties.AlignmentHorz, parent);
    }
    editor->setFont(m_view->font());
    editor->setAutoFillBackground(true);
    // The editor sits in the cell like its text: no frame or padding of the form's line edits.
    editor->setStyleSheet(QStringLiteral("QLineEdit { border: none; padding: 0px 2px; margin: 0px; background: white; }"));
    editor->installEventFilter(m_view);
    m_view->m_editor = editor;
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The view asks again whenever the record changes under an open editor (a value posted from
    // it, a handler writing another field): what the seller is typing stays as it is.
    if (editor->property("rzFilled").toBool())
        return;
    editor->setProperty("rzFilled", true);
    TField *field = m_view->Model()->FieldOf(index.column());
    if (auto *combo = qobject_cast<TcxLookupComboBox *>(editor)) {
        // The lookup shows its key field's value as the matching item.
        TClientDataSet *ds = m_view->DataSet();
        TField *key = field && ds ? ds->FindField(field->KeyFields()) : nullptr;
        combo->SetEditValue(key ? ds->RecordValue(m_view->Model()->DataRow(index.row()), key) : QVariant());
        combo->selectAll();
        return;
    }
    auto *text = static_cast<TcxTextEdit *>(editor);
    const QVariant value = m_view->Model()->Value(index.row(), index.column());
    text->setText(field ? field->Text(value, false) : QString());
    text->selectAll();
}

// The view writes the value itself when the editor commits (it knows the record's state).
void GridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(1, 1, -1, -1));
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(option.fontMetrics.height() + 6);
    return size;
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row(), column = index.column();
    const QPalette &palette = option.palette;
    const bool active = m_view->hasFocus() || m_view->IsEditing();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor fill = background.isValid() ? background.value<QColor>() : palette.color(group, QPalette::Base);
    QColor text = foreground.isValid() ? foreground.value<QColor>() : palette.color(group, QPalette::Text);

    const bool focusedRow = row == m_view->FocusedRow();
    const bool focusedCell = m_view->CellIsFocused(row, column);
    const TcxGridDBTableView::CellLook look = m_view->LookOf(row, column);
    const bool wholeRow = !m_view->FocusedColumn(); // nothing in the row takes the focus: the row shows it
    // The focus colour wins over a content style (a yellow zero row, a closed document), so the
    // seller always sees where he is; a colour the drawing event chose is drawn as chosen.
    if (!look.drawn && (focusedCell || (focusedRow && wholeRow))) {
        fill = palette.color(group, QPalette::Highlight);
        if (!foreground.isValid())
            text = palette.color(group, QPalette::HighlightedText);
    } else if (!look.styled && !look.drawn && focusedRow && !background.isValid()) {
        fill = palette.color(group, QPalette::AlternateBase);
    }
    painter->fillRect(option.rect, fill);
    if (focusedCell && m_view->hasFocus()) {
        painter->setPen(QPen(palette.color(group, QPalette::Dark), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    const QString shown = index.data(Qt::DisplayRole).toString();
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QRect area = option.rect.adjusted(3, 0, -3, 0);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(area, static_cast<int>(alignment), option.fontMetrics.elidedText(shown, Qt::ElideRight, area.width()));
}
