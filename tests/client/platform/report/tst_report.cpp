// The band report engine on a small template of its own: reading templates and refusing bad ones,
// finding objects, page breaks at the edge of a page, expressions and display formats, the pages
// kept or dropped between shows, the automation folder, text that does not fit, and the preview.

#include "PdfTools.h"
#include "TestEnv.h"

#include "platform/report/Report.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/ReportMessages.h"
#include "platform/report/ReportTemplate.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <functional>

namespace {

// The heights of the test template's page and bands, in millimetres; the margins are 5 mm.
struct Layout
{
    // Paper height; with the 5 mm margins at top and bottom, the bands share paperHeight − 10 mm
    // per page, e.g. 60 − 10 = 50 mm.
    double paperHeight = 60;
    double title = 10;
    double header = 5;
    double row = 5;
    double summary = 10;
    // The summary memo's text: the sum of the price field of data set Rows, taken over the rows of
    // band Rows1.
    QString total = QStringLiteral("[SUM(<Rows.\"price\">,Rows1)]");
    // Left empty, no "displayFormat" key is written for the total, so the memo shows the value
    // unformatted.
    QJsonObject totalFormat;
};

// Builds a Memo object at the band's top left, 60 mm wide; keys in `more` overwrite the defaults,
// which is how the total becomes a SysMemo.
QJsonObject memo(const char *name, double height, const QJsonObject &more)
{
    QJsonObject m{{"type", "Memo"}, {"name", name}, {"left", 0}, {"top", 0}, {"width", 60}, {"height", height}};
    for (auto it = more.begin(); it != more.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QJsonObject band(const char *name, const char *type, double height, const QJsonArray &objects)
{
    return QJsonObject{{"name", name}, {"type", type}, {"height", height}, {"objects", objects}};
}

// Band order fixes the indices the bad-template messages expect: bands[0] title, [1] header, [2]
// rows, [3] summary. In the rows band, objects[0] is Price and objects[1] is the line.
QByteArray templateJson(const Layout &l)
{
    QJsonObject total = memo("Total", 5, {{"type", "SysMemo"}, {"text", l.total}});
    if (!l.totalFormat.isEmpty())
        total.insert(QStringLiteral("displayFormat"), l.totalFormat);
    // The row band holds the Price memo, bound to Rows.price, and a zero-height line wider than
    // the memo.
    QJsonObject rows = band("Rows1", "MasterData", l.row,
                            {memo("Price", l.row, {{"dataSet", "Rows"}, {"dataField", "price"}}),
                             QJsonObject{{"type", "Line"}, {"name", "RowLine"}, {"left", 0}, {"top", 0}, {"width", 90}, {"height", 0}}});
    rows.insert(QStringLiteral("dataSet"), QStringLiteral("Rows"));
    const QJsonObject page{
        {"name", "Page1"},
        {"paper", QJsonObject{{"width", 100}, {"height", l.paperHeight}}},
        {"margins", QJsonObject{{"left", 5}, {"top", 5}, {"right", 5}, {"bottom", 5}}},
        {"bands", QJsonArray{band("ReportTitle1", "ReportTitle", l.title, {memo("Title", 5, {{"text", "Заголовок"}})}),
                             band("PageHeader1", "PageHeader", l.header, {memo("Header", 5, {{"text", "Шапка"}})}), rows,
                             band("Summary1", "ReportSummary", l.summary, {total})}}};
    // toJson writes the indented form, with a blank after each colon. The byte edits in
    // badTemplatesAreRefused_data search for that spelling, such as "\"height\": 60".
    return QJsonDocument(QJsonObject{{"name", "rptTest"}, {"page", page}}).toJson();
}

// Rows with a price (shown as "0.00") and the report data set "Rows" over them.
class Rows
{
public:
    // The field must be added before CreateDataSet. Each price is then appended and posted as one
    // row, so a null QVariant gives a row with an empty price.
    explicit Rows(const QVariantList &prices)
    {
        auto price = std::make_unique<TFloatField>();
        price->SetFieldName(QStringLiteral("price"));
        price->SetDisplayFormat(QStringLiteral("0.00"));
        m_set.AddField(std::move(price));
        m_set.CreateDataSet();
        for (const QVariant &p : prices) {
            m_set.Append();
            m_set.FieldByName(QStringLiteral("price"))->SetValue(p);
            m_set.Post();
        }
        // The chain is set → source → report data set. The members are destroyed in reverse order
        // of declaration, so dataSet goes before the source and set it reads from. A Rows object
        // must outlive any report it was added to, as each test ensures by declaring it first.
        m_source.SetDataSet(&m_set);
        // The name must match the "dataSet": "Rows" in the template, or preparation cannot find
        // the rows.
        dataSet.SetName(QStringLiteral("Rows"));
        dataSet.SetDataSource(&m_source);
    }

    TClientDataSet m_set;
    TDataSource m_source;
    TfrxDBDataset dataSet;
};

// Prices 1, 2, …, count. The last row's price is therefore count, e.g. 3 gives "3,00" in a Russian
// locale.
QVariantList prices(int count)
{
    QVariantList list;
    for (int i = 1; i <= count; ++i)
        list << double(i);
    return list;
}

// With rows null, the report gets no data set, which suits tests that only load or inspect the
// template.
std::unique_ptr<TfrxReport> makeReport(const Layout &layout, TfrxDBDataset *rows)
{
    auto report = std::make_unique<TfrxReport>();
    LoadReportTemplate(*report, templateJson(layout), QStringLiteral("test"));
    if (rows)
        report->DataSets().Add(rows);
    return report;
}

// The names of the objects on a page, in order.
QStringList namesOn(const TfrxPreparedPage &page)
{
    QStringList names;
    for (const TfrxPreparedObject &object : page.Objects)
        names << object.Name;
    return names;
}

// Returns the first match, pointing into the page's object list. It is only valid until the report
// is prepared again.
const TfrxPreparedObject *objectNamed(const TfrxPreparedPage &page, const QString &name)
{
    for (const TfrxPreparedObject &object : page.Objects)
        if (object.Name == name)
            return &object;
    return nullptr;
}

// Runs `act` on the next modal widget of class W, once it shows.
template <class W>
void whenModal(std::function<void(W *)> act)
{
    // The timer has no parent and frees itself through deleteLater once it is done.
    auto *timer = new QTimer;
    // The lambda is not mutable, so a captured int could not be counted up; the shared counter
    // stays alive with every copy of the lambda.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        // Polling is needed because the dialog is opened by a blocking call, and only the timer's
        // events run inside its event loop.
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            // The timer is stopped before `act` runs. A nested whenModal started inside `act` then
            // polls with its own timer, and this one cannot fire again while `act` blocks.
            timer->stop();
            act(w);
        } else if (++*tries > 500) { // 10 s: the test fails on its own, the loop must not hang
            timer->deleteLater();
            timer->stop();
            // Closing whatever other modal window is up lets the blocking call return, so the test
            // fails on its checks rather than waiting forever.
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
        }
    });
    // Polls every 20 ms; 500 tries × 20 ms gives the 10 s limit.
    timer->start(20);
}

}

