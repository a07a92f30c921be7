#pragma once
// The objects of a band report template. A report holds one page of bands; a band holds views
// placed in millimetres from its top left corner. Every object has a name, and FindObject looks a
// name up among all the objects below, without regard to letter case. Font heights and frame
// widths are in pixels at 96 pixels per inch, as the forms give them.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TfrxDBDataset;

class TfrxComponent
{
public:
    virtual ~TfrxComponent();
    TfrxComponent(const TfrxComponent &) = delete;
    TfrxComponent &operator=(const TfrxComponent &) = delete;

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    TfrxComponent *Parent() const { return m_parent; }

    // The objects this one holds, in the order they were added (the order they are drawn in).
    const std::vector<std::unique_ptr<TfrxComponent>> &Objects() const { return m_objects; }
    template <class T>
    T *AddObject(std::unique_ptr<T> object)
    {
        T *added = object.get();
        adopt(std::move(object));
        return added;
    }

    void ClearObjects() { m_objects.clear(); }

    // The first object of that name at any depth below this one; nullptr when there is none.
    TfrxComponent *FindObject(const QString &name) const;

protected:
    TfrxComponent() = default;

private:
    void adopt(std::unique_ptr<TfrxComponent> object);

    QString m_name;
    TfrxComponent *m_parent = nullptr;
    std::vector<std::unique_ptr<TfrxComponent>> m_objects;
};

struct TfrxFont
{
    QString Name = QStringLiteral("Arial");
    int Height = 13; // pixels at 96 dpi: Arial 10
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;

    bool operator==(const TfrxFont &) const = default;
};

enum class TfrxHAlign { haLeft, haRight, haCenter };
using enum TfrxHAlign;

enum class TfrxFormatKind { fkText, fkNumeric };
using enum TfrxFormatKind;

// How a memo shows a number: FormatStr is a Format directive ("%10.2f") and DecimalSeparator
// replaces its decimal point.
struct TfrxDisplayFormat
{
    TfrxFormatKind Kind = fkText;
    QString FormatStr;
    QString DecimalSeparator = QStringLiteral(".");
};

// A rectangle in millimetres from the top left corner of its band.
class TfrxView : public TfrxComponent
{
public:
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// A text box. Its text may hold expressions in brackets: [DATE], [<DataSet."field">] and
// [SUM(<DataSet."field">,Band)]. With DataField set it shows that field of the current row of its
// data set instead.
class TfrxCustomMemoView : public TfrxView
{
public:
    QStringList Memo; // the text, one entry per line
    TfrxFont Font;
    TfrxHAlign HAlign = haLeft;
    TfrxDisplayFormat DisplayFormat;
    QPointer<TfrxDBDataset> DataSet; // set in code; wins over DataSetName
    QString DataSetName;             // resolved among the report's data sets when it is prepared
    QString DataField;
    // A text too wide for the box stays whole on one line in a smaller font instead of wrapping
    // and being cut at the box's foot (an amount in words). Figures always do.
    bool ShrinkToFit = false;

    QString Text() const { return Memo.join(QLatin1Char('\n')); }
};

class TfrxMemoView : public TfrxCustomMemoView
{
};

// A memo for the report's system values and aggregates.
class TfrxSysMemoView : public TfrxCustomMemoView
{
};

enum class TfrxFrameType { ftLeft, ftRight, ftTop, ftBottom };
using enum TfrxFrameType;

// A line: one side of its rectangle's frame (a horizontal line has height 0 and its top side drawn).
class TfrxLineView : public TfrxView
{
public:
    TfrxFrameType Side = ftTop;
    double FrameWidth = 1; // pixels at 96 dpi
    QColor FrameColor = Qt::black;
};

// A band: a strip of the page as wide as the space between the margins, Height millimetres tall.
class TfrxBand : public TfrxComponent
{
public:
    double Height = 0;
};

// Once, at the top of the first page, above the page header.
class TfrxReportTitle : public TfrxBand
{
};

// At the top of every page.
class TfrxPageHeader : public TfrxBand
{
};

// Once per row of its data set.
class TfrxMasterData : public TfrxBand
{
public:
    QPointer<TfrxDBDataset> DataSet; // set in code; wins over DataSetName
    QString DataSetName;
};

// Once, after the last row.
class TfrxReportSummary : public TfrxBand
{
};

enum class TPrinterOrientation { poPortrait, poLandscape };
using enum TPrinterOrientation;

// The paper (its portrait width and height in millimetres, turned for landscape), the margins and
// the bands in the order the template lists them.
class TfrxReportPage : public TfrxComponent
{
public:
    double PaperWidth = 210;
    double PaperHeight = 297;
    TPrinterOrientation Orientation = poPortrait;
    double LeftMargin = 10;
    double TopMargin = 10;
    double RightMargin = 10;
    double BottomMargin = 10;

    // The paper as it lies, landscape turned.
    double PageWidth() const { return Orientation == poPortrait ? PaperWidth : PaperHeight; }
    double PageHeight() const { return Orientation == poPortrait ? PaperHeight : PaperWidth; }
};
