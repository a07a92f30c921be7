// The seller, payment and change dialogs as real widgets, driven by keyboard and mouse.

#include "TestEnv.h"
#include "core/SkinedForm.h"
#include "core/Utilities.h"
#include "data/Change.h"
#include "data/Pay.h"
#include "data/Person.h"
#include "platform/Exception.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/CurrencyEdit.h"
#include "platform/widgets/FormSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>

namespace {

// Currency counts in ten-thousandths, as the rows below that name FromRaw(226250) "22,625" show.
// For example, money(712, 35) is 7120000 + 3500 = 7123500 raw.
Currency money(qint64 whole, qint64 hundredths) { return Currency::FromRaw(whole * 10000 + hundredths * 100); }

// The Russian locale parts thousands with this no-break space, as in "1 000,00 руб".
const QString nbsp(QChar(0x00A0));
// The three buyers used by most payment tests; the buyer box is expected to hold exactly 3 items.
const QStringList kBuyers{QStringLiteral("ООО Ромашка"), QStringLiteral("Иванов И.И."),
                          QStringLiteral("ЧП Сидоренко")};

// Writes the currency choice to the settings that the dialogs read when they are made. Rows below
// show "0" as руб, "1" as грн, "7" as no unit, and non-integer text as an EConvertError.
void selectCurrency(const QString &stored)
{
    WriteSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), stored);
}

// Where a key the seller presses goes: to an open popup, such as a box's suggestions, before the
// focused box, as the window system sends it.
QWidget *keyTarget()
{
    QWidget *popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

// A key as the seller presses it: the events it sets off are handled before the next key comes.
void press(Qt::Key key)
{
    QTest::keyClick(keyTarget(), key);
    QCoreApplication::processEvents();
}

// One character at a time, choosing the target again after each one, because a popup of
// suggestions can open partway through and must then get the rest. Events are handled between
// characters so the box can react to each.
void type(const QString &text)
{
    for (QChar c : text) {
        testenv::typeInto(keyTarget(), QString(c));
        QCoreApplication::processEvents();
    }
}

// Sends Return rather than the keypad Enter key.
void pressEnter() { press(Qt::Key_Return); }

// Whether every character of an editor's text is in sight: the point at the left end of its box
// lies before the first character and the point at the right end after the last, none scrolled
// away. The editor is drawn first, which is when it scrolls.
bool wholeTextInSight(QLineEdit *editor)
{
    editor->grab();
    // Points 1 pixel inside each edge of the box, so they fall on the text area rather than on its
    // border.
    const QRect box = editor->contentsRect();
    return editor->cursorPositionAt(QPoint(box.left() + 1, box.center().y())) == 0
           && editor->cursorPositionAt(QPoint(box.right() - 1, box.center().y())) == editor->text().size();
}

} // namespace

// Tests the seller, payment and change dialogs made through CreateForm, reading their public child
// widgets, FChange and result(). Each test function starts with the currency set to "0" by init.
class TestPayDialogs : public QObject
{
    Q_OBJECT
    // The skin on before any dialog is made: in the program the seller box, the first dialog, has
    // switched it on before these open.
    testenv::SkinOn m_skin;
private Q_SLOTS:
    void initTestCase();
    // Shuts down what SkinedFormStartup in initTestCase started.
    void cleanupTestCase() { SkinedFormShutdown(); }
    // Runs before every test function, so each one starts with the currency shown as руб unless it
    // selects another.
    void init() { selectCurrency(QStringLiteral("0")); }

    void layout_data();
    void layout();
    void borders_data();
    void borders();

    void personPreselectsTheFirstName();
    void personWithAnEmptyList();

    void payPresetCashSettlesWithoutChange();
    void payTypedCashGivesChange();
    void paySumOfHalfKopecks_data();
    void paySumOfHalfKopecks();
    void payShowsEveryDigit_data();
    void payShowsEveryDigit();
    void payBuyerResetsTheCash();
    void payTypingWhileABuyerIsChosen();
    void payTypedBuyerName();
    void payChoosesThePickedItem_data();
    void payChoosesThePickedItem();
    void payEnterInTheSuggestions_data();
    void payEnterInTheSuggestions();
    void paySumEditRunsNoRecalculation();
    void payReturnMode();
    void payFilledAgainIsAsANewForm_data();
    void payFilledAgainIsAsANewForm();
    void payDisplaysTheCurrencyOfTheSettings_data();
    void payDisplaysTheCurrencyOfTheSettings();

    void changeText_data();
    void changeText();

    void closeBoxCancels_data();
    void closeBoxCancels();
    void badCurrencySettingStopsTheDialogs();

    void screenshots();
};

// The Russian locale gives the decimal comma and the no-break thousands separator that the
// expected texts contain. The fonts are made sure of because layout requires the Tahoma family on
// every control.
void TestPayDialogs::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EnsureFormFonts();
    SkinedFormStartup();
}

// --- the form tables ----------------------------------------------------------------------------