// Every slot builds its own report from templateJson, so no test depends on another's state. The
// default locale, set in initTestCase, is Russian unless a test changes it and puts it back.
class TestReport : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the preview as the seller sees it
private Q_SLOTS:
    void initTestCase();
    void badTemplatesAreRefused_data();
    void badTemplatesAreRefused();
    void findObjectIgnoresCase();
    void pageBreaks_data();
    void pageBreaks();
    void memoTexts_data();
    void memoTexts();
    void sumAddsTheFiguresShown_data();
    void sumAddsTheFiguresShown();
    void badExpressions_data();
    void badExpressions();
    void earlierPagesKeptOrDropped();
    void automationFolderNumbersFiles();
    void freedDataSetIsForgotten();
    void textThatDoesNotFit_data();
    void textThatDoesNotFit();
    void previewShowsPagesAndSavesPdf();
    void previewFillsTheScreen();
};

// The expected texts, such as "112,75" and "3,00", rely on the Russian decimal comma.
void TestReport::initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

void TestReport::badTemplatesAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("why");
    // Each bad row is the good template with one edit, so the error must come from that edit
    // alone.
    const QByteArray good = templateJson(Layout());
    // QByteArray::replace changes every occurrence. Each search text is chosen to occur once:
    // "\"PageHeader\"" with its closing quote does not match "PageHeader1".
    const auto edit = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    // Truncated JSON; only a fragment of the parse message is checked, since the position it names
    // depends on the parser.
    QTest::newRow("not JSON") << QByteArray("{\"name\": ") << "позиция";
    QTest::newRow("no page") << QByteArray("{\"name\": \"x\"}") << "шаблон: нет ключа \"page\"";
    QTest::newRow("no margins") << edit("\"margins\"", "\"margin\"") << "шаблон.page: неизвестный ключ \"margin\"";
    QTest::newRow("unknown key") << edit("\"dataField\"", "\"dataFeild\"") << "шаблон.page.bands[2].objects[0]: неизвестный ключ \"dataFeild\"";
    // Only the paper has a height of 60; the bands and memos are 5 or 10 high. The number
    // therefore turns into a string on paper alone.
    QTest::newRow("text for a number") << edit("\"height\": 60", "\"height\": \"60\"") << "шаблон.page.paper: \"height\" должно быть числом";
    QTest::newRow("unknown band") << edit("\"PageHeader\"", "\"PageFooter\"") << "шаблон.page.bands[1]: \"type\": неизвестное значение \"PageFooter\"";
    QTest::newRow("unknown object") << edit("\"SysMemo\"", "\"Picture\"") << "шаблон.page.bands[3].objects[0]: \"type\": неизвестное значение \"Picture\"";
    QTest::newRow("data set on a title") << edit("\"type\": \"ReportTitle\"", "\"type\": \"ReportTitle\", \"dataSet\": \"Rows\"")
                                         << "шаблон.page.bands[0]: \"dataSet\" бывает только у MasterData";
    QTest::newRow("unknown overflow") << edit("\"dataField\"", "\"overflow\": \"scroll\", \"dataField\"")
                                      << "шаблон.page.bands[2].objects[0]: \"overflow\": неизвестное значение \"scroll\"";
}

