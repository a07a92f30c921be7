#include "Pay.h"

#include "Currncy.h"
#include "platform/TextFormat.h"
#include "platform/widgets/CurrencyEdit.h"
#include "platform/widgets/FormSupport.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QLabel *makeLabel(const QString &name, const QString &text, const QRect &geometry, QWidget *form)
{
    auto *label = new QLabel(text, form);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

TcxCurrencyEdit *makeAmountEditor(const QString &name, const QRect &geometry, QWidget *form)
{
    auto *editor = new TcxCurrencyEdit(form);
    editor->setObjectName(name);
    editor->setGeometry(geometry);
    editor->setEditFormat(QStringLiteral(",0.00;-,0.00"));
    return editor;
}

} // namespace

TfrmPay::TfrmPay(const QStringList &Buyers, Currency Sum, TPayMode Mode)
{
    // The form as laid out.
    setObjectName(QStringLiteral("frmPay"));
    setWindowTitle(QStringLiteral("Оплата"));
    setFont(FormFont(QStringLiteral("Tahoma"), 19, true));
    SetClientSize(422, 331);
    SetUpFormDialog(this, false);

    const QFont smallBold = FormFont(QStringLiteral("Tahoma"), 13, true);
    lbCache = makeLabel(QStringLiteral("lbCache"), QStringLiteral("Наличные"), {0, 32, 150, 34}, this);
    lbSuma = makeLabel(QStringLiteral("lbSuma"), QStringLiteral("Сумма"), {0, 98, 150, 29}, this);
    lbPokup = makeLabel(QStringLiteral("lbPokup"), QStringLiteral("Покупатель"), {0, 164, 150, 29}, this);
    lbPokup->setFont(smallBold);

    crnedtCache = makeAmountEditor(QStringLiteral("crnedtCache"), {158, 32, 230, 34}, this);
    crnedtSuma = makeAmountEditor(QStringLiteral("crnedtSuma"), {158, 98, 230, 34}, this);
    crnedtSuma->setFocusPolicy(Qt::ClickFocus); // not a tab stop, but the mouse may still edit it

    cmbxPokup = new QComboBox(this);
    cmbxPokup->setObjectName(QStringLiteral("cmbxPokup"));
    cmbxPokup->setEditable(true);
    cmbxPokup->setInsertPolicy(QComboBox::NoInsert);
    cmbxPokup->setFont(smallBold);
    cmbxPokup->setFocusPolicy(Qt::ClickFocus);
    // Suggestions only: completing the text inline would choose a buyer at the first letter typed.
    cmbxPokup->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cmbxPokup->setGeometry(158, 164, 230, cmbxPokup->sizeHint().height());

    btnPay = new QPushButton(this);
    btnPay->setObjectName(QStringLiteral("btnPay"));
    btnPay->setGeometry(71, 232, 280, 64);
    btnPay->setEnabled(false);
    connect(btnPay, &QPushButton::clicked, this, [this] { done(mrOk); });

    setTabOrder(crnedtCache, crnedtSuma);
    setTabOrder(crnedtSuma, cmbxPokup);
    setTabOrder(cmbxPokup, btnPay);
    connect(crnedtCache, &TcxCurrencyEdit::changed, this, &TfrmPay::crnedtCachePropertiesChange);
    connect(cmbxPokup, &QComboBox::editTextChanged, this, &TfrmPay::cmbxPokupPropertiesChange);
    // Picking a buyer whose name is the text already shown changes the value but not the text.
    connect(cmbxPokup, &QComboBox::currentIndexChanged, this, &TfrmPay::cmbxPokupPropertiesChange);

    Fill(Buyers, Sum, Mode);
    crnedtCache->installEventFilter(this);
    crnedtSuma->installEventFilter(this);
    cmbxPokup->installEventFilter(this);
    // While the suggestions show, the seller's keys go to their list; this filter comes after the
    // completer's own, so it sees them first.
    cmbxPokup->completer()->popup()->installEventFilter(this);
}

