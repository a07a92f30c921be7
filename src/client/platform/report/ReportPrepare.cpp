/*
 * Turns a report template and the current rows of its data sets into prepared pages. The
 * constructor sorts the page's bands by kind and compiles each one a single time: memos become
 * segments (literals, the date, fields and sums), data-set names are resolved, memos with equal
 * fonts share one text fitter, and memos without expressions are laid out up front. run then
 * prints the titles and headers, walks each master band over its rows, and places the summaries.
 * Before each row is placed, the sums bound to that band are updated. place opens a new page with
 * its headers when a band would cross the bottom margin. Every unresolvable name or expression
 * throws while compiling, before any page has been added.
 */
#include "ReportPrepare.h"

#include "platform/TextFormat.h"
#include "platform/dataset/Field.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/ReportMessages.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <variant>

namespace {

// Adding band heights in doubles can overshoot by a rounding error. With the bottom at 287 mm, a
// band ending at 287.0000000001 still fits.
constexpr double FitTolerance = 1e-6; // mm: a band that fits exactly fits

// --- what the template's memos become for one preparation ---------------------------------------

// One piece of a memo's text: a literal, or an expression evaluated when its band is placed.
struct Segment
{
    // Literal uses text, Field uses dataSet and field, Sum uses aggregate, and Date uses none of
    // them.
    enum class Kind { Literal, Date, Field, Sum };
    Kind kind = Kind::Literal;
    QString text;                     // a literal
    TfrxDBDataset *dataSet = nullptr; // a field
    QString field;
    // This is an index and not a pointer because m_aggregates keeps growing while memos are
    // compiled, and a push_back may move its elements.
    size_t aggregate = 0;             // a sum: its place among the preparation's sums
};

struct Memo
{
    const TfrxCustomMemoView *view = nullptr;
    std::vector<Segment> segments;
    // Owned by the Preparer's m_fitters. The fitters sit behind unique_ptr, so this pointer
    // survives that vector growing.
    const ReportTextFitter *fitter = nullptr;
    // Set only when every segment is a literal. fixedScale is the font scale that goes with these
    // lines.
    std::optional<QStringList> fixedLines; // a text without expressions is laid out once
    double fixedScale = 1;
};

struct Band
{
    const TfrxBand *band = nullptr;
    // Only memos and lines are kept. Any other object in a band is not drawn.
    std::vector<std::variant<Memo, const TfrxLineView *>> pieces; // in drawing order
    // Null for every band that is not master data, and for a master without a data set. walk then
    // places nothing for it.
    TfrxDBDataset *dataSet = nullptr;                             // master data
};

// A SUM over the rows placed in one band.
struct Aggregate
{
    // walk compares this with its master's band to decide which rows count toward the sum.
    const TfrxBand *band = nullptr;
    TfrxDBDataset *dataSet = nullptr;
    QString field;
    Currency sum; // the figures of the rows, added exactly
};

// Only these types count. A numeric string or a date skips the numeric display format and goes on
// to the later branches of formatValue.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A value as a memo shows it: through a numeric display format when it has one, else as its field
// shows it, else in the user's locale.
QString formatValue(const QVariant &value, const TfrxDisplayFormat &format, const TField *field)
{
    // A null value shows as empty, even under a numeric format.
    if (IsNullValue(value))
        return QString();
    // Formatting in the C locale makes the decimal point '.', and every '.' is then replaced. If
    // Format yields 1234.50 and the separator is ',', the memo shows 1234,50.
    if (format.Kind == fkNumeric && isNumber(value))
        return Format(format.FormatStr, {value.toDouble()}, QLocale::c())
            .replace(QLatin1Char('.'), format.DecimalSeparator);
    // Without a numeric format, the field's own Text decides how a field value looks.
    if (field)
        return field->Text(value, true);
    if (value.typeId() == QMetaType::QDate)
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 (0.30000000000000004) shows as 0.3.
    if (value.typeId() == QMetaType::Double)
        return QLocale().toString(value.toDouble(), 'g', 15);
    return value.toString();
}

// <DataSet."field"> (the angle brackets may be left out): the data set's and the field's names.
bool parseFieldReference(QString reference, QString &dataSet, QString &field)
{
    // The lazy data-set part ends at the dot just before the quoted field, so the data-set name
    // may contain dots. For example, A.B."x" gives data set "A.B" and field "x". Neither name may
    // contain a quote, and the data-set name may not contain angle brackets.
    static const QRegularExpression pattern(QStringLiteral(R"re(^([^<>"]+?)\s*\.\s*"([^"]+)"$)re"));
    reference = reference.trimmed();
    // Brackets are stripped only as a pair. A lone '<' stays in the text and makes the pattern
    // fail.
    if (reference.startsWith(QLatin1Char('<')) && reference.endsWith(QLatin1Char('>')))
        reference = reference.mid(1, reference.size() - 2).trimmed();
    const QRegularExpressionMatch match = pattern.match(reference);
    if (!match.hasMatch())
        return false;
    // dataSet and field are written only on a match.
    dataSet = match.captured(1);
    field = match.captured(2);
    return true;
}

