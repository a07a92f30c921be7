// The goods check, printed through RARAZADO_REPORT_PDF and read back from the PDF: its texts with
// their blanks, the rows, the total in figures and in words, the pages of a long document, the
// layout in millimetres, and the failures that must stop a print before any preview.

#include "PdfTools.h"
#include "SaleRows.h"
#include "TestEnv.h"

#include "core/Utilities.h"
#include "data/Currncy.h"
#include "platform/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFonts.h"
#include "windows/GoodsCheck.h"

#include <QImage>

namespace {

using testenv::SaleRow;
using testenv::SaleRowList;
using testenv::SaleRows;

// The baseline sale used by most tests. Its row sums are 2 × 45,50 = 91,00, 1 × 38,00 = 38,00 and
// 3,5 × 89,90 = 314,65, so the check's total is 443,65.
const SaleRowList threeRows = {{QStringLiteral("Молоко 3,2% 1 л"), 2, 45.5},
                               {QStringLiteral("Хлеб бородинский"), 1, 38.0},
                               {QStringLiteral("Сахар-песок 1 кг"), 3.5, 89.9}};

// Rows "Товар 01".. each at one unit of i roubles 10 kopecks.
SaleRowList numberedRows(int count)
{
    // Row i gets one unit at i + 0.1. For sixty rows the total is 1 + … + 60 = 1830 plus 60 × 0.1
    // = 6, which gives the 1836,00 that totals_data expects.
    SaleRowList rows;
    // The number is zero-padded to two digits so each name is a unique substring. Unpadded, "Товар
    // 1" would also be counted inside "Товар 10" … "Товар 19" by occurrences().
    for (int i = 1; i <= count; ++i)
        rows << SaleRow{QStringLiteral("Товар %1").arg(i, 2, 10, QLatin1Char('0')), 1, i + 0.1};
    return rows;
}

// Whether some line of the text holds the parts in order, blanks between them.
bool hasLine(const QString &text, const QStringList &parts)
{
    // Escaping keeps characters such as "%", "." and "(" in goods names literal inside the
    // pattern.
    QStringList escaped;
    for (const QString &part : parts)
        escaped << QRegularExpression::escape(part);
    // The start is not anchored, so the first part may sit mid-line, while "[^\n]*$" with
    // MultilineOption stops the match at the end of the line holding the last part. For example,
    // {"Итого:", "443,65"} matches "      Итого:   443,65".
    return QRegularExpression(escaped.join(QStringLiteral("\\s+")) + QStringLiteral("[^\\n]*$"),
                              QRegularExpression::MultilineOption)
        .match(text)
        .hasMatch();
}

// Counts non-overlapping occurrences, narrowed from QString::count's qsizetype to int for QCOMPARE
// against plain ints.
int occurrences(const QString &text, const QString &part) { return int(text.count(part)); }

// 72 points per inch over 25,4 mm per inch, about 2,8346 points per millimetre.
constexpr double PointsPerMm = 72 / 25.4;

// The advance of a blank in points, in a report font, at the PDF's resolution.
double blankPoints(const TfrxFont &font)
{
    // A 1×1 image serves only as a paint device whose resolution QFontMetricsF measures against.
    QImage device(1, 1, QImage::Format_RGB32);
    // 47244 dots per metre × 0,0254 m per inch ≈ 1200 dots per inch.
    device.setDotsPerMeterX(47244); // 1200 dpi
    device.setDotsPerMeterY(47244);
    // The advance comes in device pixels and is scaled by 72 / dpi to points. For example, 50
    // pixels at 1200 dpi is 3 points.
    return QFontMetricsF(ReportFont(font), &device).horizontalAdvance(QLatin1Char(' ')) * 72 / device.logicalDpiX();
}

// Returns the first word whose text matches exactly, or null. The pointer points into the list, so
// the list must outlive it.
const testenv::PdfWord *findWord(const QList<testenv::PdfWord> &words, const QString &text)
{
    for (const testenv::PdfWord &word : words)
        if (word.text == text)
            return &word;
    return nullptr;
}

// The prepared object of that name, the n-th on the page.
const TfrxPreparedObject *preparedObject(const TfrxPreparedPage &page, const QString &name, int occurrence = 0)
{
    // The post-decrement runs only when the name matches, because && short-circuits, so only
    // same-named objects are counted. With occurrence 2, two matches are skipped and the third is
    // returned; with fewer matches the result is null.
    for (const TfrxPreparedObject &object : page.Objects)
        if (object.Name == name && occurrence-- == 0)
            return &object;
    return nullptr;
}

// Per the totals data, "0" gives roubles and "1" gives hryvnias in the words.
void selectCurrency(const QString &value) { WriteSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), value); }

} // namespace

// Lets QTest::addColumn and QFETCH carry a SaleRowList through a test's data table.
Q_DECLARE_METATYPE(SaleRowList)

class TestGoodsCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase once, then init before each test function and before each data row
    // of a *_data function.
    void initTestCase();
    void init();
    void threeRowCheck();
    void titleKeepsItsBlanks();
    void fontsAreEmbeddedLiberationSans();
    void totals_data();
    void totals();
    void printedRowsAddUpToTheTotal_data();
    void printedRowsAddUpToTheTotal();
    void counterparty_data();
    void counterparty();
    void figuresAreNeverCut_data();
    void figuresAreNeverCut();
    void longNameIsCutAtItsBox();
    void sixtyRowsOverTwoPages();
    void secondPrintShowsOnlyItsDocument();
    void rowWithoutSumFailsBeforePreview_data();
    void rowWithoutSumFailsBeforePreview();
    void routinesLeaveOtherObjectsAlone();
    void layoutFollowsTemplate_data();
    void layoutFollowsTemplate();
    void firstPagePicture();

