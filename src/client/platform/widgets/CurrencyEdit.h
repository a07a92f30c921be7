#pragma once
// The currency editor of the component pack (TcxCurrencyEdit): holds a Currency value or nothing,
// shows it with its display format while it has no focus and with its edit format while the user
// types, takes only digits, one sign and one decimal separator, and reports every change of its
// value, each keystroke included. Formats are the class library's patterns (",0.00 руб;-,0.00 руб")
// rendered under the widget's locale, from the amount's exact digits. An amount wider than the box
// is shown whole in a smaller font, never with digits scrolled out of sight.

#include "platform/Currency.h"

#include <QLineEdit>
#include <optional>

class TcxCurrencyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TcxCurrencyEdit(QWidget *parent = nullptr);

    // The value; an empty editor reads 0. While the user types, the text typed so far.
    Currency value() const { return m_value.value_or(Currency()); }
    bool isNull() const { return !m_value.has_value(); }
    // Both report a change only when the value (or its emptiness) really changes.
    void setValue(Currency value);
    void setNull();

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    QString editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &format);

    // Reads a text as the editor does: group separators ignored, the locale's decimal point, at
    // most four decimals. Empty or a lone sign is no value; anything else that is not a number
    // in the currency's range gives false.
    static bool parse(const QString &text, const QLocale &locale, std::optional<Currency> &value);

Q_SIGNALS:
    void changed();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void assign(std::optional<Currency> value);
    void showValue();
    void onTextEdited(const QString &text);
    void fitText();

    std::optional<Currency> m_value;
    // The font the text is shown in when it fits; `m_shrunk` while a smaller one stands in for it.
    QFont m_fullFont;
    bool m_shrunk = false;
    QString m_displayFormat;
    QString m_editFormat = QStringLiteral(",0.00;-,0.00");
};