// --- the preparation ------------------------------------------------------------------------------

class Preparer
{
public:
    Preparer(const TfrxReport &report, TfrxPreparedPages &pages);
    void run();

private:
    Band compileBand(const TfrxBand &band);
    Memo compileMemo(const TfrxCustomMemoView &memo);
    std::vector<Segment> parseText(const TfrxCustomMemoView &memo);
    Segment parseExpression(const TfrxCustomMemoView &memo, const QString &expression);
    TfrxDBDataset *dataSetNamed(const QString &objectName, const QString &name) const;
    const ReportTextFitter *fitterFor(const TfrxFont &font);
    void layOut(const Memo &memo, const QString &text, bool whole, QStringList &lines, double &scale) const;

    void startPage();
    void printHeaders();
    void place(const Band &band);
    void print(const Band &band);
    void walk(const Band &master);
    // The memo's text; `figure`, when given, tells whether it shows numbers only (besides its
    // literal words): a sum or a numeric field.
    QString evaluate(const Memo &memo, bool *figure = nullptr) const;

    const TfrxReport &m_report;
    const TfrxReportPage &m_page;
    TfrxPreparedPages &m_pages;
    // Taken once, so every [DATE] in one preparation shows the same day, even if the preparation
    // runs past midnight.
    const QDate m_date = QDate::currentDate();

    // Filled while compiling, with one entry per SUM expression. Two memos with the same SUM get
    // separate entries, each summed on its own.
    std::vector<Aggregate> m_aggregates;
    // Searched linearly with whole-font equality. The unique_ptr keeps the fitter pointers stored
    // in Memos valid as entries are added.
    std::vector<std::pair<TfrxFont, std::unique_ptr<ReportTextFitter>>> m_fitters;
    // Bands are grouped by kind in template order. run prints group after group, so the template's
    // order matters only within one kind.
    std::vector<Band> m_titles, m_headers, m_masters, m_summaries;

    TfrxPreparedPage *m_current = nullptr;
    double m_y = 0;             // where the next band goes, mm from the paper's top
    // While this is false, place never breaks the page. A band taller than a whole page therefore
    // lands on the current page instead of opening pages without end.
    bool m_pageHasBody = false; // anything on the page but its header
};

// Called in the initializer list so m_page can be bound as a reference. A report without a page
// throws before anything is compiled.
const TfrxReportPage &pageOf(const TfrxReport &report)
{
    const TfrxReportPage *page = report.Page();
    if (!page)
        throw EReportError(rptmsg::NoPage());
    return *page;
}

Preparer::Preparer(const TfrxReport &report, TfrxPreparedPages &pages)
    : m_report(report), m_page(pageOf(report)), m_pages(pages)
{
    // Objects of any other kind lying directly on the page are ignored.
    for (const std::unique_ptr<TfrxComponent> &object : m_page.Objects()) {
        if (const auto *title = dynamic_cast<const TfrxReportTitle *>(object.get()))
            m_titles.push_back(compileBand(*title));
        else if (const auto *header = dynamic_cast<const TfrxPageHeader *>(object.get()))
            m_headers.push_back(compileBand(*header));
        else if (const auto *master = dynamic_cast<const TfrxMasterData *>(object.get()))
            m_masters.push_back(compileBand(*master));
        else if (const auto *summary = dynamic_cast<const TfrxReportSummary *>(object.get()))
            m_summaries.push_back(compileBand(*summary));
    }
}

