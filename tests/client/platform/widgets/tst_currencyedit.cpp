// The currency editor: display and edit formats, typing, refused input and its change signal.

#include "TestEnv.h"
#include "platform/widgets/CurrencyEdit.h"

#include <QSignalSpy>
#include <optional>

// Tests a currency editor under a Russian default locale. Each test gets a fresh window from
// init(), holding the editor and a second line edit that starts with the focus. The tests check:
// the display format while unfocused and the bare amount while focused; a change signal per
// keystroke; what typing refuses; the static parse against a given locale; and that setting a
// value signals only when the held value actually differs. Amounts are built from raw
// ten-thousandths, so the tests can check exact values behind rounded texts.
Q_DECLARE_METATYPE(std::optional<Currency>)

namespace {
// The group separator the expected texts use under the Russian locale, e.g. "1 234,57" with this
// character between 1 and 234.
const QString nbsp(QChar(0x00A0));
// Raw units are ten-thousandths: money(12345678) holds 1234.5678 and money(-5000) holds -0.5.
Currency money(qint64 tenThousandths) { return Currency::FromRaw(tenThousandths); }
}

class TestCurrencyEdit : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it
private Q_SLOTS:
    // Set once for the whole case, so every expected text can rely on the decimal comma and
    // non-breaking-space grouping.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init();
    // The editor and the other line edit are children of the window, so they go with it; init()
    // renews all three pointers before the next test.
    void cleanup() { delete m_window; }

    void showsDisplayFormatUnlessFocused();
    void typingChangesTheValueAtEveryKeystroke();
    void typedDecimalUnderEveryLocale_data();
    void typedDecimalUnderEveryLocale();
    void refusesWhatIsNotAnAmount_data();
    void refusesWhatIsNotAnAmount();
    void parse_data();
    void parse();
    void settingTheValueSignalsOnlyRealChanges();

private:
    QWidget *m_window = nullptr;
    TcxCurrencyEdit *m_edit = nullptr;
    QLineEdit *m_other = nullptr;
};

void TestCurrencyEdit::init()
{
    m_window = new QWidget;
    m_edit = new TcxCurrencyEdit(m_window);
    m_edit->setGeometry(0, 0, 200, 30);
    m_other = new QLineEdit(m_window);
    m_other->setGeometry(0, 40, 200, 30);
    // Two sections separated by ';': the first for non-negative amounts, the second for negatives.
    // Both add the " руб" suffix that disappears while the editor has focus.
    m_edit->setDisplayFormat(QStringLiteral(",0.00 руб;-,0.00 руб"));
    QVERIFY(testenv::showActive(m_window));
    // Focus goes to the other widget so each test starts with the editor unfocused and showing the
    // display format.
    m_other->setFocus();
}

void TestCurrencyEdit::showsDisplayFormatUnlessFocused()
{
    QVERIFY(m_edit->isNull());
    QCOMPARE(m_edit->text(), QString());
    QCOMPARE(m_edit->value(), Currency());

    m_edit->setValue(money(12345678));
    // 1234.5678 rounds to two decimals: 1234,57, grouped with the non-breaking space.
    QCOMPARE(m_edit->text(), "1" + nbsp + "234,57 руб");
    m_edit->setValue(money(-5000));
    QCOMPARE(m_edit->text(), QStringLiteral("-0,50 руб"));

    m_edit->setValue(money(12345678));
    m_edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_edit->text(), "1" + nbsp + "234,57");
    // Tab focus selects the whole text, so the first key typed replaces the amount.
    QCOMPARE(m_edit->selectedText(), m_edit->text()); // typing replaces the amount
    m_other->setFocus();
    QCOMPARE(m_edit->text(), "1" + nbsp + "234,57 руб");
    // Showing the amount rounded does not round the amount held.
    QCOMPARE(m_edit->value(), money(12345678));
}

void TestCurrencyEdit::typingChangesTheValueAtEveryKeystroke()
{
    m_edit->setValue(money(7123500));
    m_edit->setFocus(Qt::TabFocusReason);
    QSignalSpy changes(m_edit, &TcxCurrencyEdit::changed);
    // The four keys replace the selected text; each keystroke emits changed once, ending at 1000,
    // i.e. raw 10000000.
    QTest::keyClicks(m_edit, QStringLiteral("1000"));
    QCOMPARE(changes.count(), 4);
    QCOMPARE(m_edit->value(), money(10000000));
    // Either point key types the decimal comma.
    QTest::keyClicks(m_edit, QStringLiteral(".5"));
    QCOMPARE(m_edit->text(), QStringLiteral("1000,5"));
    QCOMPARE(m_edit->value(), money(10005000));
    // Ctrl+A then Delete empties the text, which makes the editor null rather than zero.
    QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QVERIFY(m_edit->isNull());
    QCOMPARE(m_edit->value(), Currency());
    QTest::keyClicks(m_edit, QStringLiteral("-3,25"));
    QCOMPARE(m_edit->value(), money(-32500));
    m_other->setFocus();
    QCOMPARE(m_edit->text(), QStringLiteral("-3,25 руб"));
}

