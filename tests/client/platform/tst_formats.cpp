// Number patterns, Format, currency values and text conversions of the class library.

#include "TestEnv.h"

#include "platform/Currency.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/TextFormat.h"

#include <cmath>
#include <limits>

// Each X_data slot declares columns and rows, and QtTest runs the matching X slot once per row.
// Each QFETCH must name a column of its data slot with the same type, or that row fails at run
// time.
class TestFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The locale picks the separators, so the same "0.00" gives "12,50" under ru_RU and "12.50"
    // under en_US.
    void formatFloat_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const QString ru = QStringLiteral("ru_RU"), en = QStringLiteral("en_US");
        // The expected Russian group separator is U+00A0. It is built from its code point so the
        // expected text doesn't hang on invisible spacing in the source.
        const QString nbsp = QString(QChar(0xA0));
        QTest::newRow("two decimals, comma") << "0.00" << 12.5 << ru << "12,50";
        QTest::newRow("two decimals, point") << "0.00" << 12.5 << en << "12.50";
        // Rounding the binary value would give 2.67, so "2.68" shows the rounding starts from the
        // decimal 2.675.
        QTest::newRow("half away from zero on the decimal form") << "0.00" << 2.675 << en << "2.68";
        QTest::newRow("negative gets a minus") << "0.00" << -3.1 << en << "-3.10";
        // -0.001 rounds to 0.00, and the expected text has no minus sign, so a negative value that
        // rounds to zero prints like plain zero.
        QTest::newRow("negative rounding to zero has no minus") << "0.00" << -0.001 << en << "0.00";
        // '#' places are optional: 1.5 keeps one decimal, and 2.0 in the next row drops the
        // separator entirely.
        QTest::newRow("up to three") << "0.###" << 1.5 << ru << "1,5";
        QTest::newRow("up to three, whole") << "0.###" << 2.0 << ru << "2";
        QTest::newRow("up to three, rounded") << "0.###" << 0.12345 << en << "0.123";
        QTest::newRow("up to two") << "0.##" << 7.005 << en << "7.01";
        // 9.999 rounds to 10.00, so the carry adds a digit to the whole part.
        QTest::newRow("carry into the whole part") << "0.00" << 9.999 << en << "10.00";
        // A leading comma turns grouping on: 1234567.891 gives "1,234,567.89".
        QTest::newRow("grouping") << ",0.00" << 1234567.891 << en << "1,234,567.89";
        QTest::newRow("grouping, Russian") << ",0.00" << 1234.5 << ru << QStringLiteral("1") + nbsp + QStringLiteral("234,50");
        // ';' splits the pattern into a positive section and a negative section, and text after
        // the digits is printed as a suffix.
        QTest::newRow("currency with abbreviation") << QStringLiteral(",0.00 руб;-,0.00 руб") << 287.65 << ru << QStringLiteral("287,65 руб");
        // -5.05 takes the second section, whose own '-' supplies the sign, so only one minus
        // appears.
        QTest::newRow("negative section") << QStringLiteral(",0.00 руб;-,0.00 руб") << -5.05 << ru << QStringLiteral("-5,05 руб");
        // The expected text keeps the dot after "грн", so a dot outside the digit placeholders is
        // not read as a decimal point.
        QTest::newRow("dot in the suffix stays text") << QStringLiteral("0.00 грн.") << 1.0 << ru << QStringLiteral("1,00 грн.");
        // The third section is used for zero, and its quoted text prints alone, with no digits.
        QTest::newRow("zero section") << "0.00;-0.00;'нет'" << 0.0 << en << QStringLiteral("нет");
        // Fifteen significant figures: 123456789012.345 rounds its last 5 away from zero, giving
        // .35.
        QTest::newRow("large") << "0.00" << 123456789012.345 << en << "123456789012.35";
        // 0.0004 rounds to 0.000, every optional place drops, and "0" is left.
        QTest::newRow("small") << "0.###" << 0.0004 << en << "0";
    }
    void formatFloat()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(FormatFloat(pattern, value, QLocale(locale)), expected);
    }

    // A number rounded as its figure shows it comes back as the number the figure states: from the
    // decimal it stands for, an exact half away from zero, whatever its binary value.
    void roundedToDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        QTest::newRow("half a thousandth") << 0.0005 << 3 << 0.001;
        QTest::newRow("a thousandth and a half") << 1.0005 << 3 << 1.001; // the double lies below 1,0005
        QTest::newRow("below half a thousandth") << 0.00049 << 3 << 0.0;
        QTest::newRow("a ten-thousandth") << 0.0001 << 3 << 0.0;
        QTest::newRow("a figure already") << 0.29 << 2 << 0.29;
        QTest::newRow("half a kopeck") << 2.675 << 2 << 2.68; // the double lies below 2,675
        QTest::newRow("list price") << 12.345 << 2 << 12.35;
        QTest::newRow("below half a kopeck") << 10.004 << 2 << 10.0;
        // 9.9996 to three places becomes 10.000, so the carry runs through every digit into the
        // whole part.
        QTest::newRow("carry into the whole") << 9.9996 << 3 << 10.0;
        QTest::newRow("negative half") << -0.0005 << 3 << -0.001;
        QTest::newRow("negative to zero") << -0.0004 << 3 << 0.0;
        QTest::newRow("large") << 333333333333.3345 << 3 << 333333333333.335;
        // 1e20 has no fractional digits a double can hold, so it comes back as it is.
        QTest::newRow("beyond the decimals a double holds") << 1e20 << 3 << 1e20;
        // With zero decimals the rounding is to whole units, and 2.5 goes away from zero to 3, not
        // to the even 2.
        QTest::newRow("whole units") << 2.5 << 0 << 3.0;
        // Fifteen figures count, the fifteenth rounded half up from the double's exact value.
        QTest::newRow("a half in the sixteenth figure") << 44129195687132.25 << 1 << 44129195687132.3;
        // 8498993404527365 has sixteen figures, so its last 5 is the half beyond the fifteenth:
        // 849899340452736|5 becomes ...737, which scales back to ...370.
        QTest::newRow("sixteen figures, a half exactly") << 8498993404527365.0 << 3 << 8498993404527370.0;
        // The value sits just below 12.345, so it must give 12.34. Going through 12.345 first and
        // then rounding again would give 12.35.
        QTest::newRow("below a half in the sixteenth figure") << 12.3449999999999 << 2 << 12.34;
        QTest::newRow("the smallest double") << 4.9406564584124654e-324 << 3 << 0.0;
        // The largest double is expected back unchanged, as a finite number.
        QTest::newRow("the largest double") << 1.7976931348623157e308 << 2 << 1.7976931348623157e308;
    }
    void roundedToDecimals()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        const double result = RoundedToDecimals(value, decimals);
        QCOMPARE(result, rounded);
        QVERIFY(!std::signbit(result) || result < 0); // never a negative zero
        // What the figure shows of it is what it is.
        const QString pattern = decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
        // Both sides use the C locale. For example, 2.675 at two places must show "2.68" from both
        // the rounded and the original value.
        QCOMPARE(FormatFloat(pattern, result, QLocale::c()), FormatFloat(pattern, value, QLocale::c()));
    }

    void roundedToDecimalsKeepsWhatIsNoNumber()
    {
        // NaN never equals itself, so it is checked with isnan and not with QCOMPARE.
        QVERIFY(std::isnan(RoundedToDecimals(std::nan(""), 2)));
        QCOMPARE(RoundedToDecimals(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
    }

    // An amount's figure from its exact digits, as FormatFloat shows a double, every digit kept.
    void formatCurrency_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qlonglong>("raw");
        QTest::addColumn<QString>("expected");
        const QString rub = QStringLiteral(",0.00 руб;-,0.00 руб");
        QTest::newRow("kopecks") << rub << 2876500LL << QStringLiteral("287,65 руб");
        // The raw value 2153377777772520000 is 215337777777252.0000. That is more digits than a
        // double holds exactly, yet every digit is printed.
        QTest::newRow("beyond fifteen digits") << rub << 2153377777772520000LL << QStringLiteral("215 337 777 777 252,00 руб");
        // The int64 maximum 9223372036854775807 is 922337203685477.5807, and the 07 below the half
        // rounds down to .58.
        QTest::newRow("largest") << rub << std::numeric_limits<qint64>::max() << QStringLiteral("922 337 203 685 477,58 руб");
        // The int64 minimum ends in .5808, and it likewise gives .58 with a leading minus.
        QTest::newRow("smallest") << rub << std::numeric_limits<qint64>::min() << QStringLiteral("-922 337 203 685 477,58 руб");
        // Raw 50 is 0.0050, exactly half a kopeck, so it rounds up to 0,01.
        QTest::newRow("half a kopeck away from zero") << "0.00" << 50LL << "0,01";
        // Raw -226250 is -22.6250, and the half goes away from zero to -22,63.
        QTest::newRow("negative half") << "0.00" << -226250LL << "-22,63";
        QTest::newRow("negative to zero") << "0.00" << -49LL << "0,00";
        // Raw 12345 is 1.2345, and three optional places round the final 5 up to 1,235.
        QTest::newRow("up to three") << "0.###" << 12345LL << "1,235";
        QTest::newRow("whole") << "0.###" << 20000LL << "2";
        // Six places with only four stored are filled with zeros, giving "1,234500".
        QTest::newRow("more decimals than kept") << "0.000000" << 12345LL << "1,234500";
        // With an empty pattern, 1.2345 prints with all four stored decimals.
        QTest::newRow("no pattern") << "" << 12345LL << "1,2345";
        QTest::newRow("zero section") << "0.00;-0.00;'нет'" << 0LL << QStringLiteral("нет");
    }
    void formatCurrency()
    {
        QFETCH(QString, pattern);
        QFETCH(qlonglong, raw);
        QFETCH(QString, expected);
        QLocale ru(QStringLiteral("ru_RU"));
        // Every group separator is replaced with a plain space, so the expected strings can use
        // ordinary spaces. The ru_RU locale also gives the decimal comma.
        QCOMPARE(FormatCurrency(pattern, Currency::FromRaw(raw), ru).replace(ru.groupSeparator(), QStringLiteral(" ")), expected);
    }

    // Every row is formatted under ru_RU, so each figure in the expected text uses a decimal
    // comma.
    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "%s  %s" << QVariantList{QStringLiteral("ZORVIK- Rarazado"), QStringLiteral("1.2")} << "ZORVIK- Rarazado  1.2";
        QTest::newRow("integer") << "idkind(%d)" << QVariantList{8} << "idkind(8)";
        // "%.2d" sets a minimum of two digits for an integer, so 5 becomes "05".
        QTest::newRow("two-digit kopecks") << "%d %s    %.2d %s" << QVariantList{12, "руб", 5, "коп"} << QStringLiteral("12 руб    05 коп");
        // 70 prints as "70,00", which is five characters, so width 10 adds five spaces after the
        // two already in the text.
        QTest::newRow("float right-aligned") << "итого  %10.2f" << QVariantList{70.0} << QStringLiteral("итого       70,00");
        QTest::newRow("percent") << "100%%" << QVariantList{} << "100%";
        QTest::newRow("left aligned") << "[%-4s]" << QVariantList{"ab"} << "[ab  ]";
        // "%1:s" takes argument 1 ("b"), and "%0:s" takes argument 0 ("a").
        QTest::newRow("index") << "%1:s %0:s" << QVariantList{"a", "b"} << "b a";
        // Figures round as FormatFloat does: half away from zero on the decimal the double stands for.
        QTest::newRow("half kopeck up") << "%10.2f" << QVariantList{22.625} << QStringLiteral("     22,63");
        // 0.5 x 1.99 stands for the decimal 0.995, and it must round up to 1,00.
        QTest::newRow("half kopeck below its binary half") << "%.2f" << QVariantList{0.5 * 1.99} << QStringLiteral("1,00");
        QTest::newRow("1,015") << "%.2f" << QVariantList{1.015} << QStringLiteral("1,02");
        // 1.23495 must give 1,23. Rounding to 1.235 first and then again would give 1,24.
        QTest::newRow("less than half") << "%.2f" << QVariantList{1.23495} << QStringLiteral("1,23");
        QTest::newRow("negative half") << "%.2f" << QVariantList{-22.625} << QStringLiteral("-22,63");
        QTest::newRow("negative to zero") << "%.2f" << QVariantList{-0.001} << QStringLiteral("0,00");
        QTest::newRow("no decimals") << "%.0f" << QVariantList{2.5} << QStringLiteral("3");
        // "1000000000,00" is thirteen characters, so width 10 acts as a minimum and nothing is
        // cut.
        QTest::newRow("a billion") << "%10.2f" << QVariantList{1e9} << QStringLiteral("1000000000,00");
        // "%n" groups with the locale's separator, and .125 rounds half away from zero to ,13.
        QTest::newRow("grouped") << "%.2n" << QVariantList{1234567.125}
                                 << QStringLiteral("1") + QChar(0xA0) + QStringLiteral("234") + QChar(0xA0) + QStringLiteral("567,13");
    }
    void format()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(Format(format, args, QLocale(QStringLiteral("ru_RU"))), expected);
    }

    void formatRejectsMismatchedArguments()
    {
        // Each line breaks the format differently: "%d" with a text argument, two specifiers with
        // one argument, and a lone '%'. Each must throw EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%d"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%s %s"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%"), {}));
    }

    // FromDouble keeps four decimals and rounds the fifth half to even. For example, 0.00035 is
    // 3.5 ten-thousandths and becomes 4, while 0.12345 is 1234.5 and becomes 1234.
    void currencyFromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("raw");
        QTest::newRow("exact") << 287.65 << 2876500LL;
        QTest::newRow("half to even, down") << 0.00005 << 0LL;
        QTest::newRow("half to even, up") << 0.00035 << 4LL;
        QTest::newRow("half to even, stays even") << 1.23455 << 12346LL;
        QTest::newRow("half to even, down to even") << 0.12345 << 1234LL;
        QTest::newRow("negative") << -5.05 << -50500LL;
        // 1.0150 stays 10150 here, whereas KopecksFromDouble turns 1.015 into 10200.
        QTest::newRow("four decimals kept") << 1.0150 << 10150LL;
    }
    void currencyFromDouble()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, raw);
        QCOMPARE(Currency::FromDouble(value).Raw(), raw);
    }

    // Whole kopecks: from a double straight, and from ten-thousandths, by the rule the figures use.
    void currencyKopecks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("raw");
        QTest::newRow("22,625") << 22.625 << 226300LL;
        QTest::newRow("0,125") << 0.125 << 1300LL;
        QTest::newRow("16,125") << 16.125 << 161300LL;
        QTest::newRow("0,5 x 1,99") << 0.5 * 1.99 << 10000LL;
        QTest::newRow("1,015") << 1.015 << 10200LL;
        // Through FromDouble, 1.23495 would become 1.2350 and then 1.24. The expected 12300 shows
        // the kopecks are taken from the double in one step.
        QTest::newRow("1,23495 is not rounded twice") << 1.23495 << 12300LL;
        QTest::newRow("0,00495") << 0.00495 << 0LL;
        QTest::newRow("not a half") << 45.256 << 452600LL;
        QTest::newRow("whole kopecks stay") << 150000.01 << 1500000100LL;
        // 0.1 + 0.1 + 0.1 is slightly above 0.3 as a double, and still gives exactly 30 kopecks.
        QTest::newRow("0,1 three times") << 0.1 + 0.1 + 0.1 << 3000LL;
        QTest::newRow("negative") << -22.625 << -226300LL;
        // A billion is 10^13 raw, which is well inside a qint64.
        QTest::newRow("a billion") << 1e9 << 10000000000000LL;
    }
    void currencyKopecks()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, raw);
        const Currency kopecks = Currency::KopecksFromDouble(value);
        QCOMPARE(kopecks.Raw(), raw);
        // The figure of the same amount names the same kopecks.
        QCOMPARE(Format(QStringLiteral("%.2f"), {value}, QLocale::c()), Format(QStringLiteral("%.2f"), {kopecks.ToDouble()}, QLocale::c()));
    }

    // The last two raw digits decide the rounding: 50 or more rounds up, so 9950 carries to 10000.
    void roundedToKopecks_data()
    {
        QTest::addColumn<qlonglong>("raw");
        QTest::addColumn<qlonglong>("rounded");
        QTest::newRow("half up") << 226250LL << 226300LL;
        QTest::newRow("below half") << 226249LL << 226200LL;
        QTest::newRow("whole kopecks") << 226200LL << 226200LL;
        QTest::newRow("carry") << 9950LL << 10000LL;
        QTest::newRow("negative half") << -226250LL << -226300LL;
        QTest::newRow("negative below half") << -49LL << 0LL;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() - 7;
        // The int64 minimum ends in 08, which is below the half in size, so it goes toward zero to
        // min + 8.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::min() + 8;
        QTest::newRow("near the largest") << std::numeric_limits<qint64>::max() - 8 << std::numeric_limits<qint64>::max() - 7;
    }
    void roundedToKopecks()
    {
        QFETCH(qlonglong, raw);
        QFETCH(qlonglong, rounded);
        QCOMPARE(Currency::FromRaw(raw).RoundedToKopecks().Raw(), rounded);
    }

    void currencyParts()
    {
        // Raw -123456 is -12.3456, so both parts below carry the minus sign.
        const Currency c = Currency::FromRaw(-123456);
        QCOMPARE(c.WholePart(), -12);
        QCOMPARE(c.FractionPart(), -3456);
        // FromWhole(1) is raw 10000, one more than 9999.
        QVERIFY(Currency::FromWhole(1) > Currency::FromRaw(9999));
        // 2 is raw 20000, and subtracting 5 gives 19995.
        QCOMPARE((Currency::FromWhole(2) - Currency::FromRaw(5)).Raw(), 19995);
    }

    void currencyOutOfRangeIsAnError()
    {
        // 1e16 would need raw 1e20, beyond qint64, while 9e14 needs raw 9e18, which fits.
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromDouble(1e16));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()));
        QCOMPARE(Currency::FromDouble(9e14).WholePart(), 900000000000000LL);
    }

    // A row's sum: price x quantity as decimals, rounded once to kopecks, half away from zero.
    // "refused" rows are sums beyond what money holds: no sum rather than a wrapped one.
    void rowSum_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("amount");
        QTest::addColumn<qlonglong>("raw"); // -1: refused
        // -1 can't clash with a real sum, because every kept row's raw is whole kopecks, that is,
        // a multiple of 100.
        constexpr qlonglong refused = -1;
        const double inf = std::numeric_limits<double>::infinity();
        // 695.89 x 0.5 = 347.945, and the half rounds up to 347.95, raw 3479500.
        QTest::newRow("0,5 x 695,89") << 695.89 << 0.5 << 3479500LL;
        QTest::newRow("0,5 x 45,25") << 45.25 << 0.5 << 226300LL;
        QTest::newRow("3 x 0,1") << 0.1 << 3.0 << 3000LL;
        // 3.33 x 0.333 = 1.10889, which rounds to 1.11.
        QTest::newRow("0,333 x 3,33") << 3.33 << 0.333 << 11100LL;
        QTest::newRow("0,1 + 0,2 as a price") << 0.1 + 0.2 << 1.0 << 3000LL;
        QTest::newRow("0,125 x 0,1") << 0.1 << 0.125 << 100LL; // 0,0125
        QTest::newRow("below half a kopeck") << 0.0049 << 1.0 << 0LL;
        QTest::newRow("zero") << 695.89 << 0.0 << 0LL;
        // The binary product lies just below the half: 1,00499999999999989..., 0,99499999999999999...
        QTest::newRow("1,005") << 1.005 << 1.0 << 10100LL;
        QTest::newRow("0,5 x 1,99") << 1.99 << 0.5 << 10000LL;
        // 8876685842483.24 x 0.375 = 3328757190931.215, and the half goes to .22.
        QTest::newRow("0,375 x 8 876 685 842 483,24") << 8876685842483.24 << 0.375 << 33287571909312200LL;
        // Reading the binary product with fifteen digits would round twice (,914919... to ,915 to ,92).
        QTest::newRow("0,333 x 581 817 947 495,24") << 581817947495.24 << 0.333 << 1937453765159100LL;
        QTest::newRow("negative price") << -695.89 << 0.5 << -3479500LL;
        QTest::newRow("negative quantity") << 45.25 << -0.5 << -226300LL;
        // Two negatives give a positive 1.005, which rounds to 1.01.
        QTest::newRow("both negative") << -1.005 << -1.0 << 10100LL;
        QTest::newRow("negative half away from zero") << -0.005 << 1.0 << -100LL;
        QTest::newRow("largest") << 9999999999999.99 << 1.0 << 99999999999999900LL;
        QTest::newRow("largest, negative") << -9999999999999.99 << 1.0 << -99999999999999900LL;
        // 999999999999.995 rounds up to 10^12 units, raw 10^16, and is still kept.
        QTest::newRow("half up to the largest") << 1999999999999.99 << 0.5 << 10000000000000000LL;
        QTest::newRow("half up past the largest") << 19999999999999.99 << 0.5 << refused;
        QTest::newRow("10^13") << 5e12 << 2.0 << refused;
        // 1e19 units would need raw 1e23, far past qint64.
        QTest::newRow("would wrap 64 bits") << 1e15 << 1e4 << refused;
        QTest::newRow("far beyond") << 1e300 << 1e10 << refused;
        // 1e20 x 1e-10 is 1e10 units, raw 1e14.
        QTest::newRow("a tiny quantity of a huge price") << 1e20 << 1e-10 << 100000000000000LL;
        QTest::newRow("tiny") << 1e-300 << 1e-300 << 0LL;
        QTest::newRow("infinite") << inf << 1.0 << refused;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0 << refused;
        QTest::newRow("a quantity not a number") << 1.0 << std::numeric_limits<double>::quiet_NaN() << refused;
        QTest::newRow("minus infinity") << -inf << 1.0 << refused;
        QTest::newRow("the largest double") << std::numeric_limits<double>::max() << 1.0 << refused;
        // The shortest decimal of each double, whatever its form: a sign on zero, a denormal, a
        // half that the binary value misses, seventeen digits, the last kopeck below the bound.
        QTest::newRow("minus zero") << -0.0 << 3.0 << 0LL;
        QTest::newRow("the smallest denormal") << std::numeric_limits<double>::denorm_min() << 1.0 << 0LL;
        QTest::newRow("a denormal x the largest double")
            << std::numeric_limits<double>::denorm_min() << std::numeric_limits<double>::max() << 0LL;
        QTest::newRow("2,675: a half below in binary") << 2.675 << 1.0 << 26800LL;
        QTest::newRow("-2,675") << -2.675 << 1.0 << -26800LL;
        QTest::newRow("0,1 + 0,2 x a million") << 0.1 + 0.2 << 1e6 << 3000000000LL;
        // 0.3 x 3e13 is 9e12 units, raw 9e16, below 10^13 units.
        QTest::newRow("0,1 + 0,2 near the bound") << 0.1 + 0.2 << 3e13 << 90000000000000000LL;
        // 0.12345678901234566 x 100 = 12.345678901234566, which rounds to 12.35.
        QTest::newRow("seventeen digits") << 0.12345678901234566 << 100.0 << 123500LL;
        QTest::newRow("the last kopeck below the bound") << 9999999999999.994 << 1.0 << 99999999999999900LL;
        // 9999999999999.996 rounds up to 10^13, and that is refused.
        QTest::newRow("rounded up to the bound") << 9999999999999.996 << 1.0 << refused;
        QTest::newRow("a tenth of a kopeck x ten thousand") << 0.001 << 10000.0 << 100000LL;
        QTest::newRow("both below a kopeck") << 1e-5 << 1e-5 << 0LL;
    }
    void rowSum()
    {
        QFETCH(double, price);
        QFETCH(double, amount);
        QFETCH(qlonglong, raw);
        const std::optional<Currency> sum = Currency::RowSum(price, amount);
        // A refusal is expected exactly in the rows marked -1.
        QCOMPARE(sum.has_value(), raw != -1);
        if (!sum)
            return;
        QCOMPARE(sum->Raw(), raw);
        // Swapping price and quantity must give the same kopecks.
        QCOMPARE(Currency::RowSum(amount, price)->Raw(), raw);
        // The row keeps its sum as a double: it reads back to the same kopecks, shown and added.
        QCOMPARE(Currency::KopecksFromDouble(sum->ToDouble()), *sum);
        QCOMPARE(FormatFloat(QStringLiteral("0.00"), sum->ToDouble(), QLocale::c()), FormatCurrency(QStringLiteral("0.00"), *sum, QLocale::c()));
    }

    // Totals add exactly and refuse, never wrap, past what money holds.
    void currencyPlus()
    {
        // As doubles these four sum to 748,3099999999999: a running double needs luck to print ,31.
        Currency total;
        // 1404000 + 909500 + 3479500 + 1690200 = 7483200 raw, which is 748.32.
        for (qlonglong raw : {1404000LL, 909500LL, 3479500LL, 1690200LL})
            total = total.Plus(Currency::FromRaw(raw));
        QCOMPARE(total.Raw(), 7483200LL);
        const Currency largest = Currency::FromRaw(Currency::ExactLimit - 1);
        QCOMPARE(largest.Plus(Currency::FromRaw(-1)).Raw(), Currency::ExactLimit - 2);
        QVERIFY_THROWS_EXCEPTION(EConvertError, largest.Plus(Currency::FromRaw(1)));
        QVERIFY_THROWS_EXCEPTION(EConvertError, (-largest).Plus(Currency::FromRaw(-1)));
        // Adding to the int64 maximum would wrap, and it must throw instead.
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromRaw(std::numeric_limits<qint64>::max()).Plus(largest));
    }

    void strToInt()
    {
        QCOMPARE(StrToInt(QStringLiteral("1")), 1);
        QCOMPARE(StrToInt(QStringLiteral("-12")), -12);
        for (const QString &bad : {QStringLiteral("abc"), QString(), QStringLiteral("1.5")}) {
            try {
                StrToInt(bad);
                QFAIL("accepted a non-integer");
            } catch (const EConvertError &e) {
                // The message quotes the rejected text, so QString() gives empty quotes. The
                // Russian wording is compared character by character.
                QCOMPARE(e.Message(), QStringLiteral("'%1' - неверное целое значение").arg(bad));
            }
        }
    }
};

RZ_TEST_MAIN(TestFormats)
#include "tst_formats.moc"