namespace {
// Maps a form name to a dialog with fixed content. Any name other than frmPerson or frmPay gives
// the change dialog for 287,65.
std::unique_ptr<TfrmSkined> makeForm(const QString &name)
{
    if (name == QLatin1String("frmPerson"))
        return CreateForm<TfrmPerson>(QStringList{QStringLiteral("Петрова"), QStringLiteral("Сидоров")});
    if (name == QLatin1String("frmPay"))
        return CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    return CreateForm<TfrmChange>(money(287, 65));
}
}

// Each row gives a form, one of its controls by object name, the text it shows, its geometry, and
// its font's pixel size and boldness.
void TestPayDialogs::layout_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control"); // empty: the form itself
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");  // height 0: the control's own height
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<bool>("bold");

    // For a form row only the size is compared: the client area, without the window frame.
    QTest::newRow("person") << "frmPerson" << "" << "Выберите имя продавца" << QRect(0, 0, 448, 216) << 15 << false;
    QTest::newRow("person lbPerson") << "frmPerson" << "lbPerson" << "Rarazado" << QRect(16, 32, 120, 33) << 15 << false;
    // Height 0 leaves the combo box's own height unchecked.
    QTest::newRow("person cmbxPerson") << "frmPerson" << "cmbxPerson" << "Петрова" << QRect(140, 32, 250, 0) << 15 << false;
    QTest::newRow("person btnOK") << "frmPerson" << "btnOK" << "OK" << QRect(227, 173, 82, 26) << 15 << false;
    QTest::newRow("person btnCancel") << "frmPerson" << "btnCancel" << "Отмена" << QRect(341, 173, 82, 26) << 15 << false;

    QTest::newRow("pay") << "frmPay" << "" << "Оплата" << QRect(0, 0, 422, 331) << 19 << true;
    QTest::newRow("pay lbCache") << "frmPay" << "lbCache" << "Наличные" << QRect(0, 32, 150, 34) << 19 << true;
    QTest::newRow("pay lbSuma") << "frmPay" << "lbSuma" << "Сумма" << QRect(0, 98, 150, 29) << 19 << true;
    QTest::newRow("pay lbPokup") << "frmPay" << "lbPokup" << "Покупатель" << QRect(0, 164, 150, 29) << 13 << true;
    // The cash editor shows the preset sum with its unit here because it is not shown and focused;
    // payPresetCashSettlesWithoutChange sees "712,35" with no unit while it has focus.
    QTest::newRow("pay crnedtCache") << "frmPay" << "crnedtCache" << "712,35 руб" << QRect(158, 32, 230, 34) << 19 << true;
    QTest::newRow("pay crnedtSuma") << "frmPay" << "crnedtSuma" << "712,35 руб" << QRect(158, 98, 230, 34) << 19 << true;
    QTest::newRow("pay cmbxPokup") << "frmPay" << "cmbxPokup" << "" << QRect(158, 164, 230, 0) << 13 << true;
    QTest::newRow("pay btnPay") << "frmPay" << "btnPay" << "Оплата" << QRect(71, 232, 280, 64) << 19 << true;

    // The change dialog is given by its outer size, 430 x 363 with the frame.
    QTest::newRow("change") << "frmChange" << "" << "Сдача" << QRect(0, 0, 422, 329) << 11 << true;
    QTest::newRow("change lbChange") << "frmChange" << "lbChange" << "Сдача" << QRect(14, 45, 95, 57) << 21 << true;
    QTest::newRow("change lbChangeSuma") << "frmChange" << "lbChangeSuma" << "287 руб    65 коп"
                                         << QRect(12, 115, 398, 57) << 27 << true;
    QTest::newRow("change btnOK") << "frmChange" << "btnOK" << "OK" << QRect(71, 232, 280, 64) << 19 << true;
}

// The shown text is the window title for the form itself, the text of a label, button or line
// edit, or a combo box's current text. A form is compared by size only; a control is compared by
// position and width, and by height when the row gives one. Every widget must use Tahoma at the
// row's pixel size and boldness.
void TestPayDialogs::layout()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, fontPixels);
    QFETCH(bool, bold);

    const auto dialog = makeForm(form);
    QWidget *widget = control.isEmpty() ? dialog.get() : dialog->findChild<QWidget *>(control);
    QVERIFY(widget);
    QString shown;
    // A widget of none of these types leaves the text empty, which fails unless the row expects an
    // empty text.
    if (widget == dialog.get())
        shown = widget->windowTitle();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        shown = button->text();
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        shown = combo->currentText();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    QCOMPARE(shown, text);
    if (widget == dialog.get()) {
        QCOMPARE(widget->size(), geometry.size());
    } else {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->width(), geometry.width());
        if (geometry.height() > 0)
            QCOMPARE(widget->height(), geometry.height());
    }
    QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(widget->font().pixelSize(), fontPixels);
    QCOMPARE(widget->font().bold(), bold);
}

// Only the change dialog may be resized.
void TestPayDialogs::borders_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("sizeable");
    QTest::newRow("person") << "frmPerson" << false;
    QTest::newRow("pay") << "frmPay" << false;
    QTest::newRow("change") << "frmChange" << true;
}

