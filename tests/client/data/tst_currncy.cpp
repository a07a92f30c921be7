// The currency service and amounts in words.

#include "TestEnv.h"
#include "core/Utilities.h"
#include "data/Currncy.h"
#include "data/SumToPropis.h"
#include "platform/Exception.h"

#include <limits>

namespace {
// Currency counts ten-thousandths, so money(12500) is 1,2500 and money(-226250) is -22,6250.
Currency money(qint64 tenThousandths) { return Currency::FromRaw(tenThousandths); }
// An amount given in whole units and ten-thousandths, as a reader writes it: 1 0150 is 1,0150.
Currency money(qint64 whole, qint64 fraction) { return Currency::FromRaw(whole * 10000 + fraction); }

// A null value removes the whole Currency group, so the key is absent rather than empty. Any other
// value is written as text through WriteSetting.
void storeSelection(const QVariant &stored)
{
    if (stored.isNull()) {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brovendal"), GetExeBaseName())
            .remove(QStringLiteral("Currency"));
    } else {
        WriteSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), stored.toString());
    }
}
}

class TestCurrncy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void words_data();
    void words();
    void selection_data();
    void selection();
    void selectionIsReadAtEveryCall();
    void namesAreRebuiltNotAppended();
    void badSelection_data();
    void badSelection();
};