void TestReport::badTemplatesAreRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, why);
    // A valid template is loaded first, so the test can check that a refused one leaves it
    // untouched.
    auto report = makeReport(Layout(), nullptr);
    try {
        LoadReportTemplate(*report, json, QStringLiteral("bad.json"));
        QFAIL("the template was taken");
    } catch (const EReportError &e) {
        // Every refusal carries the same prefix with the file name given to LoadReportTemplate,
        // followed by the specific reason from the data row.
        QVERIFY2(e.Message().startsWith(QStringLiteral("Не удается загрузить шаблон отчета bad.json: ")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(why), qPrintable(e.Message()));
    }
    // The report keeps the template it had.
    QCOMPARE(report->Name(), QStringLiteral("rptTest"));
    QVERIFY(report->Page());
    QVERIFY(report->FindObject(QStringLiteral("Total")));
}

void TestReport::findObjectIgnoresCase()
{
    auto report = makeReport(Layout(), nullptr);
    QVERIFY(dynamic_cast<TfrxSysMemoView *>(report->FindObject(QStringLiteral("TOTAL"))));
    QVERIFY(dynamic_cast<TfrxMasterData *>(report->FindObject(QStringLiteral("rows1"))));
    QVERIFY(dynamic_cast<TfrxReportPage *>(report->FindObject(QStringLiteral("page1"))));
    // "Totals" is not found, so matching is on the whole name and not on a prefix.
    QCOMPARE(report->FindObject(QStringLiteral("Totals")), nullptr);
    QCOMPARE(report->FindObject(QString()), nullptr);
    // A temporary report with no template; a missing file is thrown as EReportError like a bad
    // template.
    QVERIFY_THROWS_EXCEPTION(EReportError, TfrxReport().LoadFromFile(QStringLiteral("/nonexistent/report.json")));
}