void TestPayDialogs::borders()
{
    QFETCH(QString, form);
    QFETCH(bool, sizeable);
    const auto dialog = makeForm(form);
    // A fixed-size dialog has equal minimum and maximum sizes.
    QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), !sizeable);
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
    // Centred with its frame (4-pixel borders, 26-pixel caption) on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame adds 8 pixels of width (two 4-pixel borders) and 34 of height (a 26-pixel caption
    // and two borders). For the 422 x 329 change dialog the centre is pos + (215, 181). Up to 2
    // pixels of Manhattan distance allows for rounding.
    const QPoint centre = dialog->pos() + QPoint((dialog->width() + 8) / 2, (dialog->height() + 34) / 2);
    QVERIFY2((centre - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

// --- the seller dialog --------------------------------------------------------------------------

void TestPayDialogs::personPreselectsTheFirstName()
{
    // The first name starts selected, OK is enabled and the list cannot be typed into. Down moves
    // to the second name; only a button closes the dialog, and OK keeps the chosen index.
    const auto form = CreateForm<TfrmPerson>(QStringList{QStringLiteral("Петрова"), QStringLiteral("Сидоров")});
    QVERIFY(!form->isSizeGripEnabled());
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->cmbxPerson);
    QCOMPARE(form->GetPersonIndex(), 0);
    QVERIFY(form->btnOK->isEnabled());
    QVERIFY(!form->cmbxPerson->isEditable());

    // The key goes straight to the combo box, which has focus at this point.
    QTest::keyClick(form->cmbxPerson, Qt::Key_Down);
    QCOMPARE(form->GetPersonIndex(), 1);
    // Enter in the list is not OK: only the buttons end the dialog.
    pressEnter();
    QVERIFY(form->isVisible());
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->btnOK);
    pressEnter();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->GetPersonIndex(), 1);
}

void TestPayDialogs::personWithAnEmptyList()
{
    // With no names the index is -1 and OK is disabled, so clicking it does nothing and Escape
    // does nothing either. Only Cancel ends the dialog, with mrCancel.
    const auto form = CreateForm<TfrmPerson>(QStringList());
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(form->GetPersonIndex(), -1);
    QVERIFY(!form->btnOK->isEnabled());
    testenv::click(form->btnOK);
    QVERIFY(form->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape); // no cancel key either
    QVERIFY(form->isVisible());
    testenv::click(form->btnCancel);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(mrCancel));
}

// --- the payment dialog -------------------------------------------------------------------------

void TestPayDialogs::payPresetCashSettlesWithoutChange()
{
    // The cash is preset to the sum, so there is no change; the buyer box starts empty, with no
    // buyer chosen.
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->crnedtCache);
    QCOMPARE(form->crnedtCache->value(), money(712, 35));
    QCOMPARE(form->crnedtCache->text(), QStringLiteral("712,35")); // the edit format while focused
    QCOMPARE(form->crnedtSuma->text(), QStringLiteral("712,35 руб"));
    QCOMPARE(form->cmbxPokup->currentText(), QString());
    QCOMPARE(form->cmbxPokup->count(), 3);
    QCOMPARE(form->GetBuyerIndex(), -1);
    QCOMPARE(form->FChange, Currency());
    QVERIFY(form->btnPay->isEnabled());
    QCOMPARE(form->btnPay->text(), QStringLiteral("Оплата"));

    // The first Enter moves focus to the pay button as Tab would, and the second presses it.
    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    pressEnter();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->FChange, Currency());
    QCOMPARE(form->GetBuyerIndex(), -1);
}

void TestPayDialogs::payTypedCashGivesChange()
{
    // 500 is below 712,35, so paying is disabled and the change stays 0. Appending "0" gives 5000
    // and change 5000 − 712,35 = 4287,65. Four backspaces empty the editor, and 1000 gives change
    // 287,65 with paying enabled again.
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    testenv::typeInto(form->crnedtCache, QStringLiteral("500"));
    QCOMPARE(form->crnedtCache->value(), money(500, 0));
    QVERIFY(!form->btnPay->isEnabled());
    QCOMPARE(form->FChange, Currency());
    testenv::typeInto(form->crnedtCache, QStringLiteral("0"));
    QCOMPARE(form->FChange, money(4287, 65));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(form->crnedtCache, Qt::Key_Backspace);
    QVERIFY(form->crnedtCache->isNull()); // an empty editor reads 0
    QVERIFY(!form->btnPay->isEnabled());
    testenv::typeInto(form->crnedtCache, QStringLiteral("1000"));
    QCOMPARE(form->FChange, money(287, 65));
    QVERIFY(form->btnPay->isEnabled());

    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    // Once the editor has lost focus it shows the display format: a no-break thousands separator,
    // two decimals and the unit.
    QCOMPARE(form->crnedtCache->text(), "1" + nbsp + "000,00 руб");
    pressEnter();
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->FChange, money(287, 65));
    QCOMPARE(form->GetBuyerIndex(), -1);

    // The change dialog spells FChange as roubles and kopecks with four spaces between them.
    const auto change = CreateForm<TfrmChange>(form->FChange);
    QCOMPARE(change->lbChangeSuma->text(), QStringLiteral("287 руб    65 коп"));
}