// Each row gives an amount and its expected words in both currencies. The two columns differ where
// the currency noun changes the form of "one" and "two" before it. Kopecks always print as two
// digits.
void TestCurrncy::words_data()
{
    QTest::addColumn<Currency>("value");
    QTest::addColumn<QString>("roubles");
    QTest::addColumn<QString>("hryvnias");

    // The examples every goods check has printed.
    QTest::newRow("0") << money(0) << "00 копеек" << "00 копеек";
    QTest::newRow("0,50") << money(0, 5000) << "50 копеек" << "50 копеек";
    QTest::newRow("1") << money(1, 0) << "один рубль 00 копеек" << "одна гривна 00 копеек";
    QTest::newRow("2,01") << money(2, 100) << "два рубля 01 копейка" << "две гривни 01 копейка";
    QTest::newRow("5,12") << money(5, 1200) << "пять рублей 12 копеек" << "пять гривен 12 копеек";
    QTest::newRow("11,11") << money(11, 1100) << "одиннадцать рублей 11 копеек" << "одиннадцать гривен 11 копеек";
    QTest::newRow("21,22") << money(21, 2200) << "двадцать один рубль 22 копейки"
                           << "двадцать одна гривна 22 копейки";
    QTest::newRow("101,21") << money(101, 2100) << "сто один рубль 21 копейка" << "сто одна гривна 21 копейка";
    QTest::newRow("1000") << money(1000, 0) << "одна тысяча рублей 00 копеек" << "одна тысяча гривен 00 копеек";
    QTest::newRow("2002") << money(2002, 0) << "две тысячи два рубля 00 копеек"
                          << "две тысячи две гривни 00 копеек";
    QTest::newRow("12000") << money(12000, 0) << "двенадцать тысяч рублей 00 копеек"
                           << "двенадцать тысяч гривен 00 копеек";
    QTest::newRow("1000000") << money(1000000, 0) << "один миллион рублей 00 копеек"
                             << "один миллион гривен 00 копеек";
    QTest::newRow("2001001") << money(2001001, 0) << "два миллиона одна тысяча один рубль 00 копеек"
                             << "два миллиона одна тысяча одна гривна 00 копеек";
    QTest::newRow("999999999,99")
        << money(999999999, 9900)
        << "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто "
           "девять рублей 99 копеек"
        << "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто "
           "девять гривен 99 копеек";
    // Half a kopeck goes away from zero, as the figures round it (22,625 prints 22,63).
    QTest::newRow("1,0150") << money(1, 150) << "один рубль 02 копейки" << "одна гривна 02 копейки";
    // 22,6250 has 6250 ten-thousandths, which is 62.5 kopecks; the half rounds up to 63. Likewise
    // 1,0150 gives 1.5 kopecks, which rounds to 02.
    QTest::newRow("22,625") << money(22, 6250) << "двадцать два рубля 63 копейки" << "двадцать две гривни 63 копейки";
    QTest::newRow("0,125") << money(0, 1250) << "13 копеек" << "13 копеек";
    QTest::newRow("16,125") << money(16, 1250) << "шестнадцать рублей 13 копеек" << "шестнадцать гривен 13 копеек";
    QTest::newRow("0,0050") << money(0, 50) << "01 копейка" << "01 копейка";
    // 0,0049 is 0.49 of a kopeck, which rounds down to 00.
    QTest::newRow("0,0049") << money(0, 49) << "00 копеек" << "00 копеек";
    // The negative amount rounds its magnitude the same way, to 63 kopecks, and gains the "минус"
    // prefix.
    QTest::newRow("-22,625") << money(-226250) << "минус двадцать два рубля 63 копейки"
                             << "минус двадцать две гривни 63 копейки";
    QTest::newRow("314,13") << money(314, 1300) << "триста четырнадцать рублей 13 копеек"
                            << "триста четырнадцать гривен 13 копеек";
    QTest::newRow("40 012 043,04") << money(40012043, 400)
                                   << "сорок миллионов двенадцать тысяч сорок три рубля 04 копейки"
                                   << "сорок миллионов двенадцать тысяч сорок три гривни 04 копейки";

    // A fraction from ,995 on is carried into the whole part.
    QTest::newRow("0,999") << money(0, 9990) << "один рубль 00 копеек" << "одна гривна 00 копеек";
    // 99.6 kopecks round to 100, so the kopecks become 00 and the whole part goes from 999 to
    // 1000.
    QTest::newRow("999,9960") << money(999, 9960) << "одна тысяча рублей 00 копеек"
                              << "одна тысяча гривен 00 копеек";
    QTest::newRow("1 999 999,9999") << money(1999999, 9999) << "два миллиона рублей 00 копеек"
                                    << "два миллиона гривен 00 копеек";
    QTest::newRow("0,9949") << money(0, 9949) << "99 копеек" << "99 копеек";
    // 0,9950 is 99.5 kopecks, which rounds to 100 and becomes one whole unit. By contrast, 0,9949
    // stays at 99.
    QTest::newRow("0,9950") << money(0, 9950) << "один рубль 00 копеек" << "одна гривна 00 копеек";

    // Billions and beyond, with no 32-bit wrap.
    QTest::newRow("1 000 000 000") << money(1000000000, 0) << "один миллиард рублей 00 копеек"
                                   << "один миллиард гривен 00 копеек";
    // This value is one more than the largest 32-bit signed integer.
    QTest::newRow("2 147 483 648")
        << money(2147483648LL, 0)
        << "два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок "
           "восемь рублей 00 копеек"
        << "два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок "
           "восемь гривен 00 копеек";
    QTest::newRow("5 000 000 002,03") << money(5000000002LL, 300) << "пять миллиардов два рубля 03 копейки"
                                      << "пять миллиардов две гривни 03 копейки";
    // The largest raw value, 9223372036854775807, is 922337203685477 whole units and 0,5807. That
    // fraction is 58.07 kopecks, which rounds to 58.
    QTest::newRow("largest amount")
        << money(std::numeric_limits<qint64>::max())
        << "девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
           "шестьсот восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек"
        << "девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
           "шестьсот восемьдесят пять тысяч четыреста семьдесят семь гривен 58 копеек";

    // Negative amounts read "минус" and the words of their absolute value.
    QTest::newRow("-1") << money(-1, 0) << "минус один рубль 00 копеек" << "минус одна гривна 00 копеек";
    QTest::newRow("-21,22") << money(-212200) << "минус двадцать один рубль 22 копейки"
                            << "минус двадцать одна гривна 22 копейки";
    QTest::newRow("-0,50") << money(-5000) << "минус 50 копеек" << "минус 50 копеек";
    // -4 ten-thousandths round to zero kopecks, and then no "минус" is printed.
    QTest::newRow("-0,00004 rounds to nothing") << money(-4) << "00 копеек" << "00 копеек";
    // The smallest raw value has a magnitude one larger than the largest; its fraction 0,5808
    // still rounds to 58 kopecks.
    QTest::newRow("smallest amount")
        << money(std::numeric_limits<qint64>::min())
        << "минус девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три "
           "миллиона шестьсот восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек"
        << "минус девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три "
           "миллиона шестьсот восемьдесят пять тысяч четыреста семьдесят семь гривен 58 копеек";
}