Band Preparer::compileBand(const TfrxBand &band)
{
    Band compiled;
    compiled.band = &band;
    if (const auto *master = dynamic_cast<const TfrxMasterData *>(&band)) {
        // A DataSet set in code wins. The name is looked up only when that pointer is null, and an
        // unknown name throws.
        compiled.dataSet = master->DataSet;
        if (!compiled.dataSet && !master->DataSetName.isEmpty())
            compiled.dataSet = dataSetNamed(master->Name(), master->DataSetName);
    }
    for (const std::unique_ptr<TfrxComponent> &object : band.Objects()) {
        if (const auto *memo = dynamic_cast<const TfrxCustomMemoView *>(object.get()))
            compiled.pieces.emplace_back(compileMemo(*memo));
        else if (const auto *line = dynamic_cast<const TfrxLineView *>(object.get()))
            compiled.pieces.emplace_back(line);
    }
    return compiled;
}

Memo Preparer::compileMemo(const TfrxCustomMemoView &memo)
{
    Memo compiled;
    compiled.view = &memo;
    compiled.fitter = fitterFor(memo.Font);
    TfrxDBDataset *dataSet = memo.DataSet;
    if (!dataSet && !memo.DataSetName.isEmpty())
        dataSet = dataSetNamed(memo.Name(), memo.DataSetName);
    // A DataField with a resolved data set replaces the memo's text entirely. A DataField without
    // any data set falls back to parsing the text.
    if (dataSet && !memo.DataField.isEmpty()) {
        Segment field;
        field.kind = Segment::Kind::Field;
        field.dataSet = dataSet;
        field.field = memo.DataField;
        compiled.segments.push_back(field);
    } else {
        compiled.segments = parseText(memo);
    }
    // all_of is true for an empty list, so a memo with empty text also counts as fixed and is laid
    // out once.
    const bool fixed = std::all_of(compiled.segments.begin(), compiled.segments.end(),
                                   [](const Segment &s) { return s.kind == Segment::Kind::Literal; });
    if (fixed) {
        QStringList lines;
        // Literal text is never a figure, so only ShrinkToFit keeps it whole here.
        layOut(compiled, evaluate(compiled), memo.ShrinkToFit, lines, compiled.fixedScale);
        compiled.fixedLines = lines;
    }
    return compiled;
}

// The lines of a memo's text in its box: wrapped at words and cut at the box's foot, unless the text
// must stay whole (a figure, or a memo that shrinks to fit), since cut short it would state another
// amount: then it keeps its one line in a smaller font. The box stays as it is.
void Preparer::layOut(const Memo &memo, const QString &text, bool whole, QStringList &lines, double &scale) const
{
    // Fit's lines are compared with the one-line text. Any difference (wrapped, cut or altered)
    // means the text did not fit as it stands. Only a text that must stay whole then becomes one
    // trimmed line at the scale FigureScale gives for the box's width.
    const TfrxCustomMemoView &view = *memo.view;
    lines = memo.fitter->Fit(text, view.Width, view.Height);
    scale = 1;
    if (whole && lines != QStringList{text}) {
        const QString trimmed = text.trimmed();
        scale = memo.fitter->FigureScale(trimmed, view.Width);
        lines = QStringList{trimmed};
    }
}

// Literal text with expressions in brackets.
std::vector<Segment> Preparer::parseText(const TfrxCustomMemoView &memo)
{
    // An '[' with no later ']' leaves the rest as literal text, bracket included. The expression
    // runs to the first ']', so "[a[b]" yields the expression "a[b". For example, "Total: [DATE]
    // pcs" splits into "Total: ", a date segment and " pcs".
    const QString text = memo.Text();
    std::vector<Segment> segments;
    // Empty pieces, such as the text between two adjacent expressions, add no segment.
    const auto literal = [&](const QString &part) {
        if (!part.isEmpty())
            segments.push_back(Segment{Segment::Kind::Literal, part, nullptr, {}, 0});
    };
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('['), position);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            literal(text.mid(position));
            return segments;
        }
        literal(text.mid(position, open - position));
        segments.push_back(parseExpression(memo, text.mid(open + 1, close - open - 1)));
        position = close + 1;
    }
}