private:
    // Prints the rows and returns the one PDF written (empty, with a failure, when not exactly one).
    QString print(const SaleRowList &rows, const QVariant &trader = QStringLiteral("ИП Петров А. А."));
    // Matches only "*.pdf", so files renamed by print() are not counted as written by a later
    // print.
    QStringList pdfFiles() const;

    // Its path goes into RARAZADO_REPORT_PDF; the folder and everything in it are removed with the
    // test object.
    QTemporaryDir m_pdfFolder;
    // One report serves every test, so tests also check that a print carries nothing from the one
    // before, such as pages or data sets.
    std::unique_ptr<TfrxReport> m_report;
};

void TestGoodsCheck::initTestCase()
{
    // The folder must exist before its path is handed to the report.
    QVERIFY(m_pdfFolder.isValid());
    // Russian defaults give the decimal comma ("45,50") and the short date format that the
    // read-back texts are matched against.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Set before any print: each print is then expected to leave its PDF in this folder, named
    // after the report.
    qputenv("RARAZADO_REPORT_PDF", QFile::encodeName(m_pdfFolder.path()));
    m_report = NewGoodsCheckReport();
    // The file name check in threeRowCheck relies on this report name.
    QCOMPARE(m_report->Name(), QStringLiteral("frxrprtTvrCheck"));
}

void TestGoodsCheck::init()
{
    // totals switches the currency, so each test starts back at "0".
    selectCurrency(QStringLiteral("0"));
    // Leftover PDFs from a failed test would break the exactly-one rule in print().
    for (const QString &file : pdfFiles())
        QFile::remove(file);
}

