/*
 * Turns template JSON into a report page with its bands and objects, checking every object as it
 * goes. Node wraps one JSON object: it rejects keys outside its list when built, and its typed
 * reads throw EReportError carrying the object's path. Child nodes extend that path, so an error
 * deep in the tree names where it sits. readPage, readBand and readObject walk down the tree, and
 * the other read helpers fill fields from a node. LoadReportTemplate parses the text and builds
 * the whole page before it replaces the report's objects, so a template that fails leaves the
 * report as it was.
 */
#include "ReportTemplate.h"

#include "platform/report/Report.h"
#include "platform/report/ReportMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <initializer_list>
#include <optional>

namespace {

// Reads one JSON object of the template: every key it holds must be known, every value of its kind.
// `path` names the object in a message ("page.bands[2].objects[1]").
class Node
{
public:
    // A value that is not an object fails here, and so does any key that is not in `known`, naming
    // the path. A known key that the object lacks is fine at this point, since each read checks
    // that its own key is there.
    Node(const QJsonValue &value, QString path, std::initializer_list<const char *> known) : m_path(std::move(path))
    {
        if (!value.isObject())
            fail(rptmsg::ObjectExpected());
        m_object = value.toObject();
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (std::none_of(known.begin(), known.end(), [&](const char *k) { return it.key() == QLatin1String(k); }))
                fail(rptmsg::UnknownKey(it.key()));
    }

    const QString &path() const { return m_path; }
    // The object under `key`, which must be there.
    Node child(const char *key, std::initializer_list<const char *> known) const
    {
        // The child's path is this one with ".key" added, so a failure lower down reports the full
        // chain of keys.
        return Node(required(key), m_path + QLatin1Char('.') + QLatin1String(key), known);
    }
    // The same, when there is one.
    std::optional<Node> optionalChild(const char *key, std::initializer_list<const char *> known) const
    {
        if (!has(key))
            return std::nullopt;
        return child(key, known);
    }
    bool has(const char *key) const { return m_object.contains(QLatin1String(key)); }
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }

    QString text(const char *key) const
    {
        const QJsonValue v = required(key);
        if (!v.isString())
            fail(rptmsg::NotText(QLatin1String(key)));
        return v.toString();
    }
    // The default applies only when the key is absent. A key that is present with a value of the
    // wrong kind still fails and does not fall back.
    QString text(const char *key, const QString &otherwise) const { return has(key) ? text(key) : otherwise; }

    double number(const char *key) const
    {
        const QJsonValue v = required(key);
        if (!v.isDouble())
            fail(rptmsg::NotNumber(QLatin1String(key)));
        return v.toDouble();
    }
    double number(const char *key, double otherwise) const { return has(key) ? number(key) : otherwise; }

    QJsonArray array(const char *key) const
    {
        const QJsonValue v = required(key);
        if (!v.isArray())
            fail(rptmsg::NotList(QLatin1String(key)));
        return v.toArray();
    }

    // One of the words a key may hold, as its position in `words`.
    int choice(const char *key, std::initializer_list<const char *> words, int otherwise) const
    {
        // The word's position is returned as is, and callers cast it to an enum, so each list must
        // follow the enum's order. Matching is case-sensitive, and a word outside the list fails.
        // Example: "center" in {"left", "right", "center"} gives 2.
        if (!has(key))
            return otherwise;
        const QString word = text(key);
        int index = 0;
        for (const char *w : words) {
            if (word == QLatin1String(w))
                return index;
            ++index;
        }
        fail(rptmsg::UnknownValue(QLatin1String(key), word));
    }

    // Every read error passes through here, so each message carries the object's path through
    // rptmsg::AtPlace.
    [[noreturn]] void fail(const QString &why) const { throw EReportError(rptmsg::AtPlace(m_path, why)); }

private:
    QJsonValue required(const char *key) const
    {
        if (!has(key))
            fail(rptmsg::MissingKey(QLatin1String(key)));
        return value(key);
    }

    QString m_path;
    QJsonObject m_object;
};