void TestReport::pageBreaks_data()
{
    QTest::addColumn<double>("paperHeight");
    QTest::addColumn<double>("row");
    QTest::addColumn<double>("summary");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("rowsPerPage");
    QTest::addColumn<int>("summaryPage");

    // 50 mm inside the margins: title 10 and header 5 leave 35 on the first page, 45 on the others.
    QTest::newRow("rows and summary fit exactly") << 60.0 << 5.0 << 10.0 << 5 << QList<int>{5} << 1;
    // Six rows take 30 of the 35 mm, leaving 5 for a 10 mm summary. The summary moves to page 2,
    // which holds the header and no rows.
    QTest::newRow("summary goes over") << 60.0 << 5.0 << 10.0 << 6 << QList<int>{6, 0} << 2;
    QTest::newRow("rows fill the page exactly") << 60.0 << 5.0 << 10.0 << 7 << QList<int>{7, 0} << 2;
    QTest::newRow("one row over") << 60.0 << 5.0 << 10.0 << 8 << QList<int>{7, 1} << 2;
    // 20 rows: 7 on page 1 and 9 (45 mm) on page 2. The last 4 take 20 mm on page 3, and with the
    // header and the 10 mm summary that page holds 35 of its 45 mm.
    QTest::newRow("three pages") << 60.0 << 5.0 << 10.0 << 20 << QList<int>{7, 9, 4} << 3;
    QTest::newRow("no rows") << 60.0 << 5.0 << 10.0 << 0 << QList<int>{0} << 1;
    // Heights that are no exact binary fractions still add up to a full page.
    QTest::newRow("tenths add up") << 60.0 << 0.35 << 0.0 << 100 << QList<int>{100} << 1;
    // A band taller than a whole page goes on a page of its own (cut at the paper's edge) rather
    // than on none; the title counts as the first page's content.
    QTest::newRow("row taller than a page") << 60.0 << 70.0 << 10.0 << 2 << QList<int>{0, 1, 1, 0} << 4;
}

void TestReport::pageBreaks()
{
    QFETCH(double, paperHeight);
    QFETCH(double, row);
    QFETCH(double, summary);
    QFETCH(int, rowCount);
    QFETCH(QList<int>, rowsPerPage);
    QFETCH(int, summaryPage);

    Layout layout;
    layout.paperHeight = paperHeight;
    layout.row = row;
    layout.summary = summary;
    Rows rows(prices(rowCount));
    auto report = makeReport(layout, &rows.dataSet);
    report->PrepareReport();
    const TfrxPreparedPages &pages = report->PreparedPages();
    // Page count comes from the number of per-page row counts in the data row.
    QCOMPARE(pages.Count(), int(rowsPerPage.size()));
    for (int p = 0; p < pages.Count(); ++p) {
        const QStringList names = namesOn(pages.Page(p));
        QCOMPARE(names.count(QStringLiteral("Title")), p == 0 ? 1 : 0);
        QCOMPARE(names.count(QStringLiteral("Header")), 1);
        // The title comes first on page 1, so the header is at index 1 there and at index 0 on
        // later pages.
        QCOMPARE(names.indexOf(QStringLiteral("Header")), p == 0 ? 1 : 0);
        QCOMPARE(int(names.count(QStringLiteral("Price"))), rowsPerPage[p]);
        // summaryPage counts from 1, while p counts from 0.
        QCOMPARE(names.count(QStringLiteral("Total")), p == summaryPage - 1 ? 1 : 0);
        for (const TfrxPreparedObject &object : pages.Page(p).Objects)
            QVERIFY2(object.Rect.top() >= 5 - 1e-9, qPrintable(object.Name));
    }
}

