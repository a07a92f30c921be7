// The goods check of a long document: filling the report, preparing its pages and writing the PDF,
// against drawing the same texts and lines straight with QPainter into a QPdfWriter, in the same
// run. Prints the ratio (target <= 1.5). --rows N sets the rows (default 1000), --runs K the rounds.
// Exits non-zero when either PDF is not the check it should be.

#include "../BenchSupport.h"

#include "SaleRows.h"
#include "TestEnv.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFonts.h"
#include "windows/GoodsCheck.h"

#include <QCommandLineParser>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

const char *const Program = "bench_report";

// The rows of one long document and their total as the check must print it: the rows' sums in
// whole kopecks, added.
testenv::SaleRowList documentRows(int count, double &total)
{
    testenv::SaleRowList rows;
    Currency sum;
    for (int i = 1; i <= count; ++i) {
        const double amount = i % 7 + 0.5, price = 10 + (i % 250) * 1.25;
        rows << testenv::SaleRow{QStringLiteral("Товар номер %1, упаковка %2 шт.").arg(i).arg(i % 12 + 1), amount, price};
        sum = sum + Currency::RowSum(price, amount).value();
    }
    total = sum.ToDouble();
    return rows;
}

// The check drawn by hand: the same boxes, fonts, alignments and lines as the template, each row's
// texts made beforehand.
class DirectCheck
{
public:
    struct Row
    {
        QString mark, amount, price, sum;
    };

