/*
 * A right-aligned line edit that holds an optional Currency. Text moves in two directions.
 * showValue formats m_value into the text, with the edit format while focused and the display
 * format otherwise, and onTextEdited parses the user's typing back into m_value. The validator
 * rejects any edit that parse refuses, so m_value follows the text while typing. fitText runs on
 * every text change and resize, switching to a smaller font from FigureFont when the text would
 * scroll, and back to m_fullFont when FigureFont returns it.
 */
#include "CurrencyEdit.h"

#include "platform/FigureFit.h"
#include "platform/NumberFormat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <limits>

namespace {

// Digits allowed after the decimal point; a fifth digit makes parse fail and the validator refuse
// the keystroke.
constexpr int kMaxDecimals = 4;
// QLineEdit keeps this gap at either side of its text, inside the contents.
constexpr int kLineEditMargin = 2;

// Refuses every keystroke or paste that would leave a text the editor cannot read.
class CurrencyValidator : public QValidator
{
public:
    explicit CurrencyValidator(QWidget *editor) : QValidator(editor), m_editor(editor) {}

    // There is no Intermediate state: every text parse reads is Acceptable, including an empty
    // text, a lone minus or a lone point.
    State validate(QString &input, int &) const override
    {
        std::optional<Currency> value;
        return TcxCurrencyEdit::parse(input, m_editor->locale(), value) ? Acceptable : Invalid;
    }

private:
    QWidget *m_editor;
};

// Treats a plain space, a no-break space, a narrow no-break space and the locale's own group
// separator alike, so pasted amounts formatted by other software still read.
bool isGroupSeparator(QChar c, const QLocale &locale)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F)
           || QString(c) == locale.groupSeparator();
}

} // namespace

TcxCurrencyEdit::TcxCurrencyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new CurrencyValidator(this));
    connect(this, &QLineEdit::textEdited, this, &TcxCurrencyEdit::onTextEdited);
    connect(this, &QLineEdit::textChanged, this, &TcxCurrencyEdit::fitText);
}

bool TcxCurrencyEdit::parse(const QString &text, const QLocale &locale, std::optional<Currency> &value)
{
    // Cleared first, so a failing or empty text leaves no value behind.
    value.reset();
    const QString decimalPoint = locale.decimalPoint();
    bool negative = false, point = false;
    QString whole, fraction;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only ASCII digits count; digits of other scripts fall to the error branch.
        if (c.isDigit() && c.unicode() < 128) {
            (point ? fraction : whole) += c;
        } else if (c == QLatin1Char('-') && i == 0) {
            // A minus counts only as the very first character; anywhere else it fails.
            negative = true;
        } else if (!point && QString(c) == decimalPoint) {
            point = true;
        } else if (!point && isGroupSeparator(c, locale)) {
            continue;
        } else {
            return false;
        }
    }
    if (fraction.size() > kMaxDecimals)
        return false;
    if (whole.isEmpty() && fraction.isEmpty())
        return true; // nothing typed yet, or only a sign or the point
    bool ok = true;
    // Capping the whole part at max/Scale keeps units * Scale inside qint64.
    const qint64 maxWhole = std::numeric_limits<qint64>::max() / Currency::Scale;
    const qint64 units = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!ok || units > maxWhole)
        return false;
    // The fraction is padded to four digits, so "3,07" gives the fraction "0700", that is 700
    // added to 3 * Scale.
    const qint64 tenThousandths = fraction.leftJustified(kMaxDecimals, QLatin1Char('0')).toLongLong();
    const qint64 raw = units * Currency::Scale + tenThousandths;
    if (raw < 0)
        return false;
    // The sign is applied after the sum, so "-0" reads as zero.
    value = Currency::FromRaw(negative ? -raw : raw);
    return true;
}

void TcxCurrencyEdit::setValue(Currency value) { assign(value); }
void TcxCurrencyEdit::setNull() { assign(std::nullopt); }

void TcxCurrencyEdit::assign(std::optional<Currency> value)
{
    // An equal value, or a null editor set to null again, neither rewrites the text nor emits
    // changed.
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    emit changed();
}

void TcxCurrencyEdit::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    showValue();
}

void TcxCurrencyEdit::setEditFormat(const QString &format)
{
    m_editFormat = format;
    showValue();
}

void TcxCurrencyEdit::showValue()
{
    QString text;
    if (m_value) {
        // The format follows focus, so the same value reads differently in and out of the editor.
        const QString &format = hasFocus() ? m_editFormat : m_displayFormat;
        text = FormatCurrency(format, *m_value, locale());
    }
    setText(text);
}

void TcxCurrencyEdit::onTextEdited(const QString &text)
{
    std::optional<Currency> typed;
    // Parse's result is ignored because the validator has already admitted the text; an empty text
    // or a lone sign leaves typed empty, making the editor null.
    parse(text, locale(), typed);
    // Set directly rather than through assign, so the text stays exactly as typed and is not
    // reformatted mid-edit.
    m_value = typed;
    // Every keystroke counts as a change, also one that leaves the value as it was ("5" to "5,").
    emit changed();
}

void TcxCurrencyEdit::focusInEvent(QFocusEvent *event)
{
    // Switches to the edit format before the base class places the cursor.
    showValue();
    QLineEdit::focusInEvent(event);
    // Entering the editor selects its text, so that typing replaces the amount.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        selectAll();
}

void TcxCurrencyEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Focus lost to a popup, such as the context menu, keeps the text as typed; any other loss
    // reformats it with the display format.
    if (event->reason() != Qt::PopupFocusReason)
        showValue();
}

void TcxCurrencyEdit::keyPressEvent(QKeyEvent *event)
{
    // Either point key types the locale's decimal separator, as on a numeric keypad.
    const QString typed = event->text();
    // Only when the key's text differs from the locale's point; the locale's own point key goes to
    // QLineEdit unchanged.
    if ((typed == QLatin1String(".") || typed == QLatin1String(",")) && typed != locale().decimalPoint()) {
        // insert runs through the validator like any typed text, so a second point is still
        // refused.
        insert(locale().decimalPoint());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TcxCurrencyEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A new locale changes the separators, so the text is formatted again.
    if (event->type() == QEvent::LocaleChange)
        showValue();
}

void TcxCurrencyEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    fitText();
}

void TcxCurrencyEdit::fitText()
{
    // The full font is captured only while not shrunk, so the smaller font set below is never
    // taken as the full one.
    if (!m_shrunk)
        m_fullFont = font();
    // The room QLineEdit leaves its text before it starts to scroll: the contents less its margins,
    // one pixel and the cursor.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    // Example: contents 100 wide, less margins of 2 on each side, 1 pixel and a 1-pixel cursor,
    // leaves 94.
    const int room = contents.width() - 2 * kLineEditMargin - 1 - style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    const QFont fitted = FigureFont(m_fullFont, text(), room, this);
    const bool shrink = fitted != m_fullFont;
    // Text that fits in the full font needs no setFont, which keeps each keystroke from resetting
    // the font.
    if (!shrink && !m_shrunk)
        return;
    m_shrunk = shrink;
    setFont(fitted);
}