// A sum with half a kopeck (0,5 kg at 45,25) is paid in whole kopecks: the figures, the preset
// cash and the change all name the amount the check prints.
void TestPayDialogs::paySumOfHalfKopecks_data()
{
    QTest::addColumn<Currency>("sum");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("shownSum");
    QTest::addColumn<QString>("changeText");
    // 22,625 is shown as 22,63, so cash of 30 leaves 30 − 22,63 = 7,37.
    QTest::newRow("22,625") << Currency::FromRaw(226250) << "30" << "22,63 руб" << "7 руб    37 коп";
    QTest::newRow("0,125") << Currency::FromRaw(1250) << "1" << "0,13 руб" << "0 руб    87 коп";
    QTest::newRow("16,125") << Currency::FromRaw(161250) << "20" << "16,13 руб" << "3 руб    87 коп";
    // 0,995 rounds up to 1,00, so 5 leaves 4,00.
    QTest::newRow("0,995") << Currency::FromRaw(9950) << "5" << "1,00 руб" << "4 руб    00 коп";
    // 12,3377 is shown as 12,34, so 100 leaves 87,66.
    QTest::newRow("12,3377") << Currency::FromRaw(123377) << "100" << "12,34 руб" << "87 руб    66 коп";
    QTest::newRow("712,35") << money(712, 35) << "800" << "712,35 руб" << "87 руб    65 коп";
}

void TestPayDialogs::paySumOfHalfKopecks()
{
    QFETCH(Currency, sum);
    QFETCH(QString, cash);
    QFETCH(QString, shownSum);
    QFETCH(QString, changeText);
    const auto form = CreateForm<TfrmPay>(kBuyers, sum, pmSale);
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(form->crnedtSuma->text(), shownSum);
    // The cash equals whatever value the sum editor holds, so it settles the payment with no
    // change.
    QCOMPARE(form->crnedtCache->value(), form->crnedtSuma->value()); // the preset cash settles it
    QCOMPARE(form->FChange, Currency());
    testenv::typeInto(form->crnedtCache, cash);
    pressEnter();
    // Whole cash is typed without decimals and shown with ",00" and the unit after Enter moves
    // focus away.
    QCOMPARE(form->crnedtCache->text(), cash + QStringLiteral(",00 руб"));
    pressEnter();
    QCOMPARE(form->result(), int(mrOk));
    const auto change = CreateForm<TfrmChange>(form->FChange);
    QCOMPARE(change->lbChangeSuma->text(), changeText);
}

// A sum wider than the editor's box is shown whole in a smaller font, every digit in sight; so is
// cash typed up to the largest amount the editor takes.
void TestPayDialogs::payShowsEveryDigit_data()
{
    QTest::addColumn<Currency>("sum");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("shownSum");
    QTest::addColumn<QString>("shownCash");
    QTest::addColumn<bool>("shrunk");
    // The figure as the editor shows it: thousands parted by no-break blanks, then the unit.
    const auto shown = [](const char *figure) { return QString::fromUtf8(figure).replace(QLatin1Char(' '), nbsp) + " руб"; };
    QTest::newRow("712,35 as it is") << money(712, 35) << "1000" << shown("712,35") << shown("1 000,00") << false;
    // 215337777777252 × 10000 still fits in a signed 64-bit raw value.
    QTest::newRow("215 337 777 777 252,00") << money(215337777777252LL, 0) << "215337777777300"
                                            << shown("215 337 777 777 252,00") << shown("215 337 777 777 300,00") << true;
    // Raw 9223372036854775800, just under the signed 64-bit maximum of 9223372036854775807.
    QTest::newRow("the largest amount") << money(922337203685477LL, 58) << "922337203685477,58"
                                        << shown("922 337 203 685 477,58") << shown("922 337 203 685 477,58") << true;
}

void TestPayDialogs::payShowsEveryDigit()
{
    QFETCH(Currency, sum);
    QFETCH(QString, cash);
    QFETCH(QString, shownSum);
    QFETCH(QString, shownCash);
    QFETCH(bool, shrunk);
    const auto form = CreateForm<TfrmPay>(kBuyers, sum, pmSale);
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(form->crnedtSuma->text(), shownSum);
    QVERIFY(wholeTextInSight(form->crnedtSuma));
    // In shrunk rows the sum's font is smaller than the form's; a sum that fits keeps the form's
    // size.
    QCOMPARE(QFontInfo(form->crnedtSuma->font()).pointSizeF() < QFontInfo(form->font()).pointSizeF(), shrunk);
    QCOMPARE(form->crnedtSuma->geometry(), QRect(158, 98, 230, 34)); // the box stays as laid out

    // Selecting everything first makes the typed cash replace the preset instead of adding to it.
    form->crnedtCache->selectAll();
    type(cash);
    QVERIFY(wholeTextInSight(form->crnedtCache)); // as it is typed
    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    QCOMPARE(form->crnedtCache->text(), shownCash);
    QVERIFY(wholeTextInSight(form->crnedtCache));

    // Back to a small amount, the editor shows it in the form's font again.
    form->crnedtSuma->setValue(money(1, 0));
    QCOMPARE(form->crnedtSuma->font(), form->font());
}