    DirectCheck(testenv::SaleRows &rows, double total)
    {
        TClientDataSet &d = rows.details();
        for (d.First(); !d.Eof(); d.Next())
            m_rows.push_back({d.FieldByName(QStringLiteral("mark"))->DisplayText(), d.FieldByName(QStringLiteral("amount"))->DisplayText(),
                              d.FieldByName(QStringLiteral("price"))->DisplayText(), d.FieldByName(QStringLiteral("onsum"))->DisplayText()});
        m_total = QString::number(total, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')).rightJustified(10);
    }

    // Returns the number of pages drawn.
    int draw(const QString &fileName) const
    {
        QPdfWriter writer(fileName);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&writer);
        const double s = writer.logicalDpiX() / 25.4, gapX = 2 * 25.4 / 96, gapY = 25.4 / 96;
        const auto font = [](int height, bool bold = false, bool italic = false, bool underline = false) {
            TfrxFont f;
            f.Height = height;
            f.Bold = bold;
            f.Italic = italic;
            f.Underline = underline;
            return ReportFont(f);
        };
        const QFont a9 = font(12), a10 = font(13), bold = font(13, true), italic = font(13, false, true),
                    underlined = font(13, false, false, true);
        const auto text = [&](const QFont &f, double x, double y, double w, Qt::Alignment a, const QString &t) {
            p.setFont(f);
            p.drawText(QRectF((10 + x + gapX) * s, (y + gapY) * s, (w - 2 * gapX) * s, 5 * s), a | Qt::AlignTop, t);
        };
        const double columns[] = {0, 122.0, 136.5, 163.0, 190.0};
        const auto grid = [&](double y, double h) {
            p.setPen(QPen(Qt::black, 25.4 / 96 * s, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(QLineF(10 * s, y * s, 200 * s, y * s));
            p.drawLine(QLineF(10 * s, (y + h) * s, 200 * s, (y + h) * s));
            for (double x : columns)
                p.drawLine(QLineF((10 + x) * s, y * s, (10 + x) * s, (y + h) * s));
        };
        const auto header = [&](double y) {
            text(a9, 47.6, y + 1.5, 29, Qt::AlignHCenter, QStringLiteral("Наименование"));
            text(a9, 123.1, y + 1.5, 12, Qt::AlignHCenter, QStringLiteral("Кол-во"));
            text(a9, 137.7, y + 1.5, 24, Qt::AlignHCenter, QStringLiteral("Цена"));
            text(a9, 164.4, y + 1.5, 24, Qt::AlignHCenter, QStringLiteral("Сумма"));
            grid(y, 8);
            return y + 8;
        };
        int pages = 1;
        text(a10, 0, 10, 25, Qt::AlignLeft, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        text(a10, 54, 10, 65, Qt::AlignLeft, QStringLiteral("ТОВАРНЫЙ  ЧЕК   № ___________"));
        text(a10, 54, 17, 6, Qt::AlignLeft, QStringLiteral("от"));
        text(underlined, 62, 17, 108, Qt::AlignLeft, QStringLiteral("ИП Петров А. А."));
        double y = header(26);
        for (const Row &row : m_rows) {
            if (y + 6 > 287) {
                writer.newPage();
                ++pages;
                y = header(10);
            }
            text(a9, 2, y + 0.5, 118, Qt::AlignLeft, row.mark);
            text(a9, 123.1, y + 0.5, 12, Qt::AlignHCenter, row.amount);
            text(a10, 137.7, y + 0.5, 24, Qt::AlignRight, row.price);
            text(a10, 164.4, y + 0.5, 24, Qt::AlignRight, row.sum);
            grid(y, 6);
            y += 6;
        }
        if (y + 22 > 287) {
            writer.newPage();
            ++pages;
            y = header(10);
        }
        text(bold, 137.7, y + 1, 24, Qt::AlignRight, QStringLiteral("Итого: "));
        text(bold, 164.4, y + 1, 24, Qt::AlignRight, m_total);
        text(italic, 10, y + 7.1, 178.5, Qt::AlignLeft, QStringLiteral("Всего на сумму ..."));
        text(a10, 2, y + 16.5, 63, Qt::AlignLeft, QStringLiteral("Подпись_____________________________"));
        return pages;
    }

    const QString &total() const { return m_total; }

private:
    std::vector<Row> m_rows;
    QString m_total;
};

// The one PDF the print wrote into the folder, moved out of the way for the next print.
QString takePdf(const QString &folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (files.size() != 1)
        bench::die(Program, QStringLiteral("%1 PDF files written by one print").arg(files.size()));
    const QString taken = QDir(folder).filePath(QStringLiteral("taken.pdf.done"));
    QFile::remove(taken);
    QFile::rename(QDir(folder).filePath(files.first()), taken);
    return taken;
}

// The text the report printed in the summary's total.
QString printedTotal(const TfrxReport &report)
{
    const TfrxPreparedPages &pages = report.PreparedPages();
    for (const TfrxPreparedObject &object : pages.Page(pages.Count() - 1).Objects)
        if (object.Name == QLatin1String("totsuma"))
            return object.Lines.join(QLatin1Char('\n'));
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    testenv::PrepareProcess();
    TApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCommandLineParser parser;
    parser.addOptions({{"rows", "rows of the document", "N", "1000"}, {"runs", "measured rounds", "K", "11"}});
    parser.process(app);
    const int rows = std::max(1, parser.value("rows").toInt());
    const int runs = std::max(1, parser.value("runs").toInt());

    QTemporaryDir folder;
    if (!folder.isValid())
        bench::die(Program, QStringLiteral("no temporary folder"));
    qputenv("RARAZADO_REPORT_PDF", QFile::encodeName(folder.path()));
    double total = 0;
    testenv::SaleRows sale(documentRows(rows, total));
    const DirectCheck direct(sale, total);
    std::unique_ptr<TfrxReport> report = NewGoodsCheckReport();
    const QString directFile = folder.filePath(QStringLiteral("direct.pdf.done"));

    int directPages = 0;
    std::printf("goods check of %d rows\n", rows);
    bench::compare(
        "prepare and write the PDF", runs, 1.5, "QPainter", "report",
        [&] { directPages = direct.draw(directFile); },
        [&] {
            PrintGoodsCheckReport(*report, sale.source(), QStringLiteral("ИП Петров А. А."));
            takePdf(folder.path());
        });

    // Both must have made the same check: as many pages, the same total, a PDF of some substance.
    const int reportPages = report->PreparedPages().Count();
    if (reportPages != directPages)
        bench::die(Program, QStringLiteral("the report has %1 pages, the drawing %2").arg(reportPages).arg(directPages));
    if (printedTotal(*report) != direct.total())
        bench::die(Program, QStringLiteral("the report printed the total \"%1\", not \"%2\"").arg(printedTotal(*report), direct.total()));
    if (QFileInfo(folder.filePath(QStringLiteral("taken.pdf.done"))).size() < 1000 || QFileInfo(directFile).size() < 1000)
        bench::die(Program, QStringLiteral("a PDF is missing or empty"));
    if (sale.details().RecNo() != rows)
        bench::die(Program, QStringLiteral("the rows' cursor is not on the last row"));
    return 0;
}