void TestReport::memoTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonObject>("format");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");

    // A numeric format with a fixed comma separator; %10.2f pads to ten characters.
    const QJsonObject money{{"kind", "numeric"}, {"format", "%10.2f"}, {"decimalSeparator", ","}};
    const QString date = QLocale(QLocale::Russian, QLocale::Russia).toString(QDate::currentDate(), QLocale::ShortFormat);
    // Rows 12.5, 0.25 and 100: the sum is 112.75.
    QTest::newRow("sum in %10.2f with a comma") << "[SUM(<Rows.\"price\">,Rows1)]" << money << "ru_RU" << "    112,75";
    // The explicit decimalSeparator wins over the en_US default of a point.
    QTest::newRow("the comma whatever the locale") << "[SUM(<Rows.\"price\">,Rows1)]" << money << "en_US" << "    112,75";
    QTest::newRow("sum without a format") << "[SUM(<Rows.\"price\">,Rows1)]" << QJsonObject() << "ru_RU" << "112,75";
    QTest::newRow("text around, blanks kept") << "Итого:  [SUM(<Rows.\"price\">,Rows1)] " << money << "ru_RU" << QStringLiteral("Итого:  ") + "    112,75" + " ";
    // After preparation the data set stands on its last row, 100, which the field's "0.00" format
    // shows with the Russian comma.
    QTest::newRow("field of the last row, as the field shows it") << "[<Rows.\"price\">]" << QJsonObject() << "ru_RU" << "100,00";
    QTest::newRow("field without angle brackets") << "[Rows.\"price\"]" << QJsonObject() << "en_US" << "100.00";
    QTest::newRow("date") << "от [DATE]" << QJsonObject() << "ru_RU" << "от " + date;
    QTest::newRow("date, any case and blanks") << "[ date ]" << QJsonObject() << "ru_RU" << date;
    // An unclosed bracket is no expression, and the text stays as written.
    QTest::newRow("no closing bracket") << "[DATE" << QJsonObject() << "ru_RU" << "[DATE";
}

void TestReport::memoTexts()
{
    QFETCH(QString, text);
    QFETCH(QJsonObject, format);
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    // The locale is changed per row; the scope guard puts Russian back even when a check fails, so
    // later tests keep the comma.
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); });
    Layout layout;
    layout.total = text;
    layout.totalFormat = format;
    Rows rows({12.5, 0.25, 100.0});
    auto report = makeReport(layout, &rows.dataSet);
    report->PrepareReport();
    const TfrxPreparedObject *total = objectNamed(report->PreparedPages().Page(0), QStringLiteral("Total"));
    QVERIFY(total);
    // The memo must come out as exactly one line equal to the expected text.
    QCOMPARE(total->Lines, QStringList{shown});
}

// A SUM adds the figures its rows print ("0.00"), exactly: the total is the sum of the printed rows.
void TestReport::sumAddsTheFiguresShown_data()
{
    QTest::addColumn<QVariantList>("prices");
    QTest::addColumn<QString>("total");
    // Each 0.125 is exact in binary and printed as 0,13; the total is 0,13 + 0,13 = 0,26, not
    // 0,25.
    QTest::newRow("half kopecks") << QVariantList{0.125, 0.125} << "      0,26";
    // 1,00499... and 0,99499... as doubles: their figures read 1,01 and 1,00.
    QTest::newRow("below their binary halves") << QVariantList{1.005, 0.995} << "      2,01";
    QTest::newRow("tenths") << QVariantList{0.1, 0.2, 0.3} << "      0,60";
    // The null price in the middle row adds nothing to the sum.
    QTest::newRow("empty values left out") << QVariantList{0.125, QVariant(), 0.125} << "      0,26";
}

void TestReport::sumAddsTheFiguresShown()
{
    QFETCH(QVariantList, prices);
    QFETCH(QString, total);
    Layout layout;
    // The total uses the same %10.2f comma format as the memoTexts rows, hence the six leading
    // blanks in each expected value.
    layout.totalFormat = QJsonObject{{"kind", "numeric"}, {"format", "%10.2f"}, {"decimalSeparator", ","}};
    Rows rows(prices);
    auto report = makeReport(layout, &rows.dataSet);
    report->PrepareReport();
    const TfrxPreparedObject *shown = objectNamed(report->PreparedPages().Page(0), QStringLiteral("Total"));
    QVERIFY(shown);
    QCOMPARE(shown->Lines, QStringList{total});
}

void TestReport::badExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << "[PAGE#]" << "Total: ошибка в выражении \"PAGE#\"";
    QTest::newRow("unknown data set") << "[<Goods.\"price\">]" << "Total: нет набора данных \"Goods\"";
    QTest::newRow("unknown band") << "[SUM(<Rows.\"price\">,Rows2)]" << "Total: нет бэнда \"Rows2\"";
    QTest::newRow("sum of no field") << "[SUM(Rows,Rows1)]" << "Total: ошибка в выражении \"SUM(Rows,Rows1)\"";
}