// The name and all four lengths are required for every kind of object.
void readGeometry(const Node &node, TfrxView &view)
{
    view.SetName(node.text("name"));
    view.Left = node.number("left");
    view.Top = node.number("top");
    view.Width = node.number("width");
    view.Height = node.number("height");
}

TfrxFont readFont(const Node &parent)
{
    TfrxFont font;
    const std::optional<Node> given = parent.optionalChild("font", {"name", "height", "style"});
    if (!given)
        return font;
    const Node &node = *given;
    // An absent name or height keeps the value of a fresh TfrxFont. The height is rounded to whole
    // pixels, so 8.6 becomes 9.
    font.Name = node.text("name", font.Name);
    font.Height = qRound(node.number("height", font.Height));
    if (node.has("style")) {
        // Styles only switch flags on, so a repeated style does no harm. An entry that is not text
        // reads as empty text and fails as an unknown style.
        for (const QJsonValue &style : node.array("style")) {
            const QString word = style.toString();
            if (word == QLatin1String("bold"))
                font.Bold = true;
            else if (word == QLatin1String("italic"))
                font.Italic = true;
            else if (word == QLatin1String("underline"))
                font.Underline = true;
            else
                node.fail(rptmsg::UnknownStyle(style.toVariant().toString()));
        }
    }
    return font;
}

TfrxDisplayFormat readDisplayFormat(const Node &parent)
{
    TfrxDisplayFormat format;
    const std::optional<Node> given = parent.optionalChild("displayFormat", {"kind", "format", "decimalSeparator"});
    if (!given)
        return format;
    const Node &node = *given;
    // An absent kind gives 0, which is "text". An absent format leaves the format empty, and an
    // absent separator keeps the default.
    format.Kind = static_cast<TfrxFormatKind>(node.choice("kind", {"text", "numeric"}, 0));
    format.FormatStr = node.text("format", QString());
    format.DecimalSeparator = node.text("decimalSeparator", format.DecimalSeparator);
    return format;
}

std::unique_ptr<TfrxComponent> readMemo(const Node &node, bool system)
{
    // Both memo types share TfrxCustomMemoView's fields, so one reader fills either; `system` only
    // picks the type.
    std::unique_ptr<TfrxCustomMemoView> memo;
    if (system)
        memo = std::make_unique<TfrxSysMemoView>();
    else
        memo = std::make_unique<TfrxMemoView>();
    readGeometry(node, *memo);
    // Each "\n" starts a new memo line, and an absent text gives a single empty line.
    memo->Memo = node.text("text", QString()).split(QLatin1Char('\n'));
    memo->Font = readFont(node);
    memo->HAlign = static_cast<TfrxHAlign>(node.choice("halign", {"left", "right", "center"}, 0));
    memo->DisplayFormat = readDisplayFormat(node);
    memo->DataSetName = node.text("dataSet", QString());
    memo->DataField = node.text("dataField", QString());
    // Only "shrink" turns ShrinkToFit on; "wrap" and an absent key both leave it off.
    memo->ShrinkToFit = node.choice("overflow", {"wrap", "shrink"}, 0) == 1;
    return memo;
}

std::unique_ptr<TfrxComponent> readLine(const Node &node)
{
    auto line = std::make_unique<TfrxLineView>();
    readGeometry(node, *line);
    // With no side given, the line takes position 2, which is "top".
    line->Side = static_cast<TfrxFrameType>(node.choice("side", {"left", "right", "top", "bottom"}, 2));
    line->FrameWidth = node.number("frameWidth", line->FrameWidth);
    return line;
}

std::unique_ptr<TfrxComponent> readObject(const QJsonValue &value, const QString &path)
{
    // The type is read before any checking, to choose which key list applies. A value that is not
    // an object reads as empty here, falls to the memo branch, and fails there as not an object.
    if (value.toObject().value(QLatin1String("type")) == QLatin1String("Line"))
        return readLine(Node(value, path, {"type", "name", "left", "top", "width", "height", "side", "frameWidth"}));
    const Node memo(value, path, {"type", "name", "left", "top", "width", "height", "text", "font", "halign",
                                  "displayFormat", "dataSet", "dataField", "overflow"});
    // A missing type gives -1 and is reported as missing. Any word other than Memo or SysMemo
    // already fails inside choice.
    const int type = memo.choice("type", {"Memo", "SysMemo"}, -1);
    if (type < 0)
        memo.fail(rptmsg::MissingKey(QStringLiteral("type")));
    return readMemo(memo, type == 1);
}