void TestPayDialogs::payBuyerResetsTheCash()
{
    // Choosing a buyer sets the cash to 0 (a value, not empty) and enables paying, since the buyer
    // pays by account. Clearing the buyer keeps the cash at 0, so paying is disabled until cash
    // covers the sum; 800 then gives change 87,65. Choosing a buyer again drops the change to 0.
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    testenv::typeInto(form->crnedtCache, QStringLiteral("500"));
    QVERIFY(!form->btnPay->isEnabled());

    form->cmbxPokup->setCurrentIndex(1); // picked from the list
    QCOMPARE(form->GetBuyerIndex(), 1);
    QCOMPARE(form->crnedtCache->value(), Currency());
    QVERIFY(!form->crnedtCache->isNull());
    QVERIFY(form->btnPay->isEnabled());
    QCOMPARE(form->FChange, Currency());

    form->cmbxPokup->clearEditText(); // no buyer again: the cash stays 0
    QCOMPARE(form->GetBuyerIndex(), -1);
    QCOMPARE(form->crnedtCache->value(), Currency());
    QVERIFY(!form->btnPay->isEnabled());

    form->crnedtCache->setFocus();
    // Ctrl+A selects the 0 so that 800 replaces it.
    QTest::keyClick(form->crnedtCache, Qt::Key_A, Qt::ControlModifier);
    testenv::typeInto(form->crnedtCache, QStringLiteral("800"));
    QVERIFY(form->btnPay->isEnabled());
    QCOMPARE(form->FChange, money(87, 65));

    form->cmbxPokup->setCurrentIndex(2);
    testenv::click(form->btnPay);
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->GetBuyerIndex(), 2);
    QCOMPARE(form->FChange, Currency());
}

void TestPayDialogs::payTypingWhileABuyerIsChosen()
{
    // While a buyer is chosen, typed digits do not take: the value stays 0 and the text reads
    // "0,00".
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    form->cmbxPokup->setCurrentIndex(0);
    form->crnedtCache->setFocus();
    testenv::typeInto(form->crnedtCache, QStringLiteral("5"));
    QCOMPARE(form->crnedtCache->value(), Currency());
    QCOMPARE(form->crnedtCache->text(), QStringLiteral("0,00"));
    testenv::typeInto(form->crnedtCache, QStringLiteral("9"));
    QCOMPARE(form->crnedtCache->value(), Currency());
    QCOMPARE(form->FChange, Currency());
    QVERIFY(form->btnPay->isEnabled());
}

// Only a name typed in full, with the same letter case, chooses a buyer and sets the cash to 0.
// Removing the last two characters leaves no match; the cash stays 0, so paying is disabled.
// Typing the characters back restores the match.
void TestPayDialogs::payTypedBuyerName()
{
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    testenv::click(form->cmbxPokup->lineEdit());
    QCOMPARE(QApplication::focusWidget(), form->cmbxPokup);
    // The first letter neither completes nor chooses a buyer: the cash stays as it was.
    type(QStringLiteral("И"));
    QCOMPARE(form->cmbxPokup->currentText(), QStringLiteral("И"));
    QCOMPARE(form->GetBuyerIndex(), -1);
    QCOMPARE(form->crnedtCache->value(), money(712, 35));
    QVERIFY(form->btnPay->isEnabled());
    type(QStringLiteral("ванов и.и."));
    QCOMPARE(form->GetBuyerIndex(), -1); // the name is another in letter case
    QCOMPARE(form->crnedtCache->value(), money(712, 35));
    form->cmbxPokup->lineEdit()->selectAll();
    type(QStringLiteral("Иванов И.И."));
    QCOMPARE(form->GetBuyerIndex(), 1);
    QCOMPARE(form->crnedtCache->value(), Currency());
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    QCOMPARE(form->cmbxPokup->currentText(), QStringLiteral("Иванов И."));
    QCOMPARE(form->GetBuyerIndex(), -1); // no buyer by that name
    QVERIFY(!form->btnPay->isEnabled());
    // Enter moves on as Tab does; the disabled pay button is passed over.
    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->crnedtCache);

    testenv::click(form->cmbxPokup->lineEdit());
    // End puts the cursor after the text wherever the click left it, so the typed letters complete
    // the name.
    press(Qt::Key_End);
    type(QStringLiteral("И."));
    QCOMPARE(form->GetBuyerIndex(), 1);
    QVERIFY(form->btnPay->isEnabled());
    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    pressEnter();
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->GetBuyerIndex(), 1);
    QCOMPARE(form->FChange, Currency());
}