void TestReport::badExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    Rows rows({1.0});
    auto report = makeReport(Layout(), &rows.dataSet);
    // A first, successful preparation gives the page count that a failed one must not change.
    report->PrepareReport();
    const int before = report->PreparedPages().Count();
    auto *total = dynamic_cast<TfrxSysMemoView *>(report->FindObject(QStringLiteral("Total")));
    QVERIFY(total);
    // The expression is changed on the loaded template itself, between preparations.
    total->Memo = QStringList{text};
    try {
        report->PrepareReport();
        QFAIL("prepared");
    } catch (const EReportError &e) {
        // The message names the memo ("Total") and the faulty part: the whole expression, the data
        // set or the band.
        QCOMPARE(e.Message(), message);
    }
    QCOMPARE(report->PreparedPages().Count(), before); // the pages of the last good preparation stay
}

void TestReport::earlierPagesKeptOrDropped()
{
    QTemporaryDir folder;
    // With this variable set, ShowReport writes a PDF into the folder instead of opening the
    // preview, so the test runs without a window.
    qputenv("RARAZADO_REPORT_PDF", QFile::encodeName(folder.path()));
    const auto unset = qScopeGuard([] { qunsetenv("RARAZADO_REPORT_PDF"); });
    Rows rows(prices(8)); // two pages
    auto report = makeReport(Layout(), &rows.dataSet);
    // 8 rows give 7 + 1, so two pages. With true the earlier pages are dropped; with false the new
    // pages are added after them (2 + 2 = 4).
    report->ShowReport(true);
    QCOMPARE(report->PreparedPages().Count(), 2);
    report->ShowReport(false);
    QCOMPARE(report->PreparedPages().Count(), 4);
    report->ShowReport(true);
    QCOMPARE(report->PreparedPages().Count(), 2);
}

void TestReport::automationFolderNumbersFiles()
{
    QTemporaryDir folder;
    // The target folder does not exist yet; the check below shows ShowReport creates the whole
    // path.
    const QString target = folder.path() + QStringLiteral("/made/here");
    qputenv("RARAZADO_REPORT_PDF", QFile::encodeName(target));
    const auto unset = qScopeGuard([] { qunsetenv("RARAZADO_REPORT_PDF"); });
    Rows rows(prices(3));
    auto report = makeReport(Layout(), &rows.dataSet);
    report->ShowReport();
    report->ShowReport();
    // Files are sorted by name. Numbers such as 9 and 10 would sort in the other order, so the
    // check below compares the gap with qAbs.
    const QStringList files = QDir(target).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    static const QRegularExpression name(QStringLiteral(R"(^rptTest-(\d+)\.pdf$)"));
    const QRegularExpressionMatch first = name.match(files[0]), second = name.match(files[1]);
    QVERIFY2(first.hasMatch() && second.hasMatch(), qPrintable(files.join(QLatin1Char(' '))));
    QCOMPARE(qAbs(second.captured(1).toInt() - first.captured(1).toInt()), 1);
    const QString text = testenv::PdfLayoutText(QDir(target).filePath(files[0]));
    // The PDF's text holds the title and the last price, 3.
    QVERIFY2(text.contains(QStringLiteral("Заголовок")) && text.contains(QStringLiteral("3,00")), qPrintable(text));

    // A folder that cannot be written to is an error, not a silent loss.
    qputenv("RARAZADO_REPORT_PDF", "/proc/no-such-folder");
    // The failed paint emits this Qt warning before the exception; declaring it keeps the warning
    // from failing the test.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QVERIFY_THROWS_EXCEPTION(EReportError, report->ShowReport());
}