// Tried in this order: DATE, then SUM, then a field reference. Anything else throws, naming the
// memo and the expression.
Segment Preparer::parseExpression(const TfrxCustomMemoView &memo, const QString &expression)
{
    static const QRegularExpression date(QStringLiteral(R"(^\s*DATE\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The greedy first group runs to the last comma. In SUM(<T."a,b">,Band1), the reference is
    // <T."a,b"> and the band is Band1.
    static const QRegularExpression sum(QStringLiteral(R"(^\s*SUM\s*\((.+),\s*([A-Za-z_]\w*)\s*\)\s*$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    Segment segment;
    QString dataSet, field;
    if (date.match(expression).hasMatch()) {
        segment.kind = Segment::Kind::Date;
        return segment;
    }
    if (const QRegularExpressionMatch match = sum.match(expression); match.hasMatch()) {
        if (!parseFieldReference(match.captured(1), dataSet, field))
            throw EReportError(rptmsg::BadExpression(memo.Name(), expression));
        // The band is looked up anywhere under the page, ignoring case, and must be a band. If it
        // is not a master, walk never matches it and its sum stays zero.
        const auto *band = dynamic_cast<const TfrxBand *>(m_page.FindObject(match.captured(2)));
        if (!band)
            throw EReportError(rptmsg::UnknownBand(memo.Name(), match.captured(2)));
        m_aggregates.push_back(Aggregate{band, dataSetNamed(memo.Name(), dataSet), field, Currency()});
        segment.kind = Segment::Kind::Sum;
        segment.aggregate = m_aggregates.size() - 1;
        return segment;
    }
    if (parseFieldReference(expression, dataSet, field)) {
        segment.kind = Segment::Kind::Field;
        segment.dataSet = dataSetNamed(memo.Name(), dataSet);
        segment.field = field;
        return segment;
    }
    throw EReportError(rptmsg::BadExpression(memo.Name(), expression));
}

// Every data-set name in the template goes through this lookup. objectName only labels the error.
TfrxDBDataset *Preparer::dataSetNamed(const QString &objectName, const QString &name) const
{
    TfrxDBDataset *found = m_report.DataSets().Find(name);
    if (!found)
        throw EReportError(rptmsg::UnknownDataSet(objectName, name));
    return found;
}

const ReportTextFitter *Preparer::fitterFor(const TfrxFont &font)
{
    for (const auto &[known, fitter] : m_fitters)
        if (known == font)
            return fitter.get();
    m_fitters.emplace_back(font, std::make_unique<ReportTextFitter>(font));
    return m_fitters.back().second.get();
}

// The title is printed before the first headers, and the summaries come after every master has
// walked its rows.
void Preparer::run()
{
    startPage();
    for (const Band &title : m_titles)
        print(title);
    // With a title on the page, the first master row that overruns the bottom breaks the page.
    // Without one, the first placed band always stays on the first page.
    m_pageHasBody = !m_titles.empty();
    printHeaders();
    for (const Band &master : m_masters)
        walk(master);
    // Summaries go through place, so a summary may move to a new page with its headers. Any sums
    // they show cover all rows by now.
    for (const Band &summary : m_summaries)
        place(summary);
}

// Copies the template's paper as given (portrait measures plus orientation) and moves m_y back to
// the top margin.
void Preparer::startPage()
{
    TfrxPreparedPage page;
    page.PaperWidth = m_page.PaperWidth;
    page.PaperHeight = m_page.PaperHeight;
    page.Orientation = m_page.Orientation;
    m_current = &m_pages.AddPage(std::move(page));
    m_y = m_page.TopMargin;
    m_pageHasBody = false;
}

void Preparer::printHeaders()
{
    for (const Band &header : m_headers)
        print(header);
}

void Preparer::place(const Band &band)
{
    const double bottom = m_page.PageHeight() - m_page.BottomMargin;
    // On A4 portrait with a 10 mm bottom margin, the bottom is at 287. At m_y 280, an 8 mm band
    // ends at 288 and starts a new page, while a 7 mm band ends exactly at 287 and stays.
    if (m_pageHasBody && m_y + band.band->Height > bottom + FitTolerance) {
        startPage();
        printHeaders();
    }
    print(band);
    m_pageHasBody = true;
}

void Preparer::print(const Band &band)
{
    // Pieces are offset from the left margin and from the band's top. m_y then grows by the band's
    // Height, whatever the pieces hold.
    const double left = m_page.LeftMargin, top = m_y;
    for (const auto &piece : band.pieces) {
        TfrxPreparedObject object;
        if (const Memo *memo = std::get_if<Memo>(&piece)) {
            const TfrxCustomMemoView &view = *memo->view;
            object.Type = TfrxPreparedObject::Kind::Text;
            object.Name = view.Name();
            object.Rect = QRectF(left + view.Left, top + view.Top, view.Width, view.Height);
            if (memo->fixedLines) {
                object.Lines = *memo->fixedLines;
                object.FontScale = memo->fixedScale;
            } else {
                bool figure = false;
                // Non-fixed memos are evaluated now, so they see the current row and the sums as
                // they stand.
                const QString text = evaluate(*memo, &figure);
                layOut(*memo, text, figure || view.ShrinkToFit, object.Lines, object.FontScale);
            }
            object.Font = view.Font;
            object.HAlign = view.HAlign;
        } else {
            const TfrxLineView &line = *std::get<const TfrxLineView *>(piece);
            object.Type = TfrxPreparedObject::Kind::Line;
            object.Name = line.Name();
            object.Rect = QRectF(left + line.Left, top + line.Top, line.Width, line.Height);
            object.Side = line.Side;
            object.FrameWidth = line.FrameWidth;
            object.FrameColor = line.FrameColor;
        }
        m_current->Objects.push_back(std::move(object));
    }
    m_y += band.band->Height;
}

void Preparer::walk(const Band &master)
{
    if (!master.dataSet)
        return;
    TfrxDBDataset &rows = *master.dataSet;
    // walk moves the data set's current row, and Field segments anywhere read whatever row is
    // current when their band is printed.
    DisableControlsGuard still(rows.DataSet()); // the grids follow once, at the end
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Sums are updated before the row is placed. A SUM of this band shown in the band itself
        // is therefore a running total: for rows 5 and 7 it shows 5, then 12.
        for (Aggregate &aggregate : m_aggregates) {
            if (aggregate.band != master.band)
                continue;
            const TField *field = aggregate.dataSet->FieldByName(aggregate.field);
            const QVariant value = field->Value();
            // Empty values are skipped. Every other value adds the field's FigureAmount, a
            // Currency, so the sum adds up the amounts as the field shows them.
            if (!IsNullValue(value))
                aggregate.sum = aggregate.sum.Plus(field->FigureAmount(value));
        }
        place(master);
    }
}

// Literals count toward neither tally. A date counts as "other", a field counts as a number only
// when its type is ftInteger or ftFloat, and a sum always counts as a number. So "[<T."qty">] pcs"
// is a figure, while "[DATE] [SUM(...)]" is not.
QString Preparer::evaluate(const Memo &memo, bool *figure) const
{
    const TfrxDisplayFormat &format = memo.view->DisplayFormat;
    QString text;
    int numbers = 0, others = 0;
    for (const Segment &segment : memo.segments) {
        switch (segment.kind) {
        case Segment::Kind::Literal:
            text += segment.text;
            break;
        case Segment::Kind::Date:
            text += formatValue(m_date, format, nullptr);
            ++others;
            break;
        case Segment::Kind::Field: {
            const TField *field = segment.dataSet->FieldByName(segment.field);
            text += formatValue(field->Value(), format, field);
            ++(field->DataType() == ftInteger || field->DataType() == ftFloat ? numbers : others);
            break;
        }
        case Segment::Kind::Sum:
            // The exact Currency sum is turned into a double only for display.
            text += formatValue(m_aggregates[segment.aggregate].sum.ToDouble(), format, nullptr);
            ++numbers;
            break;
        }
    }
    if (figure)
        *figure = numbers > 0 && others == 0;
    return text;
}

}

// All compilation happens in the constructor, so a template error throws before run adds any page.
void PrepareReportPages(const TfrxReport &report, TfrxPreparedPages &pages)
{
    Preparer(report, pages).run();
}