void TestPayDialogs::payChoosesThePickedItem_data()
{
    QTest::addColumn<int>("picked");
    QTest::newRow("first of two equal names") << 0;
    QTest::newRow("second of two equal names") << 1;
    QTest::newRow("name differing in letter case") << 2;
    QTest::newRow("buyer without a name") << 3;
}

// The index chosen is the item picked, not the first item with the same text. The list holds two
// equal names, a name differing only in letter case, and an empty name.
void TestPayDialogs::payChoosesThePickedItem()
{
    QFETCH(int, picked);
    const QStringList buyers{QStringLiteral("Петров"), QStringLiteral("Петров"), QStringLiteral("ПЕТРОВ"), QString()};
    const auto form = CreateForm<TfrmPay>(buyers, money(712, 35), pmSale);
    form->cmbxPokup->setCurrentIndex(picked);
    QCOMPARE(form->GetBuyerIndex(), picked);
    QCOMPARE(form->crnedtCache->value(), Currency()); // a buyer pays by account
    form->cmbxPokup->setCurrentIndex(-1);
    QCOMPARE(form->GetBuyerIndex(), -1);
}

// Enter in the buyer box moves on as Tab does also while its suggestions show and take the keys:
// the one highlighted (by Down) is the buyer, even among equal names; with none highlighted the
// typed text stays.
void TestPayDialogs::payEnterInTheSuggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buyer");
    QTest::newRow("none highlighted") << QStringLiteral("Пет") << 0 << QStringLiteral("Пет") << -1;
    QTest::newRow("the first highlighted") << QStringLiteral("Пет") << 1 << QStringLiteral("Петров") << 0;
    QTest::newRow("the second of two equal names") << QStringLiteral("Пет") << 2 << QStringLiteral("Петров") << 1;
    QTest::newRow("the name in other letters") << QStringLiteral("пЕт") << 3 << QStringLiteral("ПЕТРОВ") << 2;
}

// The typed text offers several names whatever their letter case, as the "пЕт" row shows. Each
// Down highlights the next suggestion, so three Downs reach the third, "ПЕТРОВ" at index 2. Enter
// closes the popup and fixes both the text and the buyer.
void TestPayDialogs::payEnterInTheSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(int, downs);
    QFETCH(QString, text);
    QFETCH(int, buyer);
    const QStringList buyers{QStringLiteral("Петров"), QStringLiteral("Петров"), QStringLiteral("ПЕТРОВ"), QStringLiteral("Сидоров")};
    const auto form = CreateForm<TfrmPay>(buyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    testenv::click(form->cmbxPokup->lineEdit());
    type(typed);
    QVERIFY(QApplication::activePopupWidget()); // the suggestions show and take the keys
    for (int i = 0; i < downs; ++i)
        press(Qt::Key_Down);
    pressEnter();
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(form->cmbxPokup->currentText(), text);
    QCOMPARE(form->GetBuyerIndex(), buyer);
    // The pay button is enabled either way (a buyer, or the whole sum in cash): it takes the focus.
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
}

void TestPayDialogs::paySumEditRunsNoRecalculation()
{
    // Tab skips the sum. Editing the sum to 1000 does not recompute whether paying is enabled, but
    // cash typed afterwards is measured against it: 1200 − 1000 = 200.
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmSale);
    QVERIFY(testenv::showActive(form.get()));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->btnPay); // the sum is no tab stop
    testenv::click(form->crnedtSuma);
    QCOMPARE(QApplication::focusWidget(), form->crnedtSuma);
    QTest::keyClick(form->crnedtSuma, Qt::Key_A, Qt::ControlModifier);
    testenv::typeInto(form->crnedtSuma, QStringLiteral("1000"));
    QCOMPARE(form->crnedtSuma->value(), money(1000, 0));
    QVERIFY(form->btnPay->isEnabled()); // still as for 712,35
    pressEnter();
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    testenv::click(form->crnedtCache);
    QTest::keyClick(form->crnedtCache, Qt::Key_A, Qt::ControlModifier);
    testenv::typeInto(form->crnedtCache, QStringLiteral("1200"));
    QCOMPARE(form->FChange, money(200, 0));
}

void TestPayDialogs::payReturnMode()
{
    // In pmVozvrat mode both editors are disabled and blank, the button reads "Возврат" and takes
    // the focus, and choosing a buyer leaves the change at 0. GetPayCaption gives the sale caption
    // for pmSale and for mode value 6.
    const auto form = CreateForm<TfrmPay>(kBuyers, money(712, 35), pmVozvrat);
    QVERIFY(testenv::showActive(form.get()));
    QVERIFY(!form->crnedtCache->isEnabled());
    QVERIFY(!form->crnedtSuma->isEnabled());
    QCOMPARE(form->crnedtCache->text(), QString());
    QCOMPARE(form->crnedtSuma->text(), QString());
    QCOMPARE(form->btnPay->text(), QStringLiteral("Возврат"));
    QVERIFY(form->btnPay->isEnabled());
    QCOMPARE(QApplication::focusWidget(), form->btnPay);
    QCOMPARE(form->FChange, Currency());

    form->cmbxPokup->setCurrentIndex(2);
    QVERIFY(form->btnPay->isEnabled());
    QCOMPARE(form->FChange, Currency());
    form->btnPay->setFocus();
    pressEnter();
    QCOMPARE(form->result(), int(mrOk));
    QCOMPARE(form->GetBuyerIndex(), 2);
    QCOMPARE(TfrmPay::GetPayCaption(pmSale), QStringLiteral("Оплата"));
    QCOMPARE(TfrmPay::GetPayCaption(TPayMode(6)), QStringLiteral("Оплата"));
}

