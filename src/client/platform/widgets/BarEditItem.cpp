/*
 * Builds a ribbon edit item from one child editor made by makeEditor, a caption it paints itself,
 * and a stored value, m_value. Every change this code makes to the editor runs with m_showing set,
 * so the currency editor's change signal reaches OnCurChange only for the seller's edits. The text
 * editor and the combo use Qt signals that fire only on user action. Typed text reaches m_value
 * through postTyped, while a combo pick goes there directly. Replacing the editor rebuilds
 * filters, focus, value and geometry in that order.
 */
#include "BarEditItem.h"

#include "BarManager.h"
#include "CurrencyEdit.h"
#include "RibbonLook.h"
#include "platform/Exception.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>

namespace {

constexpr int kCaptionGap = 2;

// The number a currency editor is given: a number, or a text in the user's notation.
Currency currencyOf(const QVariant &value)
{
    // A text is parsed in the default locale, so with comma decimals "12,5" gives 12.5. Any other
    // value goes through QVariant's own conversion. Either failure raises EConvertError quoting
    // the value.
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString
                              ? QLocale().toDouble(value.toString(), &ok)
                              : value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' - неверное значение с плавающей точкой").arg(value.toString()));
    return Currency::FromDouble(number);
}

// The input kinds swallowed by an item that cannot be selected; focus and paint events still pass.
bool isSellerInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

TBarEditItem::TBarEditItem(TBarManager *manager, TEditorKind kind, const QString &caption, int width,
                           QWidget *parent)
    : QWidget(parent), m_manager(manager), m_kind(kind), m_caption(caption), m_width(width)
{
    // The bar manager's font for caption and editor alike, so the two read as one item.
    setFont(manager->Font());
    makeEditor();
    // When the manager's font changes later, the item gets a FontChange, and changeEvent then
    // re-places the editor.
    connect(manager, &TBarManager::Changed, this, [this] { setFont(m_manager->Font()); });
}

void TBarEditItem::SetEditorKind(TEditorKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // m_editor is a QPointer, so no dangling pointer is left behind. m_value is kept, and
    // makeEditor shows it in the new editor.
    delete m_editor;
    makeEditor();
}

void TBarEditItem::makeEditor()
{
    switch (m_kind) {
    case ekText: m_editor = makeTextEditor(); break;
    case ekCurrency: m_editor = makeCurrencyEditor(); break;
    case ekComboBox: m_editor = makeComboBox(); break;
    }
    // The new editor's own focus policy is saved first, so applyCanSelect can restore it after
    // turning focus off.
    m_editorFocus = m_editor->focusPolicy();
    m_editor->installEventFilter(this);
    // The filter also goes on the combo's inner line edit, because clicks and keys land on it
    // rather than on the combo.
    if (QLineEdit *edit = lineEdit()) {
        edit->installEventFilter(this);
        // Enter or leaving the editor stores what the seller typed.
        connect(edit, &QLineEdit::editingFinished, this, &TBarEditItem::postTyped);
    }
    // The order matters: focus rules first, then the value shown under m_showing, then the editor
    // sized to the space left after the caption.
    applyCanSelect();
    showValue();
    placeEditor();
    m_editor->show();
}

QLineEdit *TBarEditItem::makeTextEditor()
{
    auto *edit = new QLineEdit(this);
    // textEdited fires only for the seller's typing and not for setText, so values shown by code
    // never raise OnCurChange.
    connect(edit, &QLineEdit::textEdited, this, &TBarEditItem::curChange);
    return edit;
}

TcxCurrencyEdit *TBarEditItem::makeCurrencyEditor()
{
    auto *edit = new TcxCurrencyEdit(this);
    edit->setDisplayFormat(m_displayFormat);
    // The editor also signals values set in code; only the seller's changes count here.
    connect(edit, &TcxCurrencyEdit::changed, this, [this] {
        if (!m_showing)
            curChange();
    });
    return edit;
}

QComboBox *TBarEditItem::makeComboBox()
{
    auto *combo = new QComboBox(this);
    // Editable only so that any value shows; the seller picks from the list.
    combo->setEditable(true);
    // The read-only line edit can show any text, even one not in the list, while picking from the
    // list stays the only way to change it.
    combo->lineEdit()->setReadOnly(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(m_items);
    // activated is raised only by a user's choice. The pick is stored before OnCurChange hears of
    // it.
    connect(combo, &QComboBox::activated, this, [this] {
        m_value = CurEditValue();
        curChange();
    });
    return combo;
}

QLineEdit *TBarEditItem::lineEdit() const
{
    // The line edit that holds the text: the combo's inner one, or the editor itself when it is a
    // QLineEdit; otherwise null.
    if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(m_editor);
}

void TBarEditItem::SetDisplayFormat(const QString &format)
{
    // The format is stored even without a currency editor, so an editor made later by
    // SetEditorKind gets it. Reformatting runs under m_showing, so it does not count as the
    // seller's change.
    m_displayFormat = format;
    if (auto *edit = qobject_cast<TcxCurrencyEdit *>(m_editor)) {
        const QScopedValueRollback<bool> showing(m_showing, true);
        edit->setDisplayFormat(format);
    }
}

void TBarEditItem::SetItems(const QStringList &items)
{
    m_items = items;
    if (auto *combo = qobject_cast<QComboBox *>(m_editor)) {
        const QScopedValueRollback<bool> showing(m_showing, true);
        // Clearing the list drops the current text, so showValue puts the stored value back,
        // whether it is in the list or not.
        combo->clear();
        combo->addItems(items);
        showValue();
    }
}

void TBarEditItem::SetCanSelect(bool canSelect)
{
    m_canSelect = canSelect;
    applyCanSelect();
}

void TBarEditItem::applyCanSelect()
{
    // Turning selection back on restores the policy the editor had when it was made.
    const Qt::FocusPolicy focus = m_canSelect ? m_editorFocus : Qt::NoFocus;
    m_editor->setFocusPolicy(focus);
    if (QLineEdit *edit = lineEdit(); edit && edit != m_editor)
        edit->setFocusPolicy(focus);
    if (!m_canSelect) {
        if (auto *combo = qobject_cast<QComboBox *>(m_editor))
            combo->hidePopup();
        // Focus is dropped when either the combo or its line edit holds it, so no caret stays in
        // an editor the seller can no longer use.
        if (m_editor->hasFocus() || (lineEdit() && lineEdit()->hasFocus()))
            m_editor->clearFocus();
    }
}

bool TBarEditItem::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere on the combo opens its list, not only on the arrow.
    auto *combo = qobject_cast<QComboBox *>(m_editor);
    // Consuming the press keeps it from the read-only line edit, and the list opens instead.
    if (m_canSelect && combo && watched == combo->lineEdit() && event->type() == QEvent::MouseButtonPress) {
        combo->showPopup();
        return true;
    }
    // An item that cannot be selected shows its value and ignores the seller.
    if (!m_canSelect && (watched == m_editor || watched == lineEdit()) && isSellerInput(event->type())) {
        // The event is accepted and consumed, so neither the editor nor its parents act on it.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TBarEditItem::SetEditValue(const QVariant &value)
{
    // A currency value goes through Currency and back to double, so the stored value matches what
    // the editor holds, and a text in the user's notation is converted here. For every kind, Null
    // stays Null.
    if (m_kind == ekCurrency && !value.isNull())
        m_value = currencyOf(value).ToDouble();
    else
        m_value = value;
    showValue();
}

void TBarEditItem::showValue()
{
    const QScopedValueRollback<bool> showing(m_showing, true);
    const QString text = m_value.isNull() ? QString() : m_value.toString();
    if (auto *currency = qobject_cast<TcxCurrencyEdit *>(m_editor)) {
        // Both leave an editor that holds the value as it is, typed text included.
        if (m_value.isNull())
            currency->setNull();
        else
            currency->setValue(Currency::FromDouble(m_value.toDouble()));
    } else if (auto *combo = qobject_cast<QComboBox *>(m_editor)) {
        // Text missing from the list gives index -1, so no row is selected, and setEditText then
        // shows the text anyway.
        combo->setCurrentIndex(combo->findText(text));
        combo->setEditText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(m_editor); edit && edit->text() != text) {
        edit->setText(text);
    }
}

QVariant TBarEditItem::CurEditValue() const
{
    if (auto *currency = qobject_cast<TcxCurrencyEdit *>(m_editor))
        return currency->isNull() ? QVariant() : QVariant(currency->value().ToDouble());
    if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        return combo->currentText();
    return lineEdit()->text();
}

void TBarEditItem::curChange()
{
    if (OnCurChange)
        OnCurChange(this);
}

void TBarEditItem::postTyped()
{
    QLineEdit *edit = lineEdit();
    // Only typing sets the modified flag, and setText clears it. So Enter followed by leaving
    // stores the text once, and an untouched editor never overwrites a value set in code.
    if (!edit->isModified())
        return;
    edit->setModified(false);
    m_value = CurEditValue();
}

int TBarEditItem::captionWidth() const
{
    // Example: a caption 40 pixels wide gives 42, and sizeHint then asks for 42 + m_width. An
    // empty caption takes no room.
    return m_caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_caption) + kCaptionGap;
}

QSize TBarEditItem::sizeHint() const
{
    return {captionWidth() + m_width, RibbonLook::SmallRowHeight};
}

void TBarEditItem::placeEditor()
{
    // qMax keeps the width at zero when the item is narrower than its caption.
    if (m_editor)
        m_editor->setGeometry(captionWidth(), 0, qMax(0, width() - captionWidth()), height());
}

void TBarEditItem::resizeEvent(QResizeEvent *) { placeEditor(); }

void TBarEditItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        placeEditor();
        updateGeometry();
    }
}

void TBarEditItem::paintEvent(QPaintEvent *)
{
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    // The caption fills the strip left of the editor, centred vertically. A disabled item uses the
    // ribbon's disabled text colour instead of the palette's.
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : RibbonLook::DisabledText());
    painter.drawText(QRect(0, 0, captionWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}