void TestReport::freedDataSetIsForgotten()
{
    // The rows are built first, so they outlive both the inner data set and the report.
    Rows rows(prices(3));
    auto report = std::make_unique<TfrxReport>();
    LoadReportTemplate(*report, templateJson(Layout()), QStringLiteral("test"));
    {
        TfrxDBDataset bound;
        bound.SetName(QStringLiteral("Rows"));
        bound.SetDataSource(&rows.m_source);
        // The report holds a pointer to a stack object that dies at the closing brace. The checks
        // below show the report drops it on destruction.
        report->DataSets().Add(&bound);
        auto *band = dynamic_cast<TfrxMasterData *>(report->FindObject(QStringLiteral("Rows1")));
        QVERIFY(band);
        band->DataSet = &bound;
        // Clearing the name makes the band depend on the pointer alone, so a null pointer after
        // the scope cannot be refilled by name.
        band->DataSetName.clear();
        QCOMPARE(report->DataSets().Count(), 1);
    }
    QCOMPARE(report->DataSets().Count(), 0);
    // DataSet is read through data(), so the band's link is cleared rather than left dangling.
    QCOMPARE(dynamic_cast<TfrxMasterData *>(report->FindObject(QStringLiteral("Rows1")))->DataSet.data(), nullptr);
    // The price memo still names "Rows", which is gone: a clear error instead of a dangling read.
    QVERIFY_THROWS_EXCEPTION(EReportError, report->PrepareReport());
}

void TestReport::textThatDoesNotFit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("shrink"); // the memo shrinks a text too wide rather than wrap it
    QTest::addColumn<bool>("shrunk");

    // Ten words. In a 30 mm box 5 mm high only the first line fits, and a 15 mm box holds three.
    const QString words = QStringLiteral("один два три четыре пять шесть семь восемь девять десять");
    QTest::newRow("one line of a short box") << words << 30.0 << 5.0 << 1 << true << false << false;
    QTest::newRow("three lines of a taller box") << words << 30.0 << 15.0 << 3 << true << false << false;
    QTest::newRow("fits") << QStringLiteral("один два") << 30.0 << 5.0 << 1 << false << false << false;
    QTest::newRow("a word wider than the box") << QStringLiteral("Подпись_____________________________") << 20.0 << 5.0 << 1
                                               << true << false << false;
    QTest::newRow("line breaks kept") << QStringLiteral("один\nдва") << 30.0 << 15.0 << 2 << false << false << false;
    // The 60 mm box is 5 mm high. With ShrinkToFit the ten words become one smaller line, with
    // nothing cut.
    QTest::newRow("shrunk onto one line") << words << 60.0 << 5.0 << 1 << false << true << true;
    QTest::newRow("fits, not shrunk") << QStringLiteral("один два") << 30.0 << 5.0 << 1 << false << true << false;
}

void TestReport::textThatDoesNotFit()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    QFETCH(bool, shrink);
    QFETCH(bool, shrunk);
    auto report = makeReport(Layout(), nullptr);
    auto *title = dynamic_cast<TfrxMemoView *>(report->FindObject(QStringLiteral("Title")));
    QVERIFY(title);
    // Each line of the data text becomes one line of the memo, so an explicit line break survives.
    title->Memo = text.split(QLatin1Char('\n'));
    title->Width = width;
    title->Height = height;
    title->ShrinkToFit = shrink;
    // No data sets: no rows and no expressions.
    dynamic_cast<TfrxMasterData *>(report->FindObject(QStringLiteral("Rows1")))->DataSetName.clear();
    dynamic_cast<TfrxMemoView *>(report->FindObject(QStringLiteral("Price")))->DataSetName.clear();
    dynamic_cast<TfrxSysMemoView *>(report->FindObject(QStringLiteral("Total")))->Memo = QStringList{QStringLiteral("итог")};
    report->PrepareReport();
    const TfrxPreparedObject *shown = objectNamed(report->PreparedPages().Page(0), QStringLiteral("Title"));
    QVERIFY(shown);
    QCOMPARE(shown->Lines.size(), lines);
    // The lines drawn are the text's own pieces in order, whole words where a blank allows.
    QString rest = text;
    for (const QString &line : shown->Lines) {
        QVERIFY(!line.isEmpty());
        rest = rest.trimmed();
        QVERIFY2(rest.startsWith(line), qPrintable(line));
        rest = rest.mid(line.size());
        QVERIFY2(rest.isEmpty() || rest.at(0).isSpace() || !line.contains(QLatin1Char(' ')), qPrintable(line));
    }
    // Text left over after the last drawn line means the box cut it.
    QCOMPARE(!rest.trimmed().isEmpty(), cut);
    // Shrunk only when the text would not fit as it is, and then no wider than its box.
    QCOMPARE(shown->FontScale < 1, shrunk);
    if (shrunk) {
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(47244); // 1200 dpi, as the PDF is measured
        device.setDotsPerMeterY(47244);
        // The text is measured at the scaled font on a 1200 dpi device, then converted from pixels
        // to millimetres: px × 25.4 / dpi.
        const double widthMm = QFontMetricsF(ReportFont(title->Font, shown->FontScale), &device).horizontalAdvance(text)
                               * 25.4 / device.logicalDpiX();
        QVERIFY2(widthMm <= width, qPrintable(QString::number(widthMm)));
    }
}