// The payment flow keeps one form and fills it anew for each payment: shown again, it is as a new
// form of that payment would be, whatever the seller did with it the time before.
void TestPayDialogs::payFilledAgainIsAsANewForm_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("a sale after a sale") << int(pmSale) << int(pmSale);
    QTest::newRow("a return after a sale") << int(pmSale) << int(pmVozvrat);
    QTest::newRow("a sale after a return") << int(pmVozvrat) << int(pmSale);
}

// A form made fresh for the after mode, with other buyers and 15,05, gives the expected snapshot.
// Another form is used and paid in the before mode, then refilled with the same arguments, and its
// snapshot must be equal.
void TestPayDialogs::payFilledAgainIsAsANewForm()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // What the seller finds when the form shows.
    const auto state = [](TfrmPay &form) {
        // The snapshot covers both editor texts and their enabled states, the buyer text, index
        // and count, the button's text and enabled state, the raw change, and the name of the
        // focused widget.
        return QStringList{form.crnedtCache->text(), form.crnedtSuma->text(), QString::number(form.crnedtCache->isEnabled()),
                           QString::number(form.crnedtSuma->isEnabled()), form.cmbxPokup->currentText(),
                           QString::number(form.cmbxPokup->currentIndex()), QString::number(form.cmbxPokup->count()),
                           form.btnPay->text(), QString::number(form.btnPay->isEnabled()),
                           QString::number(form.FChange.Raw()), QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    };
    const QStringList otherBuyers{QStringLiteral("Петров"), QStringLiteral("ООО Ромашка")};
    const auto fresh = CreateForm<TfrmPay>(otherBuyers, money(15, 5), TPayMode(after));
    QVERIFY(testenv::showActive(fresh.get()));
    const QStringList expected = state(*fresh);
    fresh->close();

    const auto kept = CreateForm<TfrmPay>(kBuyers, money(712, 35), TPayMode(before));
    QVERIFY(testenv::showActive(kept.get()));
    if (before == pmSale) { // cash typed and a buyer chosen
        testenv::click(kept->crnedtCache);
        QTest::keyClick(kept->crnedtCache, Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("1000"));
    }
    // A buyer is chosen in either mode, so the refill must also clear the choice.
    kept->cmbxPokup->setCurrentIndex(1);
    kept->btnPay->setFocus();
    pressEnter();
    QCOMPARE(kept->result(), int(mrOk));

    kept->Fill(otherBuyers, money(15, 5), TPayMode(after));
    QVERIFY(testenv::showActive(kept.get()));
    QCOMPARE(state(*kept), expected);
}

void TestPayDialogs::payDisplaysTheCurrencyOfTheSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("rouble") << "0" << "1" + nbsp + "712,35 руб";
    QTest::newRow("hryvnia") << "1" << "1" + nbsp + "712,35 грн";
    QTest::newRow("no currency") << "7" << "1" + nbsp + "712,35 ";
}

void TestPayDialogs::payDisplaysTheCurrencyOfTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    selectCurrency(stored);
    const auto form = CreateForm<TfrmPay>(kBuyers, money(1712, 35), pmSale);
    // 1712,35 shows a no-break thousands separator, then an ordinary space and the unit; with no
    // currency only the trailing space is left.
    QCOMPARE(form->crnedtSuma->text(), shown);
    form->crnedtSuma->setValue(-money(5, 0));
    // section() splits on the ordinary space only, since the no-break one is a different
    // character, so it yields the unit: "-5,00 руб", or "-5,00 " when there is no currency.
    QCOMPARE(form->crnedtSuma->text(), "-5,00 " + shown.section(QLatin1Char(' '), 1));
}

// --- the change dialog --------------------------------------------------------------------------

