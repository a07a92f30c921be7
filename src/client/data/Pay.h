#pragma once
// The payment dialog: the cash received and an optional buyer, for a sale or a return. The caller
// reads GetBuyerIndex and FChange after the dialog ended with mrOk.

#include "core/SkinedForm.h"
#include "platform/Currency.h"

#include <QStringList>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class TcxCurrencyEdit;

// What the payment dialog settles.
enum TPayMode : std::uint8_t { pmSale = 0, pmVozvrat = 1 };

class TfrmPay : public TfrmSkined
{
    Q_OBJECT
public:
    // Buyers in the order of the buyer list; Sum is the document's sum. Raises EConvertError when
    // the stored currency choice is not a whole number.
    TfrmPay(const QStringList &Buyers, Currency Sum, TPayMode Mode);
    // Fills the form anew for another payment, as a new form would be: a form is costly to build
    // (its buyer box above all), so the payment flow keeps one. Raises as the constructor does.
    void Fill(const QStringList &Buyers, Currency Sum, TPayMode Mode);

    // Position of the chosen buyer in Buyers, -1 for none (a typed name that matches no buyer too).
    int GetBuyerIndex() const;
    static QString GetPayCaption(TPayMode Mode);

    // The change computed by the last recalculation.
    Currency FChange;

    QLabel *lbCache;
    QLabel *lbSuma;
    QLabel *lbPokup;
    TcxCurrencyEdit *crnedtCache;
    TcxCurrencyEdit *crnedtSuma;
    QComboBox *cmbxPokup;
    QPushButton *btnPay;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void crnedtCachePropertiesChange();
    void cmbxPokupPropertiesChange();
    bool EditKeyDown(QObject *watched, QKeyEvent *event);
    bool SuggestionKeyDown(QKeyEvent *event);
};