void TestReport::previewShowsPagesAndSavesPdf()
{
    // The check below expects the recorder to have caught no box while the preview and save ran.
    testenv::BoxRecorder boxes;
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("rptTest.pdf"));
    Rows rows(prices(8)); // two pages
    auto report = makeReport(Layout(), &rows.dataSet);
    bool seen = false, modal = false, maximised = false;
    int pageCount = 0;
    double zoom = 0;
    QString saveText;
    // The handler runs inside the preview's own event loop, started by ShowReport below.
    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) {
        seen = true;
        modal = dialog->isModal();
        maximised = dialog->windowState() & Qt::WindowMaximized;
        if (auto *view = dialog->findChild<QPrintPreviewWidget *>()) {
            pageCount = view->pageCount();
            zoom = view->zoomFactor();
        }
        if (auto *save = dialog->findChild<QAction *>(QStringLiteral("actSaveAsPdf"))) {
            saveText = save->text();
            // Scheduled before trigger, because trigger blocks inside the file dialog until it is
            // accepted.
            whenModal<QFileDialog>([&](QFileDialog *files) {
                // Only the folder is set; the file name left in the dialog becomes "rptTest.pdf",
                // as the path in `saved` expects.
                files->setDirectory(folder.path()); // the name proposed is the report's
                QMetaObject::invokeMethod(files, "accept");
            });
            save->trigger();
        }
        // Rejecting the preview ends ShowReport, so the checks below run.
        dialog->reject();
    });
    report->ShowReport();
    QVERIFY(seen);
    QVERIFY(modal);
    QVERIFY(maximised);
    QCOMPARE(pageCount, 2);
    QCOMPARE(zoom, 1.0);
    QCOMPARE(saveText, QStringLiteral("Сохранить в PDF"));
    QVERIFY(boxes.boxes.isEmpty());
    // The saved PDF has the same two pages the preview showed.
    QCOMPARE(testenv::PdfPageCount(saved), 2);
}

// The preview fills the screen's free area, also where no window manager maximises it: its own
// (normal) geometry is that area, and the maximised state comes on top of it.
void TestReport::previewFillsTheScreen()
{
    Rows rows(prices(3));
    auto report = makeReport(Layout(), &rows.dataSet);
    QRect maximised, unmanaged, available;
    QSize unmanagedSize;
    int pageHeight = 0;
    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) {
        // Read while the dialog is still on screen, since the screen and the frame are only known
        // then.
        available = dialog->screen()->availableGeometry();
        maximised = dialog->frameGeometry();
        // What a platform without a window manager shows: the window as it is, not maximised.
        dialog->setWindowState(Qt::WindowNoState);
        // Lets the state change reach the window before its geometry is read again.
        QCoreApplication::processEvents();
        unmanaged = dialog->frameGeometry();
        unmanagedSize = dialog->size();
        if (auto *view = dialog->findChild<QPrintPreviewWidget *>())
            pageHeight = view->height();
        dialog->reject();
    });
    report->ShowReport();
    QVERIFY(!available.isEmpty());
    // The window takes the whole free area either way; a frame the platform draws round it may go
    // beyond.
    const auto text = [](const QRect &r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    QVERIFY2(maximised.contains(available), qPrintable(text(maximised)));
    QVERIFY2(unmanaged.contains(available), qPrintable(text(unmanaged)));
    // Without the frame, the dialog's own size must equal the free area exactly.
    QCOMPARE(unmanagedSize, available.size());
    // The page view must get more than half the free height, so the toolbars do not crowd out the
    // page.
    QVERIFY2(pageHeight > available.height() / 2, qPrintable(QString::number(pageHeight)));
}

RZ_TEST_MAIN(TestReport)
#include "tst_report.moc"