void TfrmPay::Fill(const QStringList &Buyers, Currency Sum, TPayMode Mode)
{
    {
        // No buyer while the amounts are set: a buyer chosen the time before would take the cash.
        const QSignalBlocker quiet(cmbxPokup);
        cmbxPokup->clear();
        cmbxPokup->clearEditText();
    }
    crnedtCache->setEnabled(true);
    crnedtSuma->setEnabled(true);
    crnedtCache->setFocus();
    // Every change of a value runs its change event, as the user's changes do. The buyer pays
    // whole kopecks: the sum as the check prints it, so the change is figured from the amount shown.
    if (Mode == pmSale) {
        crnedtCache->setValue(Sum.RoundedToKopecks());
        crnedtSuma->setValue(Sum.RoundedToKopecks());
    } else {
        crnedtCache->setNull();
        crnedtSuma->setNull();
    }
    if (Mode == pmVozvrat) {
        crnedtCache->setEnabled(false);
        crnedtSuma->setEnabled(false);
    }
    btnPay->setText(GetPayCaption(Mode));
    {
        // Taking the items in chooses none of them; emptying the choice is the change that counts.
        const QSignalBlocker quiet(cmbxPokup);
        cmbxPokup->addItems(Buyers);
        cmbxPokup->setCurrentIndex(-1);
        cmbxPokup->clearEditText();
    }
    cmbxPokupPropertiesChange();

    const QString abbrev = NewCurrncy()->GetCurrAbbrev();
    const QString displayFormat = Format(QStringLiteral(",0.00 %s;-,0.00 %s"), {abbrev, abbrev});
    crnedtCache->setDisplayFormat(displayFormat);
    crnedtSuma->setDisplayFormat(displayFormat);
}

QString TfrmPay::GetPayCaption(TPayMode Mode)
{
    return Mode == pmVozvrat ? QStringLiteral("Возврат") : QStringLiteral("Оплата");
}

int TfrmPay::GetBuyerIndex() const
{
    // The item the seller picked is the buyer, even when another buyer bears the same name or
    // the name is empty; a typed text counts only when it is exactly an item's text.
    const QString text = cmbxPokup->currentText();
    const int picked = cmbxPokup->currentIndex();
    if (picked >= 0 && cmbxPokup->itemText(picked) == text)
        return picked;
    if (text.isEmpty())
        return -1;
    return cmbxPokup->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TfrmPay::cmbxPokupPropertiesChange()
{
    if (GetBuyerIndex() >= 0)
        crnedtCache->setValue(Currency());
    crnedtCachePropertiesChange();
}

void TfrmPay::crnedtCachePropertiesChange()
{
    FChange = Currency();
    const bool buyerChosen = GetBuyerIndex() >= 0;
    // A buyer pays by account: the cash goes back to 0, which runs this once more, nested.
    if (buyerChosen)
        crnedtCache->setValue(Currency());
    const Currency cash = crnedtCache->value();
    const Currency sum = crnedtSuma->value();
    if (sum < cash)
        FChange = cash - sum;
    btnPay->setEnabled(sum <= cash || buyerChosen);
}

bool TfrmPay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == crnedtCache || watched == crnedtSuma || watched == cmbxPokup))
        return EditKeyDown(watched, static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::KeyPress && watched == cmbxPokup->completer()->popup())
        return SuggestionKeyDown(static_cast<QKeyEvent *>(event));
    return TfrmSkined::eventFilter(watched, event);
}

// Enter in the buyer's suggestions takes the one highlighted, if any, and then moves on as Enter
// in the buyer box does; the list alone would only close and keep the focus where it was.
bool TfrmPay::SuggestionKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    QCompleter *completer = cmbxPokup->completer();
    const QModelIndex highlighted = completer->popup()->currentIndex();
    // Hidden first: the completer keeps the focus in the box while its list shows.
    completer->popup()->hide();
    // The item itself, not its text: two buyers may bear the same name.
    const auto *suggestions = qobject_cast<QAbstractProxyModel *>(completer->completionModel());
    if (highlighted.isValid() && suggestions)
        cmbxPokup->setCurrentIndex(suggestions->mapToSource(highlighted).row());
    focusNextChild();
    return true;
}

// Enter acts as Tab in the amounts and the buyer: from the cash it moves to the pay button.
bool TfrmPay::EditKeyDown(QObject *, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}