void TestCurrncy::words()
{
    QFETCH(Currency, value);
    QFETCH(QString, roubles);
    QFETCH(QString, hryvnias);
    // The same amount is spelled in both currencies, each by its own function.
    QCOMPARE(SumToPropisRub(value), roubles);
    QCOMPARE(SumToPropisGrn(value), hryvnias);
}

// A null stored value means no setting at all. An absent value and "0" give roubles, and "1" gives
// hryvnias. 7 and -1 give empty abbreviations and empty words. 257 is 256 + 1 and selects hryvnias
// like 1.
void TestCurrncy::selection_data()
{
    QTest::addColumn<QVariant>("stored"); // null: no setting at all
    QTest::addColumn<QString>("currAbbrev");
    QTest::addColumn<QString>("kopAbbrev");
    QTest::addColumn<QString>("words");

    const QString roubles = QStringLiteral("два рубля 50 копеек");
    const QString hryvnias = QStringLiteral("две гривни 50 копеек");
    QTest::newRow("absent") << QVariant() << "руб" << "коп" << roubles;
    QTest::newRow("0") << QVariant("0") << "руб" << "коп" << roubles;
    QTest::newRow("1") << QVariant("1") << "грн" << "коп" << hryvnias;
    QTest::newRow("7: no currency") << QVariant("7") << "" << "" << "";
    QTest::newRow("-1: no currency") << QVariant("-1") << "" << "" << "";
    QTest::newRow("257: low byte 1") << QVariant("257") << "грн" << "коп" << hryvnias;
}

void TestCurrncy::selection()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, currAbbrev);
    QFETCH(QString, kopAbbrev);
    QFETCH(QString, words);
    // The selection is stored before the currency object is created, and the object is created
    // again for every row.
    storeSelection(stored);
    const auto currncy = NewCurrncy();
    QCOMPARE(currncy->GetCurrAbbrev(), currAbbrev);
    QCOMPARE(currncy->GetKopAbbrev(), kopAbbrev);
    QCOMPARE(currncy->SumInWords(money(2, 5000)), words);
}

// The object is created before any selection is stored. Each later call must see the current
// setting, down to "2", which gives an empty kopeck abbreviation.
void TestCurrncy::selectionIsReadAtEveryCall()
{
    const auto currncy = NewCurrncy();
    storeSelection(QStringLiteral("0"));
    QCOMPARE(currncy->GetCurrAbbrev(), QStringLiteral("руб"));
    storeSelection(QStringLiteral("1"));
    QCOMPARE(currncy->GetCurrAbbrev(), QStringLiteral("грн"));
    QCOMPARE(currncy->SumInWords(money(1, 0)), QStringLiteral("одна гривна 00 копеек"));
    storeSelection(QStringLiteral("2"));
    QCOMPARE(currncy->GetKopAbbrev(), QString());
}

void TestCurrncy::namesAreRebuiltNotAppended()
{
    // "abc" would make the abbreviation calls throw; the names are read without it.
    storeSelection(QStringLiteral("abc")); // the names do not depend on the selection
    const auto currncy = NewCurrncy();
    const QStringList expected{QStringLiteral("рубль"), QStringLiteral("гривна")};
    QCOMPARE(currncy->GetCurrencyNames(), expected);
    // The second call must return the same two names, not a list that has grown.
    QCOMPARE(currncy->GetCurrencyNames(), expected);
}

// Letters, an empty string and a decimal are all rejected as whole numbers.
void TestCurrncy::badSelection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("decimal") << "1.5";
}

void TestCurrncy::badSelection()
{
    QFETCH(QString, stored);
    storeSelection(stored);
    // Creating the object does not read the selection, so only the calls below are expected to
    // throw.
    const auto currncy = NewCurrncy();
    const QString message = QStringLiteral("'%1' - неверное целое значение").arg(stored);
    // Each call sits in its own try, so all three must throw on their own.
    const std::function<void()> calls[] = {[&] { currncy->GetCurrAbbrev(); }, [&] { currncy->GetKopAbbrev(); },
                                           [&] { currncy->SumInWords(money(1, 0)); }};
    for (const auto &call : calls) {
        try {
            call();
            QFAIL("a bad selection was accepted");
        } catch (const EConvertError &e) {
            // The message quotes the stored text, for example "'1.5' - неверное целое значение".
            QCOMPARE(e.Message(), message);
        }
    }
}

RZ_TEST_MAIN(TestCurrncy)
#include "tst_currncy.moc"