std::unique_ptr<TfrxBand> readBand(const QJsonValue &value, const QString &path)
{
    const Node node(value, path, {"name", "type", "height", "dataSet", "objects"});
    std::unique_ptr<TfrxBand> band;
    // A missing type gives -1 and reaches the default branch; an unknown word fails inside choice.
    // Only the MasterData branch reads the dataSet.
    switch (node.choice("type", {"ReportTitle", "PageHeader", "MasterData", "ReportSummary"}, -1)) {
    case 0: band = std::make_unique<TfrxReportTitle>(); break;
    case 1: band = std::make_unique<TfrxPageHeader>(); break;
    case 2: {
        auto master = std::make_unique<TfrxMasterData>();
        master->DataSetName = node.text("dataSet", QString());
        band = std::move(master);
        break;
    }
    case 3: band = std::make_unique<TfrxReportSummary>(); break;
    default: node.fail(rptmsg::MissingKey(QStringLiteral("type")));
    }
    // This is checked after the band exists, so a dataSet on any other band type is an error
    // rather than being dropped.
    if (node.has("dataSet") && !dynamic_cast<TfrxMasterData *>(band.get()))
        node.fail(rptmsg::DataSetOnlyOnMasterData());
    band->SetName(node.text("name"));
    band->Height = node.number("height");
    // "objects" may be absent, which gives an empty band. Each object's path carries its index, so
    // the second object is ".objects[1]".
    const QJsonArray objects = node.has("objects") ? node.array("objects") : QJsonArray();
    for (qsizetype i = 0; i < objects.size(); ++i)
        band->AddObject(readObject(objects.at(i), path + QStringLiteral(".objects[%1]").arg(i)));
    return band;
}

std::unique_ptr<TfrxReportPage> readPage(const Node &node)
{
    auto page = std::make_unique<TfrxReportPage>();
    page->SetName(node.text("name"));
    // Paper, margins and bands are all required; only the orientation has a default, portrait.
    const Node paper = node.child("paper", {"width", "height", "orientation"});
    page->PaperWidth = paper.number("width");
    page->PaperHeight = paper.number("height");
    page->Orientation = static_cast<TPrinterOrientation>(paper.choice("orientation", {"portrait", "landscape"}, 0));
    const Node margins = node.child("margins", {"left", "top", "right", "bottom"});
    page->LeftMargin = margins.number("left");
    page->TopMargin = margins.number("top");
    page->RightMargin = margins.number("right");
    page->BottomMargin = margins.number("bottom");
    const QJsonArray bands = node.array("bands");
    for (qsizetype i = 0; i < bands.size(); ++i)
        page->AddObject(readBand(bands.at(i), node.path() + QStringLiteral(".bands[%1]").arg(i)));
    return page;
}

}

void LoadReportTemplate(TfrxReport &report, const QByteArray &json, const QString &source)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error reports the parser's message and its offset under the source's name.
    if (error.error != QJsonParseError::NoError)
        throw EReportError(rptmsg::CannotRead(
            source, rptmsg::JsonError(error.errorString(), error.offset)));
    std::unique_ptr<TfrxReportPage> page;
    QString name;
    // Reading errors are thrown again with the source's name added, so the message names both the
    // source and the place inside it.
    try {
        // A top-level array gives an empty object here, which then fails because it has no name.
        const Node root(document.object(), rptmsg::TemplateRoot(), {"name", "page"});
        name = root.text("name");
        page = readPage(root.child("page", {"name", "paper", "margins", "bands"}));
    } catch (const EReportError &e) {
        throw EReportError(rptmsg::CannotRead(source, e.Message()));
    }
    // This is reached only when the whole page was read, so a failed load never clears the report.
    // The old objects go and the new page takes their place.
    report.ClearObjects();
    report.SetName(name);
    report.AddObject(std::move(page));
}
