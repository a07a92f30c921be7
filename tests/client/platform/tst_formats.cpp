// Number patterns, Format, currency values and text conversions of the class library.

#include "TestEnv.h"

#include "platform/Currency.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/TextFormat.h"

#include <limits>

class TestFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatFloat_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const QString ru = QStringLiteral("ru_RU"), en = QStringLiteral("en_US");
        const QString nbsp = QString(QChar(0xA0));
        QTest::newRow("two decimals, comma") << "0.00" << 12.5 << ru << "12,50";
        QTest::newRow("two decimals, point") << "0.00" << 12.5 << en << "12.50";
        QTest::newRow("half away from zero on the decimal form") << "0.00" << 2.675 << en << "2.68";
        QTest::newRow("negative gets a minus") << "0.00" << -3.1 << en << "-3.10";
        QTest::newRow("negative rounding to zero has no minus") << "0.00" << -0.001 << en << "0.00";
        QTest::newRow("up to three") << "0.###" << 1.5 << ru << "1,5";
        QTest::newRow("up to three, whole") << "0.###" << 2.0 << ru << "2";
        QTest::newRow("up to three, rounded") << "0.###" << 0.12345 << en << "0.123";
        QTest::newRow("up to two") << "0.##" << 7.005 << en << "7.01";
        QTest::newRow("carry into the whole part") << "0.00" << 9.999 << en << "10.00";
        QTest::newRow("grouping") << ",0.00" << 1234567.891 << en << "1,234,567.89";
        QTest::newRow("grouping, Russian") << ",0.00" << 1234.5 << ru << QStringLiteral("1") + nbsp + QStringLiteral("234,50");
        QTest::newRow("currency with abbreviation") << QStringLiteral(",0.00 руб;-,0.00 руб") << 287.65 << ru << QStringLiteral("287,65 руб");
        QTest::newRow("negative section") << QStringLiteral(",0.00 руб;-,0.00 руб") << -5.05 << ru << QStringLiteral("-5,05 руб");
        QTest::newRow("dot in the suffix stays text") << QStringLiteral("0.00 грн.") << 1.0 << ru << QStringLiteral("1,00 грн.");
        QTest::newRow("zero section") << "0.00;-0.00;'нет'" << 0.0 << en << QStringLiteral("нет");
        QTest::newRow("large") << "0.00" << 123456789012.345 << en << "123456789012.35";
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

    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "%s  %s" << QVariantList{QStringLiteral("ZORVIK- Rarazado"), QStringLiteral("1.2")} << "ZORVIK- Rarazado  1.2";
        QTest::newRow("integer") << "idkind(%d)" << QVariantList{8} << "idkind(8)";
        QTest::newRow("two-digit kopecks") << "%d %s    %.2d %s" << QVariantList{12, "руб", 5, "коп"} << QStringLiteral("12 руб    05 коп");
        QTest::newRow("float right-aligned") << "итого  %10.2f" << QVariantList{70.0} << QStringLiteral("итого       70,00");
        QTest::newRow("percent") << "100%%" << QVariantList{} << "100%";
        QTest::newRow("left aligned") << "[%-4s]" << QVariantList{"ab"} << "[ab  ]";
        QTest::newRow("index") << "%1:s %0:s" << QVariantList{"a", "b"} << "b a";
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
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%d"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%s %s"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%"), {}));
    }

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
        QTest::newRow("four decimals kept") << 1.0150 << 10150LL;
    }
    void currencyFromDouble()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, raw);
        QCOMPARE(Currency::FromDouble(value).Raw(), raw);
    }

    void currencyParts()
    {
        const Currency c = Currency::FromRaw(-123456);
        QCOMPARE(c.WholePart(), -12);
        QCOMPARE(c.FractionPart(), -3456);
        QVERIFY(Currency::FromWhole(1) > Currency::FromRaw(9999));
        QCOMPARE((Currency::FromWhole(2) - Currency::FromRaw(5)).Raw(), 19995);
    }

    void currencyOutOfRangeIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromDouble(1e16));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()));
        QCOMPARE(Currency::FromDouble(9e14).WholePart(), 900000000000000LL);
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
                QCOMPARE(e.Message(), QStringLiteral("'%1' - неверное целое значение").arg(bad));
            }
        }
    }
};

RZ_TEST_MAIN(TestFormats)
#include "tst_formats.moc"