// Either point key types the decimal separator of the editor's locale, whatever it is, so an amount
// with a fraction can be typed under every locale; a second separator is refused.
void TestCurrencyEdit::typedDecimalUnderEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<Currency>>("value");
    for (const char *locale : testenv::DecimalLocales) {
        const auto row = [locale](const char *what) -> QTestData & { return QTest::addRow("%s, %s", locale, what); };
        row("decimal comma") << locale << "0,75" << std::optional(money(7500));
        row("decimal point") << locale << "0.75" << std::optional(money(7500));
        row("whole and fraction") << locale << "12,5" << std::optional(money(125000));
        // The comma is always the decimal mark, never a thousands separator: "1,500" is 1.5, raw
        // 15000.
        row("comma before three digits") << locale << "1,500" << std::optional(money(15000));
        row("comma alone") << locale << "," << std::optional<Currency>();
        // The second comma is refused, leaving "1,23", raw 12300.
        row("two commas") << locale << "1,2,3" << std::optional(money(12300));
        row("nothing") << locale << "" << std::optional<Currency>();
    }
}

void TestCurrencyEdit::typedDecimalUnderEveryLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(std::optional<Currency>, value);
    m_edit->setLocale(QLocale(locale));
    m_edit->setValue(money(990000));
    m_edit->setFocus(Qt::TabFocusReason);
    // The value set before focusing is selected by Tab focus; Delete clears it so the typed text
    // starts from empty.
    QTest::keyClick(m_edit, Qt::Key_Delete);
    testenv::typeInto(m_edit, typed);
    QCOMPARE(m_edit->isNull(), !value.has_value());
    QCOMPARE(m_edit->value(), value.value_or(Currency()));
}

void TestCurrencyEdit::refusesWhatIsNotAnAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("letters") << "12abc3" << "123";
    QTest::newRow("cyrillic letters") << "5руб" << "5";
    QTest::newRow("second decimal point") << "1,2,3" << "1,23";
    QTest::newRow("a sign inside") << "12-3" << "123";
    // At most four fraction digits are kept, matching the ten-thousandths the amount holds.
    QTest::newRow("five decimals") << "0,12345" << "0,1234";
    // Only the first 14 digits are kept.
    QTest::newRow("beyond the currency range") << "9999999999999999" << "99999999999999";
}

void TestCurrencyEdit::refusesWhatIsNotAnAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    m_edit->setFocus(Qt::TabFocusReason);
    testenv::typeInto(m_edit, typed);
    QCOMPARE(m_edit->text(), kept);
}

void TestCurrencyEdit::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<Currency>>("value");
    const std::optional<Currency> none;
    QTest::newRow("empty") << "ru_RU" << "" << true << none;
    QTest::newRow("lone sign") << "ru_RU" << "-" << true << none;
    QTest::newRow("grouped ru") << "ru_RU" << "1" + nbsp + "234,5" << true << std::optional(money(12345000));
    QTest::newRow("grouped en") << "en_US" << "1,234.5" << true << std::optional(money(12345000));
    QTest::newRow("point under ru") << "ru_RU" << "12.5" << false << none;
    QTest::newRow("four decimals") << "ru_RU" << "0,0001" << true << std::optional(money(1));
    // 922337203685477 times 10000 is 9223372036854770000, still below the signed 64-bit maximum;
    // the next whole amount would pass it.
    QTest::newRow("largest") << "ru_RU" << "922337203685477" << true << std::optional(money(9223372036854770000LL));
    QTest::newRow("too large") << "ru_RU" << "922337203685478" << false << none;
}

void TestCurrencyEdit::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(std::optional<Currency>, value);
    // Starting from a non-empty value shows that parse overwrites the result on every row, leaving
    // it empty on empty text and on failure.
    std::optional<Currency> parsed = money(1);
    QCOMPARE(TcxCurrencyEdit::parse(text, QLocale(locale), parsed), ok);
    QCOMPARE(parsed, value);
}

void TestCurrencyEdit::settingTheValueSignalsOnlyRealChanges()
{
    QSignalSpy changes(m_edit, &TcxCurrencyEdit::changed);
    // A null editor and a zero amount differ, so setting the default Currency signals and shows
    // "0,00 руб".
    m_edit->setValue(Currency()); // empty to 0 is a change
    QCOMPARE(changes.count(), 1);
    QCOMPARE(m_edit->text(), QStringLiteral("0,00 руб"));
    // Setting the amount already held emits nothing.
    m_edit->setValue(Currency());
    QCOMPARE(changes.count(), 1);
    m_edit->setValue(money(50000));
    QCOMPARE(changes.count(), 2);
    // Returning to null counts as a change and empties the text even while unfocused.
    m_edit->setNull();
    QCOMPARE(changes.count(), 3);
    QCOMPARE(m_edit->text(), QString());
}

RZ_TEST_MAIN(TestCurrencyEdit)
#include "tst_currencyedit.moc"