QStringList TestGoodsCheck::pdfFiles() const
{
    QStringList files;
    // QDir::Files excludes directories even if one were named "*.pdf".
    for (const QFileInfo &info : QDir(m_pdfFolder.path()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        files << info.absoluteFilePath();
    return files;
}

QString TestGoodsCheck::print(const SaleRowList &rows, const QVariant &trader)
{
    // The SaleRows object lives only during this call; the report's source is taken from it for
    // the one print.
    SaleRows sale(rows);
    PrintGoodsCheckReport(*m_report, sale.source(), trader);
    const QStringList files = pdfFiles();
    // qFail records the failure but does not leave the calling test. The empty path returned then
    // makes the caller's later checks fail as well.
    if (files.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 PDF files written").arg(files.size())), __FILE__, __LINE__);
        return QString();
    }
    for (const QString &file : files)
        QFile::rename(file, file + QStringLiteral(".read")); // the next print starts from an empty folder
    // The loop runs once, since exactly one file was found; the path returned is that file under
    // its new ".read" name.
    return files.first() + QStringLiteral(".read");
}

void TestGoodsCheck::threeRowCheck()
{
    // PrintGoodsCheckReport is called directly rather than through print(), so the file keeps the
    // name given by the report and can be checked.
    SaleRows sale(threeRows);
    // The dates taken before and after the print bracket it, so a run that crosses midnight still
    // matches one of the two on the title line.
    const QDate before = QDate::currentDate();
    PrintGoodsCheckReport(*m_report, sale.source(), QStringLiteral("ИП Петров А. А."));
    const QDate after = QDate::currentDate();
    QCOMPARE(pdfFiles().size(), 1);
    // Requires the base name to be "frxrprtTvrCheck-" plus whatever follows the last dash, e.g.
    // ".../frxrprtTvrCheck-1.pdf"; a further dash in that tail fails it.
    QVERIFY(pdfFiles().first().endsWith(QStringLiteral("/frxrprtTvrCheck-") + pdfFiles().first().section(QLatin1Char('-'), -1)));
    const QString pdf = pdfFiles().first();
    QCOMPARE(testenv::PdfPageCount(pdf), 1);
    const QString text = testenv::PdfLayoutText(pdf);

    const QString today = QLocale().toString(before, QLocale::ShortFormat);
    // Besides the date, this checks that the title keeps its number blank "№ ___________". The
    // fallback, for the after date, only looks for "ТОВАРНЫЙ".
    QVERIFY2(hasLine(text, {today, QStringLiteral("ТОВАРНЫЙ ЧЕК № ___________")})
                 || hasLine(text, {QLocale().toString(after, QLocale::ShortFormat), QStringLiteral("ТОВАРНЫЙ")}),
             qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("от"), QStringLiteral("ИП Петров А. А.")}), qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")}),
             qPrintable(text));
    // The quantity is printed as entered ("2", "3,5"), while prices and sums always carry two
    // decimals.
    QVERIFY2(hasLine(text, {QStringLiteral("Молоко 3,2% 1 л"), QStringLiteral("2"), QStringLiteral("45,50"), QStringLiteral("91,00")}),
             qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Хлеб бородинский"), QStringLiteral("1"), QStringLiteral("38,00"), QStringLiteral("38,00")}),
             qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Сахар-песок 1 кг"), QStringLiteral("3,5"), QStringLiteral("89,90"), QStringLiteral("314,65")}),
             qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Итого:"), QStringLiteral("443,65")}), qPrintable(text));
    // The words are those of the roubles selected in init(): 443,65 reads "четыреста сорок три
    // рубля 65 копеек".
    QVERIFY2(hasLine(text, {QStringLiteral("Всего на сумму четыреста сорок три рубля 65 копеек")}), qPrintable(text));
    // The signature line is wider than its 63 mm box: the part that fits is drawn.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Подпись_{20,}"))), qPrintable(text));

    // The walk leaves the rows' cursor on the last row, and the report data set is gone.
    QCOMPARE(sale.details().RecNo(), 3);
    // A data set left behind by this print would show up in the next one.
    QCOMPARE(m_report->DataSets().Count(), 0);
}

void TestGoodsCheck::titleKeepsItsBlanks()
{
    const QString pdf = print(threeRows);
    const QList<testenv::PdfWord> words = testenv::PdfWords(pdf);
    // Positions are read from the PDF's word boxes, so the gaps are measured in points rather than
    // counted in characters of the layout text.
    const auto *goods = findWord(words, QStringLiteral("ТОВАРНЫЙ"));
    const auto *check = findWord(words, QStringLiteral("ЧЕК"));
    const auto *number = findWord(words, QStringLiteral("№"));
    QVERIFY(goods && check && number);
    const double blank = blankPoints(TfrxFont());
    // A guard that the measured blank is a real width, since the gaps below are divided by it.
    QVERIFY(blank > 2);
    // The gap divided by one blank's advance and rounded gives the number of blanks: two between
    // "ТОВАРНЫЙ" and "ЧЕК", and three before "№".
    QCOMPARE(qRound((check->box.left() - goods->box.right()) / blank), 2);
    QCOMPARE(qRound((number->box.left() - check->box.right()) / blank), 3);

    // "Итого: " is right-aligned with its closing blank: the colon ends one blank short of the box.
    const auto *total = findWord(words, QStringLiteral("Итого:"));
    QVERIFY(total);
    TfrxFont bold;
    bold.Bold = true;
    // The box ends at 10 + 137,7 + 24 = 171,7 mm ≈ 486,71 pt, less 2 pixels at 96 dpi, which is
    // 1,5 pt, giving about 485,21 pt. This is Memo8's box in layoutFollowsTemplate.
    const double boxRight = (10 + 137.7 + 24) * PointsPerMm - 2 * 72.0 / 96;
    // The colon must end one bold blank left of that edge, within 0,3 pt.
    QVERIFY2(qAbs(total->box.right() - (boxRight - blankPoints(bold))) < 0.3,
             qPrintable(QString::number(boxRight - total->box.right())));
}

void TestGoodsCheck::fontsAreEmbeddedLiberationSans()
{
    // layoutFollowsTemplate expects the template's font to be named Arial, yet every font in the
    // PDF must be an embedded Liberation Sans.
    const QList<testenv::PdfFont> fonts = testenv::PdfFonts(print(threeRows));
    QVERIFY(!fonts.isEmpty());
    for (const testenv::PdfFont &font : fonts) {
        QVERIFY2(font.embedded, qPrintable(font.name));
        QVERIFY2(font.name.contains(QStringLiteral("LiberationSans")), qPrintable(font.name));
    }
}

void TestGoodsCheck::totals_data()
{
    QTest::addColumn<SaleRowList>("rows");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("words");

    // With no rows the total is zero, and the words hold only the kopecks.
    QTest::newRow("no rows") << SaleRowList{} << "0" << "0,00" << "00 копеек";
    QTest::newRow("150000,01") << SaleRowList{{QStringLiteral("Шкаф"), 1, 150000.01}} << "0" << "150000,01"
                               << "сто пятьдесят тысяч рублей 01 копейка";
    // 0.1 + 0.1 + 0.1 is a little over 0.3 as a double: the figure and the words still agree.
    QTest::newRow("tenths") << SaleRowList{{QStringLiteral("a"), 1, 0.1}, {QStringLiteral("b"), 1, 0.1}, {QStringLiteral("c"), 1, 0.1}}
                            << "0" << "0,30" << "30 копеек";
    // The sum from numberedRows, 1830 + 6 = 1836,00, over two pages.
    QTest::newRow("sixty rows") << numberedRows(60) << "0" << "1836,00" << "одна тысяча восемьсот тридцать шесть рублей 00 копеек";
    // The same rows with currency "1": the figure is unchanged, and only the currency words
    // differ.
    QTest::newRow("hryvnias") << threeRows << "1" << "443,65" << "четыреста сорок три гривни 65 копеек";
    QTest::newRow("hryvnias 150000,01") << SaleRowList{{QStringLiteral("Шкаф"), 1, 150000.01}} << "1" << "150000,01"
                                        << "сто пятьдесят тысяч гривен 01 копейка";
    // Weighed goods give half kopecks: the figure and the words round them alike, half away from zero.
    QTest::newRow("0,5 x 45,25") << SaleRowList{{QStringLiteral("Сыр"), 0.5, 45.25}} << "0" << "22,63"
                                 << "двадцать два рубля 63 копейки";
    // 0,5 × 0,25 = 0,125, a half kopeck, which rounds away from zero to 0,13.
    QTest::newRow("0,125") << SaleRowList{{QStringLiteral("Гвозди"), 0.5, 0.25}} << "0" << "0,13" << "13 копеек";
    // 1,5 × 10,75 = 16,125, which rounds to 16,13.
    QTest::newRow("16,125") << SaleRowList{{QStringLiteral("Сыр"), 1.5, 10.75}} << "0" << "16,13"
                            << "шестнадцать рублей 13 копеек";
    // 0,5 × 1,99 = 0,995, which rounds up to a whole rouble.
    QTest::newRow("0,5 x 1,99") << SaleRowList{{QStringLiteral("Соль"), 0.5, 1.99}} << "0" << "1,00" << "один рубль 00 копеек";
    // The first row gives 22,625 and the second 38,00; their total 60,625 prints as 60,63 in
    // hryvnias.
    QTest::newRow("half kopeck over rows") << SaleRowList{{QStringLiteral("Сыр"), 0.5, 45.25}, threeRows[1]}
                                           << "1" << "60,63" << "шестьдесят гривен 63 копейки";
    // 0,005 × 246,99 = 1,23495, which rounds to 1,23. Rounding first to 1,235 and then again would
    // give 1,24, which this row rules out.
    QTest::newRow("0,005 x 246,99 rounds once") << SaleRowList{{QStringLiteral("Шафран"), 0.005, 246.99}} << "0" << "1,23"
                                                << "один рубль 23 копейки";
    // 0,333 × 37,05 = 12,33765, which rounds to 12,34.
    QTest::newRow("0,333 x 37,05") << SaleRowList{{QStringLiteral("Творог"), 0.333, 37.05}} << "0" << "12,34"
                                   << "двенадцать рублей 34 копейки";
}

void TestGoodsCheck::totals()
{
    QFETCH(SaleRowList, rows);
    QFETCH(QString, currency);
    QFETCH(QString, figure);
    QFETCH(QString, words);
    selectCurrency(currency); // read at the moment of printing
    const QString text = testenv::PdfLayoutText(print(rows));
    // Both the figure and the words must sit on lines of their own prefix, so they are checked
    // separately.
    QVERIFY2(hasLine(text, {QStringLiteral("Итого:"), figure}), qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Всего на сумму ") + words}), qPrintable(text));
    // "Итого:" must appear exactly once, even when the rows run over more than one page.
    QCOMPARE(occurrences(text, QStringLiteral("Итого:")), 1);
    // "%10.2f": the figure stands right-aligned in ten characters.
    const TfrxPreparedObject *total = preparedObject(m_report->PreparedPages().Page(m_report->PreparedPages().Count() - 1),
                                                     QStringLiteral("totsuma"));
    QVERIFY(total);
    // Right-justified to ten characters: "443,65" becomes four blanks and then "443,65".
    QCOMPARE(total->Lines, QStringList{figure.rightJustified(10)});
}

// The check read back as a buyer reads it: the row sums printed, added up, are the total printed
// under them and the total in words. Weighed goods give half kopecks.
void TestGoodsCheck::printedRowsAddUpToTheTotal_data()
{
    QTest::addColumn<SaleRowList>("rows");
    QTest::addColumn<QString>("total");
    // Gives each row a distinct mark "Товар N"; figureAfter needs a blank after the mark, so
    // "Товар 1" does not also find "Товар 10".
    const auto named = [](const SaleRowList &rows) {
        SaleRowList out;
        for (qsizetype i = 0; i < rows.size(); ++i)
            out << SaleRow{QStringLiteral("Товар %1").arg(i + 1), rows[i].amount, rows[i].price};
        return out;
    };
    // Each half is 347,945, printed as 347,95, and the two add up to 695,90, not to the 695,89 of
    // the unrounded sum. The total must be the sum of the printed row sums.
    QTest::newRow("two halves of 695,89") << named({{{}, 0.5, 695.89}, {{}, 0.5, 695.89}}) << "695,90";
    // 0,5 × 695,89 → 347,95 and 0,5 × 338,03 = 169,015 → 169,02; then 140,40 + 90,95 + 347,95 +
    // 169,02 = 748,32.
    QTest::newRow("140,40 + 90,95 + 347,95 + 169,02")
        << named({{{}, 1, 140.40}, {{}, 1, 90.95}, {{}, 0.5, 695.89}, {{}, 0.5, 338.03}}) << "748,32";
    // As doubles, 1,005 and 0,995 lie slightly below those decimals, yet they must print as 1,01
    // and 1,00, which add up to 2,01.
    QTest::newRow("below their binary halves") << named({{{}, 1, 1.005}, {{}, 0.5, 1.99}}) << "2,01";
    // Words too long for their box's one line print whole in a smaller font, never cut short.
    QTest::newRow("0,375 x 8 876 685 842 483,24") << named({{{}, 0.375, 8876685842483.24}, {{}, 1, 1.005}})
                                                  << "3328757190932,23";
    QTest::newRow("777 777 777,77") << named({{{}, 1, 777777777.77}}) << "777777777,77";
    QTest::newRow("378 878 378,78") << named({{{}, 1, 378878378.78}}) << "378878378,78";
    SaleRowList many;
    // Row i is 0,5 × (45,25 + i) = 22,625 + i/2, always ending in ,x25 or ,x75 and rounding up
    // half a kopeck. The raw sum 1513,125 plus 45 × 0,005 gives 1513,35.
    for (int i = 0; i < 45; ++i)
        many << SaleRow{{}, 0.5, 45.25 + i};
    QTest::newRow("45 halves over two pages") << named(many) << "1513,35";
}

void TestGoodsCheck::printedRowsAddUpToTheTotal()
{
    QFETCH(SaleRowList, rows);
    QFETCH(QString, total);
    const QString text = testenv::PdfLayoutText(print(rows));
    const auto figureAfter = [&text](const QString &start) -> QString {
        // The lazy ".*?" and the "\s*$" anchor capture the last figure on the mark's line, and "."
        // keeps the match on that one line.
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(start) + QStringLiteral(R"(\s.*?(\d+,\d\d)\s*$)"),
                               QRegularExpression::MultilineOption)
                .match(text);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // Dropping the comma leaves whole kopecks: "695,90" becomes 69590.
    const auto kopecks = [](QString figure) { return figure.remove(QLatin1Char(',')).toLongLong(); };
    qint64 sum = 0;
    for (const SaleRow &row : rows) {
        const QString printed = figureAfter(row.mark); // the row's last figure: its sum
        QVERIFY2(!printed.isEmpty(), qPrintable(row.mark + QLatin1Char('\n') + text));
        // The sum in kopecks is built only from what the PDF shows, not from the rows' values.
        sum += kopecks(printed);
    }
    const QString printedTotal = figureAfter(QStringLiteral("Итого:"));
    QCOMPARE(printedTotal, total);
    // The printed total must equal both the expected string and the sum of the printed rows.
    QCOMPARE(kopecks(printedTotal), sum);
    // The words are computed from the summed kopecks, scaled by 100 into Currency::FromRaw, in the
    // currency selected in init().
    const QString words = NewCurrncy()->SumInWords(Currency::FromRaw(sum * 100));
    QVERIFY2(hasLine(text, {QStringLiteral("Всего на сумму ") + words}), qPrintable(words + QLatin1Char('\n') + text));
}

void TestGoodsCheck::counterparty_data()
{
    QTest::addColumn<QVariant>("trader");
    QTest::addColumn<QString>("shown");
    QTest::newRow("chosen") << QVariant(QStringLiteral("ООО \"Ромашка\"")) << "ООО \"Ромашка\"";
    // With no counterparty the memo must be empty rather than show any placeholder.
    QTest::newRow("none") << QVariant() << "";
}

void TestGoodsCheck::counterparty()
{
    QFETCH(QVariant, trader);
    QFETCH(QString, shown);
    const QString text = testenv::PdfLayoutText(print(threeRows, trader));
    const TfrxPreparedObject *name = preparedObject(m_report->PreparedPages().Page(0), QStringLiteral("spdname"));
    QVERIFY(name);
    // Lines must hold exactly the name; for "none" this is one empty line.
    QCOMPARE(name->Lines, QStringList{shown});
    QVERIFY(name->Font.Underline);
    // The line of "от" holds the name and nothing else.
    static const QRegularExpression fromLine(QStringLiteral(R"(^\s*от(.*)$)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = fromLine.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text));
    QCOMPARE(m.captured(1).trimmed(), shown);
}

// A figure wider than its box prints whole in a smaller font, inside the box, which keeps its place
// and size; a goods name too long for its box is still cut at the box's end.
void TestGoodsCheck::figuresAreNeverCut_data()
{
    QTest::addColumn<SaleRowList>("rows");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("left"); // the box, mm from the paper's edge
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("shrunk");

    // 1234,567 units at 1,00 make a row sum of 1234,567, printed 1234,57, which fits its box.
    const SaleRowList weighed = {{QStringLiteral("Гвозди"), 1234.567, 1.0}};
    // 12345678 × 0,01 = 123456,78. The row sum stays small while the quantity is eight digits
    // wide.
    const SaleRowList counted = {{QStringLiteral("Шайба"), 12345678, 0.01}};
    const SaleRowList billion = {{QStringLiteral("Дом"), 1, 1e9}};
    // Two rows of 5e8 each: only the total reaches a billion.
    const SaleRowList halves = {{QStringLiteral("Дом"), 1, 5e8}, {QStringLiteral("Дом"), 1, 5e8}};
    // The quantity box is 12 mm wide at 10 + 123,1 mm, and the figure does not fit at full size.
    QTest::newRow("quantity 1234,567") << weighed << "amount" << "1234,567" << 133.1 << 12.0 << true;
    QTest::newRow("its sum fits as it is") << weighed << "onsum" << "1234,57" << 174.4 << 24.0 << false;
    QTest::newRow("quantity 12345678") << counted << "amount" << "12345678" << 133.1 << 12.0 << true;
    QTest::newRow("price of a billion") << billion << "price" << "1000000000,00" << 147.7 << 24.0 << true;
    QTest::newRow("row sum of a billion") << billion << "onsum" << "1000000000,00" << 174.4 << 24.0 << true;
    QTest::newRow("total of a billion") << billion << "totsuma" << "1000000000,00" << 174.4 << 24.0 << true;
    QTest::newRow("total of a billion over rows") << halves << "totsuma" << "1000000000,00" << 174.4 << 24.0 << true;
    // 22,625 → 22,63, which the "%10.2f" format pads with five leading blanks to ten characters.
    // It fits, so the font scale stays 1.
    QTest::newRow("total 22,63 keeps its blanks") << SaleRowList{{QStringLiteral("Сыр"), 0.5, 45.25}} << "totsuma"
                                                  << "     22,63" << 174.4 << 24.0 << false;
}

void TestGoodsCheck::figuresAreNeverCut()
{
    QFETCH(SaleRowList, rows);
    QFETCH(QString, memo);
    QFETCH(QString, shown);
    QFETCH(double, left);
    QFETCH(double, width);
    QFETCH(bool, shrunk);
    const QString pdf = print(rows);
    const TfrxPreparedObject *object = preparedObject(m_report->PreparedPages().Page(0), memo);
    QVERIFY(object);
    QCOMPARE(object->Lines, QStringList{shown});
    // The box keeps the template's place and width, to 1e-6 mm, however small the font gets.
    QVERIFY(qAbs(object->Rect.left() - left) < 1e-6 && qAbs(object->Rect.width() - width) < 1e-6);
    QCOMPARE(object->Rect.height(), 5.0);
    // The font scale drops below 1 exactly for the rows marked shrunk.
    QCOMPARE(object->FontScale < 1, shrunk);
    QVERIFY(object->FontScale > 0.5); // still a figure one reads
    // The font in the prepared object stays the template's: 12 for quantities, 13 for the other
    // figures. Only the scale changes.
    QCOMPARE(object->Font.Height, memo == QLatin1String("amount") ? 12 : 13); // the template's font

    // In the PDF: the figure whole, drawn inside its box.
    const QRectF box(left * PointsPerMm, object->Rect.top() * PointsPerMm, width * PointsPerMm, 5 * PointsPerMm);
    const QList<testenv::PdfWord> words = testenv::PdfWords(pdf);
    const bool inside = std::any_of(words.begin(), words.end(), [&](const testenv::PdfWord &word) {
        // The word is compared trimmed, because the PDF's words carry no blanks. The box is
        // widened by 0,1 pt to the sides and 1 pt up and down, to allow for glyph bounds.
        return word.text == shown.trimmed() && box.adjusted(-0.1, -1, 0.1, 1).contains(word.box);
    });
    QVERIFY2(inside, qPrintable(testenv::PdfLayoutText(pdf)));
}

void TestGoodsCheck::longNameIsCutAtItsBox()
{
    const QString name = QStringLiteral("Набор инструментов слесарный профессиональный в пластиковом кейсе, сорок два предмета, "
                                        "с храповым ключом и удлинителем");
    // One row of 2500 only; the result of print() is not needed, since the prepared object is read
    // instead.
    print({{name, 1, 2500.0}});
    const TfrxPreparedObject *object = preparedObject(m_report->PreparedPages().Page(0), QStringLiteral("mark"));
    QVERIFY(object);
    // One line that is a strict prefix of the name, drawn at full scale: names are cut at their
    // box, unlike figures, which shrink.
    QCOMPARE(object->Lines.size(), 1);
    QVERIFY(name.startsWith(object->Lines.first()) && object->Lines.first().size() < name.size());
    QCOMPARE(object->FontScale, 1.0);
}

void TestGoodsCheck::sixtyRowsOverTwoPages()
{
    const QString pdf = print(numberedRows(60));
    // Sixty rows at 6 mm do not fit on one page, so the check must run to a second.
    QCOMPARE(testenv::PdfPageCount(pdf), 2);
    // The layout text separates pages with form feeds.
    const QStringList pages = testenv::PdfLayoutText(pdf).split(QLatin1Char('\f'));
    QVERIFY(pages.size() >= 2);
    const QString &first = pages[0], &second = pages[1];

    // The title once, the header on each page, the summary once after the last row.
    QCOMPARE(occurrences(first, QStringLiteral("ТОВАРНЫЙ")), 1);
    QCOMPARE(occurrences(second, QStringLiteral("ТОВАРНЫЙ")), 0);
    for (const QString &page : {first, second})
        QVERIFY2(hasLine(page, {QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")}),
                 qPrintable(page));
    QCOMPARE(occurrences(first, QStringLiteral("Итого:")), 0);
    QCOMPARE(occurrences(second, QStringLiteral("Итого:")), 1);
    QCOMPARE(occurrences(second, QStringLiteral("Всего на сумму")), 1);
    // The summary must come after the last row on the same page.
    QVERIFY(second.indexOf(QStringLiteral("Товар 60")) < second.indexOf(QStringLiteral("Итого:")));

    // 277 mm of page: 16 title + 8 header + 42 rows of 6 on the first, the rest on the second.
    for (int i = 1; i <= 60; ++i) {
        // Padding to two digits keeps "Товар 1" from also being counted inside "Товар 10" and the
        // others.
        const QString row = QStringLiteral("Товар %1").arg(i, 2, 10, QLatin1Char('0'));
        // Every row appears once over both pages, neither lost nor repeated at the break.
        QCOMPARE(occurrences(first, row) + occurrences(second, row), 1);
        // 16 + 8 + 42 × 6 = 276 mm fits in 277 mm, while a 43rd row would reach 282 mm and so
        // moves to the second page.
        QVERIFY2(occurrences(i <= 42 ? first : second, row) == 1, qPrintable(row));
    }
}

void TestGoodsCheck::secondPrintShowsOnlyItsDocument()
{
    print(numberedRows(60));
    // Two prepared pages left from the long document.
    QCOMPARE(m_report->PreparedPages().Count(), 2);
    const QString pdf = print(threeRows);
    // The new print must replace those pages, not add to them.
    QCOMPARE(m_report->PreparedPages().Count(), 1);
    QCOMPARE(testenv::PdfPageCount(pdf), 1);
    const QString text = testenv::PdfLayoutText(pdf);
    QVERIFY(text.contains(QStringLiteral("Молоко 3,2% 1 л")));
    QVERIFY(!text.contains(QStringLiteral("Товар")));
}

void TestGoodsCheck::rowWithoutSumFailsBeforePreview_data()
{
    QTest::addColumn<SaleRowList>("rows");
    QTest::addColumn<QString>("message");
    // The bound quoted at the end of both over-size messages.
    const QString bound = QStringLiteral(": она должна быть меньше 10 000 000 000 000");
    // Row numbers in the messages count from 1: the second row lacks its quantity.
    QTest::newRow("no quantity") << SaleRowList{threeRows[0], {QStringLiteral("Кефир"), QVariant(), 52.0}}
                                 << QStringLiteral("В строке 2 не указаны цена или количество");
    QTest::newRow("no price") << SaleRowList{{QStringLiteral("Кефир"), 1, QVariant()}, threeRows[1]}
                              << QStringLiteral("В строке 1 не указаны цена или количество");
    // 1e12 × 52 = 5,2e13, which exceeds 1e13 in a single row.
    QTest::newRow("a sum beyond what money states")
        << SaleRowList{threeRows[0], {QStringLiteral("Кефир"), 1e12, 52.0}} << QStringLiteral("Сумма строки 2 слишком велика") + bound;
    // Each row is 1e11 × 52 = 5,2e12, below the bound, but together they make 1,04e13, so only the
    // document sum is too big.
    QTest::newRow("a total beyond what money states")
        << SaleRowList{{QStringLiteral("Кефир"), 1e11, 52.0}, {QStringLiteral("Кефир"), 1e11, 52.0}}
        << QStringLiteral("Сумма документа слишком велика") + bound;
}

void TestGoodsCheck::rowWithoutSumFailsBeforePreview()
{
    QFETCH(SaleRowList, rows);
    QFETCH(QString, message);
    // A successful print first, so a failed print can be seen leaving the earlier prepared pages
    // and no PDF.
    print(threeRows);
    SaleRows sale(rows);
    try {
        PrintGoodsCheckReport(*m_report, sale.source(), QVariant());
        QFAIL("the print went on");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), message);
    }
    QCOMPARE(pdfFiles().size(), 0);                    // no preview
    QCOMPARE(m_report->DataSets().Count(), 0);          // the report data set was freed
    // The prepared pages still hold the earlier document: the failure happened before any new page
    // was prepared.
    QVERIFY(m_report->PreparedPages().Page(0).Objects.size() > 0);
}

void TestGoodsCheck::routinesLeaveOtherObjectsAlone()
{
    std::unique_ptr<TfrxReport> report = NewGoodsCheckReport();
    // Lookup ignores case: "SPDNAME" finds the same object as FindObject("spdname"). An unknown
    // name gives null.
    QCOMPARE(FindReportObject(report.get(), QStringLiteral("SPDNAME")), report->FindObject(QStringLiteral("spdname")));
    QVERIFY(dynamic_cast<TfrxMemoView *>(FindReportObject(report.get(), QStringLiteral("spdname"))));
    QCOMPARE(FindReportObject(report.get(), QStringLiteral("spdname2")), nullptr);

    TfrxDBDataset dataSet;
    // The names in the list are matched regardless of case. "nothing", which is absent, must be
    // passed over without an exception.
    BindReportObjects(report.get(), &dataSet,
                      {QStringLiteral("MASTERDATA1"), QStringLiteral("Mark"), QStringLiteral("totsuma"), QStringLiteral("Line1"),
                       QStringLiteral("nothing")});
    // The band and the "mark" memo named in the list get the data set.
    QCOMPARE(dynamic_cast<TfrxMasterData *>(FindReportObject(report.get(), QStringLiteral("MasterData1")))->DataSet.data(), &dataSet);
    QCOMPARE(dynamic_cast<TfrxMemoView *>(FindReportObject(report.get(), QStringLiteral("mark")))->DataSet.data(), &dataSet);
    // A system memo is no memo view: it keeps no data set.
    QCOMPARE(dynamic_cast<TfrxSysMemoView *>(FindReportObject(report.get(), QStringLiteral("totsuma")))->DataSet.data(), nullptr);
    // "amount" was not in the list, so it keeps no data set.
    QCOMPARE(dynamic_cast<TfrxMemoView *>(FindReportObject(report.get(), QStringLiteral("amount")))->DataSet.data(), nullptr);

    // Texts are set by case-insensitive name. The calls on a line, a band and a missing name must
    // go through without an exception ending the test.
    SetMemoText(report.get(), QStringLiteral("TOTSUMA"), QStringLiteral("одна"));
    SetMemoText(report.get(), QStringLiteral("propis"), QStringLiteral("две"));
    SetMemoText(report.get(), QStringLiteral("Line1"), QStringLiteral("три"));
    SetMemoText(report.get(), QStringLiteral("PageHeader1"), QStringLiteral("четыре"));
    SetMemoText(report.get(), QStringLiteral("nothing"), QStringLiteral("пять"));
    QCOMPARE(dynamic_cast<TfrxCustomMemoView *>(FindReportObject(report.get(), QStringLiteral("totsuma")))->Memo,
             QStringList{QStringLiteral("одна")});
    QCOMPARE(dynamic_cast<TfrxCustomMemoView *>(FindReportObject(report.get(), QStringLiteral("propis")))->Memo,
             QStringList{QStringLiteral("две")});
}

void TestGoodsCheck::layoutFollowsTemplate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QRectF>("rect"); // mm from the paper's corner
    QTest::addColumn<int>("fontHeight"); // 0: a line
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("side");

    // Positions in the table are taken from the 10 mm left margin, and every text box is 5 mm
    // high.
    const auto text = [](const char *name, int n, double x, double y, double w, int font, const char *style, TfrxHAlign align) {
        QTest::addRow("%s %d", name, n) << QString::fromUtf8(name) << n << QRectF(10 + x, y, w, 5) << font
                                        << QString::fromLatin1(style) << int(align) << 0;
    };
    // A line row carries font height 0, which the test uses to tell lines from texts.
    const auto line = [](const char *name, int n, double x, double y, double w, double h, TfrxFrameType side) {
        QTest::addRow("%s %d", name, n) << QString::fromUtf8(name) << n << QRectF(10 + x, y, w, h) << 0 << QString()
                                        << 0 << int(side);
    };
    // Bands: the title from 10 mm (16 high), the header from 26 (8), rows from 34 (6 each), the
    // summary after the third row from 52.
    text("SysMemo1", 0, 0, 10, 25, 13, "", haLeft);
    text("Memo1", 0, 54, 10, 65, 13, "", haLeft);
    text("Memo2", 0, 54, 17, 6, 13, "", haLeft);
    text("spdname", 0, 62, 17, 108, 13, "u", haLeft);
    text("Memo4", 0, 47.6, 27.5, 29, 12, "", haCenter);
    text("Memo5", 0, 123.1, 27.5, 12, 12, "", haCenter);
    text("Memo6", 0, 137.7, 27.5, 24, 12, "", haCenter);
    text("Memo7", 0, 164.4, 27.5, 24, 12, "", haCenter);
    line("Line1", 0, 0, 26, 190, 0, ftTop);
    line("Line2", 0, 0, 34, 190, 0, ftTop);
    // The x positions of the five vertical rules that split the name, quantity, price and sum
    // columns.
    const double columns[] = {0, 122.0, 136.5, 163.0, 190.0};
    for (int i = 0; i < 5; ++i)
        line(qPrintable(QStringLiteral("Line%1").arg(3 + i)), 0, columns[i], 26, 0, 8, ftLeft);
    for (int row = 0; row < 3; ++row) {
        // The row tops are 34, 40 and 46 mm; each text sits 0,5 mm below its row's top.
        const double top = 34 + 6 * row;
        text("mark", row, 2, top + 0.5, 118, 12, "", haLeft);
        text("amount", row, 123.1, top + 0.5, 12, 12, "", haCenter);
        text("price", row, 137.7, top + 0.5, 24, 13, "", haRight);
        text("onsum", row, 164.4, top + 0.5, 24, 13, "", haRight);
        line("Line8", row, 0, top, 190, 0, ftTop);
        line("Line9", row, 0, top + 6, 190, 0, ftTop);
        for (int i = 0; i < 5; ++i)
            line(qPrintable(QStringLiteral("Line%1").arg(10 + i)), row, columns[i], top, 0, 6, ftLeft);
    }
    // Memo8's box, 10 + 137,7 to 10 + 161,7 mm, is the one titleKeepsItsBlanks measures "Итого:"
    // against.
    text("Memo8", 0, 137.7, 53, 24, 13, "b", haRight);
    text("totsuma", 0, 164.4, 53, 24, 13, "b", haRight);
    text("propis", 0, 10, 59.1, 178.5, 13, "i", haLeft);
    // The 63 mm box that the signature line in threeRowCheck overflows.
    text("Memo3", 0, 2, 68.5, 63, 13, "", haLeft);
}

void TestGoodsCheck::layoutFollowsTemplate()
{
    QFETCH(QString, name);
    QFETCH(int, occurrence);
    QFETCH(QRectF, rect);
    QFETCH(int, fontHeight);
    QFETCH(QString, style);
    QFETCH(int, align);
    QFETCH(int, side);

    print(threeRows);
    const TfrxPreparedPage &page = m_report->PreparedPages().Page(0);
    // The prepared page is A4 in millimetres.
    QCOMPARE(page.PageWidth(), 210.0);
    QCOMPARE(page.PageHeight(), 297.0);
    // Title 4 texts; header 4 texts and 7 lines; 3 rows of 4 texts and 7 lines; summary 4 texts:
    // 52 objects in all.
    QCOMPARE(page.Objects.size(), size_t(4 + 4 + 7 + 3 * (4 + 7) + 4)); // nothing else on the page
    const TfrxPreparedObject *object = preparedObject(page, name, occurrence);
    QVERIFY(object);
    // 0,2 mm allows for rounding of the template's sizes.
    constexpr double tolerance = 0.2;
    QVERIFY2(qAbs(object->Rect.left() - rect.left()) <= tolerance && qAbs(object->Rect.top() - rect.top()) <= tolerance
                 && qAbs(object->Rect.width() - rect.width()) <= tolerance
                 && qAbs(object->Rect.height() - rect.height()) <= tolerance,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(object->Rect.left()).arg(object->Rect.top())
                            .arg(object->Rect.width()).arg(object->Rect.height())));
    // For lines only the kind and the drawn side are checked; font fields do not apply.
    if (fontHeight == 0) {
        QCOMPARE(object->Type, TfrxPreparedObject::Kind::Line);
        QCOMPARE(int(object->Side), side);
        return;
    }
    QCOMPARE(object->Type, TfrxPreparedObject::Kind::Text);
    // The template names Arial; the PDF still embeds Liberation Sans (see
    // fontsAreEmbeddedLiberationSans).
    QCOMPARE(object->Font.Name, QStringLiteral("Arial"));
    QCOMPARE(object->Font.Height, fontHeight);
    QCOMPARE(object->Font.Bold, style == QLatin1String("b"));
    QCOMPARE(object->Font.Italic, style == QLatin1String("i"));
    QCOMPARE(object->Font.Underline, style == QLatin1String("u"));
    QCOMPARE(int(object->HAlign), align);
}

// The picture a person looks at: weighed rows' half kopecks in the rows, the total and its words,
// and a quantity wider than its box.
void TestGoodsCheck::firstPagePicture()
{
    SaleRowList rows = threeRows;
    // 0,5 × 45,25 → 22,63; 1234,567 × 1000 = 1234567,00; each 0,5 × 695,89 → 347,95. With 443,65
    // this totals 1235729,18.
    rows << SaleRow{QStringLiteral("Сыр российский, вес"), 0.5, 45.25} << SaleRow{QStringLiteral("Гвозди 3 мм, вес"), 1234.567, 1000.0}
         << SaleRow{QStringLiteral("Икра красная, вес"), 0.5, 695.89} << SaleRow{QStringLiteral("Икра красная, вес"), 0.5, 695.89};
    const QString pdf = print(rows);
    const QString text = testenv::PdfLayoutText(pdf);
    QVERIFY2(hasLine(text, {QStringLiteral("Икра красная, вес"), QStringLiteral("0,5"), QStringLiteral("695,89"), QStringLiteral("347,95")}),
             qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Итого:"), QStringLiteral("1235729,18")}), qPrintable(text));
    // Only the tail of the words is checked, since the long words may not sit on one line.
    QVERIFY2(text.contains(QStringLiteral("семьсот двадцать девять рублей 18 копеек")), qPrintable(text));
    QVERIFY2(hasLine(text, {QStringLiteral("Гвозди 3 мм, вес"), QStringLiteral("1234,567")}), qPrintable(text));
    // The picture is kept in the output folder for a person to look at; an earlier one is removed
    // so a stale picture cannot pass.
    QDir().mkpath(QStringLiteral(RZ_TEST_OUTPUT_DIR));
    const QString png = QStringLiteral(RZ_TEST_OUTPUT_DIR "/goods-check-page1.png");
    QFile::remove(png);
    QVERIFY(testenv::PdfFirstPageToPng(pdf, png, 100));
    const QImage picture(png);
    // 210 mm / 25,4 × 100 dpi = 826,8, rounded to 827 pixels.
    QCOMPARE(picture.width(), 827); // A4 at 100 dpi
    // 297 mm gives 1169,3 pixels, so one pixel either way is allowed.
    QVERIFY(qAbs(picture.height() - 1169) <= 1);
}

RZ_TEST_MAIN(TestGoodsCheck)
#include "tst_goodscheck.moc"