void TestPayDialogs::changeText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Currency>("change");
    QTest::addColumn<QString>("text");
    QTest::newRow("287,65") << "0" << money(287, 65) << "287 руб    65 коп";
    QTest::newRow("5,05") << "0" << money(5, 5) << "5 руб    05 коп";
    QTest::newRow("12,50") << "0" << money(12, 50) << "12 руб    50 коп";
    QTest::newRow("hryvnia") << "1" << money(12, 50) << "12 грн    50 коп";
    // With no currency both units are empty, leaving "5", four spaces, "05" and a trailing space.
    QTest::newRow("no currency") << "7" << money(5, 5) << "5     05 ";
    // Raw 9990 is 0,999, which rounds to 1,00; the kopecks carry over into a whole rouble.
    QTest::newRow("0,999 carried") << "0" << Currency::FromRaw(9990) << "1 руб    00 коп";
    // Half a kopeck goes away from zero, as the figures round it.
    QTest::newRow("22,625") << "0" << Currency::FromRaw(226250) << "22 руб    63 коп";
    QTest::newRow("0,125") << "0" << Currency::FromRaw(1250) << "0 руб    13 коп";
    QTest::newRow("16,125") << "0" << Currency::FromRaw(161250) << "16 руб    13 коп";
    // Raw 50 is 0,005, which rounds away from zero to 1 kopeck.
    QTest::newRow("0,0050") << "0" << Currency::FromRaw(50) << "0 руб    01 коп";
    QTest::newRow("0,9950") << "0" << Currency::FromRaw(9950) << "1 руб    00 коп";
    // 7,3749 is below the half, so it stays 7,37.
    QTest::newRow("7,3749") << "0" << Currency::FromRaw(73749) << "7 руб    37 коп";
    // 3000000000 roubles is beyond the 32-bit signed range and must be printed in full.
    QTest::newRow("beyond 32 bits") << "0" << money(3000000000LL, 1) << "3000000000 руб    01 коп";
}

void TestPayDialogs::changeText()
{
    // The change dialog opens with OK focused, so Enter ends it with mrOk.
    QFETCH(QString, stored);
    QFETCH(Currency, change);
    QFETCH(QString, text);
    selectCurrency(stored);
    const auto form = CreateForm<TfrmChange>(change);
    QCOMPARE(form->lbChangeSuma->text(), text);
    QVERIFY(testenv::showActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->btnOK);
    pressEnter();
    QCOMPARE(form->result(), int(mrOk));
}

void TestPayDialogs::closeBoxCancels_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("person") << "frmPerson";
    QTest::newRow("pay") << "frmPay";
    QTest::newRow("change") << "frmChange";
}

// exec() runs its own event loop, and the zero timer fires inside it: Escape alone leaves the
// dialog open, then close() ends it with mrCancel. The second timer ends a run that hangs with
// mrNone after 5 seconds, which fails the compare. Both timers are tied to the dialog, so Qt drops
// them once the dialog is destroyed.
void TestPayDialogs::closeBoxCancels()
{
    QFETCH(QString, form);
    const auto dialog = makeForm(form);
    int result = -1;
    QTimer::singleShot(0, dialog.get(), [&] {
        QTest::keyClick(dialog.get(), Qt::Key_Escape); // Escape alone does not end it
        QVERIFY(dialog->isVisible());
        dialog->close();
    });
    QTimer::singleShot(5000, dialog.get(), [&] { dialog->done(mrNone); }); // a bound on a failing run
    result = dialog->exec();
    QCOMPARE(result, int(mrCancel));
}

// Both a non-integer setting and an empty one stop both dialogs from being made, with an
// EConvertError whose message quotes the stored text.
void TestPayDialogs::badCurrencySettingStopsTheDialogs()
{
    for (const QString &stored : {QStringLiteral("abc"), QString()}) {
        selectCurrency(stored);
        const QString message = QStringLiteral("'%1' - неверное целое значение").arg(stored);
        try {
            CreateForm<TfrmPay>(kBuyers, money(1, 0), pmSale);
            QFAIL("the payment dialog was made");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), message);
        }
        try {
            CreateForm<TfrmChange>(money(1, 0));
            QFAIL("the change dialog was made");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), message);
        }
    }
}

// RARAZADO_DIALOG_SHOTS=DIR: a picture of each dialog, for a person to look at (run under Xvfb).
void TestPayDialogs::screenshots()
{
    // With the variable unset, the test is skipped.
    const QString folder = qEnvironmentVariable("RARAZADO_DIALOG_SHOTS");
    if (folder.isEmpty())
        QSKIP("RARAZADO_DIALOG_SHOTS is not set");
    QVERIFY(QDir().mkpath(folder));
    const std::pair<QString, std::function<std::unique_ptr<TfrmSkined>()>> forms[] = {
        {QStringLiteral("person"), [] { return makeForm(QStringLiteral("frmPerson")); }},
        {QStringLiteral("pay-sale"), [] { return makeForm(QStringLiteral("frmPay")); }},
        {QStringLiteral("pay-return"), [] { return CreateForm<TfrmPay>(kBuyers, money(712, 35), pmVozvrat); }},
        {QStringLiteral("change"), [] { return makeForm(QStringLiteral("frmChange")); }},
        {QStringLiteral("pay-large-sum"), [] { return CreateForm<TfrmPay>(kBuyers, money(215337777777252LL, 0), pmSale); }},
    };
    for (const auto &[name, make] : forms) {
        const auto form = make();
        QVERIFY(testenv::showActive(form.get()));
        // Pending events get 50 ms to be handled before the window is grabbed.
        QTest::qWait(50);
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        // Each picture is saved as PNG under its row name; a failed save names the file.
        QVERIFY2(form->grab().save(file, "PNG"), qPrintable(file));
    }
}

RZ_TEST_MAIN(TestPayDialogs)
#include "tst_paydialogs.moc"
