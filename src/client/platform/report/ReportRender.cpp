/*
 * Draws prepared pages, whose objects are placed in millimetres from the paper's top left corner,
 * onto a painter in device pixels derived from the device's logical DPI. A PageDrawer per page
 * draws each memo line by line and each line as one side of its rectangle, reusing the font it set
 * last. The printer output keeps the layout the user chose. The PDF output gives each page its own
 * paper size and orientation before that page begins.
 */
#include "ReportRender.h"

#include "platform/report/PreparedPages.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/ReportMessages.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <optional>

namespace {

constexpr double MmPerInch = 25.4;
// About 0.2646 mm. At 600 dpi (about 23.62 device px per mm), a 1-pixel frame becomes a pen about
// 6.25 device pixels wide.
constexpr double PixelMm = MmPerInch / 96; // a template pixel

// Any other value falls back to left alignment.
Qt::Alignment alignmentOf(TfrxHAlign align)
{
    switch (align) {
    case haRight: return Qt::AlignRight;
    case haCenter: return Qt::AlignHCenter;
    case haLeft: break;
    }
    return Qt::AlignLeft;
}

// The top side is also the fallback for any other value.
QLineF sideOf(const QRectF &r, TfrxFrameType side)
{
    switch (side) {
    case ftLeft: return QLineF(r.topLeft(), r.bottomLeft());
    case ftRight: return QLineF(r.topRight(), r.bottomRight());
    case ftBottom: return QLineF(r.bottomLeft(), r.bottomRight());
    case ftTop: break;
    }
    return QLineF(r.topLeft(), r.topRight());
}

// Millimetres to the device's pixels, and the font last set (setting a font costs).
class PageDrawer
{
public:
    // Scale factors in device pixels per millimetre, kept per axis because the two DPIs may
    // differ.
    explicit PageDrawer(QPainter &painter)
        : m_painter(painter), m_sx(painter.device()->logicalDpiX() / MmPerInch),
          m_sy(painter.device()->logicalDpiY() / MmPerInch)
    {
    }

    void text(const TfrxPreparedObject &object)
    {
        // A memo without lines draws nothing and leaves the font and pen as they were.
        if (object.Lines.isEmpty())
            return;
        useFont(object.Font, object.FontScale);
        const Qt::Alignment align = alignmentOf(object.HAlign) | Qt::AlignTop;
        // The box is inset on the left, top and right but not at the bottom. Lines are placed by
        // line spacing regardless of the box's height.
        QRectF box = device(object.Rect.adjusted(MemoGapXmm, MemoGapYmm, -MemoGapXmm, 0));
        // A shrunk figure stands on the line its full-size neighbours stand on.
        box.translate(0, m_baselineDrop);
        // Each line gets its own row, one line spacing (in device pixels, from the painter's font
        // metrics) below the one before.
        for (qsizetype i = 0; i < object.Lines.size(); ++i)
            m_painter.drawText(QRectF(box.left(), box.top() + double(i) * m_lineSpacing, box.width(), m_lineSpacing),
                               align, object.Lines.at(i));
    }

    void line(const TfrxPreparedObject &object)
    {
        // The width goes from template pixels to millimetres to device pixels. A square cap
        // reaches half the pen width past each end, so frame sides that meet close their corner.
        QPen pen(object.FrameColor, object.FrameWidth * PixelMm * m_sx, Qt::SolidLine, Qt::SquareCap);
        m_painter.setPen(pen);
        const QLineF side = sideOf(object.Rect, object.Side);
        // The side is still in millimetres and is scaled per axis here.
        m_painter.drawLine(QLineF(side.x1() * m_sx, side.y1() * m_sy, side.x2() * m_sx, side.y2() * m_sy));
    }

private:
    QRectF device(const QRectF &mm) const
    {
        return QRectF(mm.x() * m_sx, mm.y() * m_sy, mm.width() * m_sx, mm.height() * m_sy);
    }

    void useFont(const TfrxFont &font, double scale)
    {
        // The font is rebuilt only when it or the scale changes. The pen colour is set every time,
        // because line() changes the pen in between.
        if (!m_font || !(*m_font == font) || m_scale != scale) {
            m_font = font;
            m_scale = scale;
            m_painter.setFont(ReportFont(font, scale));
            m_lineSpacing = m_painter.fontMetrics().lineSpacing();
            // Full-size ascent minus shrunk ascent. If they are 40 and 30 device pixels, the
            // shrunk text moves down 10 so its baseline matches its neighbours'.
            m_baselineDrop = scale == 1 ? 0
                                        : QFontMetricsF(ReportFont(font), m_painter.device()).ascent()
                                              - QFontMetricsF(m_painter.font(), m_painter.device()).ascent();
        }
        m_painter.setPen(font.Color);
    }

    QPainter &m_painter;
    const double m_sx, m_sy;
    std::optional<TfrxFont> m_font;
    double m_scale = 1;
    double m_lineSpacing = 0;
    double m_baselineDrop = 0;
};

}

QPageLayout PreparedPageLayout(const TfrxPreparedPage &page)
{
    // The paper size is given in portrait measures and the orientation turns it. Margins are zero
    // because every position is measured from the paper's corner.
    return QPageLayout(QPageSize(QSizeF(page.PaperWidth, page.PaperHeight), QPageSize::Millimeter),
                       page.Orientation == poPortrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void RenderPreparedPage(QPainter &painter, const TfrxPreparedPage &page)
{
    // Save and restore keep the render hint, font and pen of this page from leaking into the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    PageDrawer drawer(painter);
    for (const TfrxPreparedObject &object : page.Objects) {
        if (object.Type == TfrxPreparedObject::Kind::Text)
            drawer.text(object);
        else
            drawer.line(object);
    }
    painter.restore();
}

namespace {

// A paper size of each page's own (the PDF) or the one the user chose (the printer).
void renderPages(QPainter &painter, QPagedPaintDevice &device, const TfrxPreparedPages &pages, bool ownLayouts)
{
    // The first page uses the layout set before painting began. Only later pages switch layouts,
    // and only for the PDF.
    for (int i = 0; i < pages.Count(); ++i) {
        if (i > 0) {
            if (ownLayouts) // before the new page, which takes it
                device.setPageLayout(PreparedPageLayout(pages.Page(i)));
            device.newPage();
        }
        RenderPreparedPage(painter, pages.Page(i));
    }
}

}

void RenderPreparedPages(QPainter &painter, QPagedPaintDevice &device, const TfrxPreparedPages &pages)
{
    renderPages(painter, device, pages, false);
}

void SavePreparedPagesToPdf(const TfrxPreparedPages &pages, const QString &fileName, const QString &title)
{
    // The first page's layout is set before begin, since the first page takes the layout in force
    // when painting starts.
    QPdfWriter writer(fileName);
    writer.setCreator(QStringLiteral("Rarazado"));
    writer.setTitle(title);
    if (pages.Count() > 0)
        writer.setPageLayout(PreparedPageLayout(pages.Page(0)));
    QPainter painter;
    // A file that cannot be opened, or a writer that fails to finish, is reported as EReportError
    // naming the file.
    if (!painter.begin(&writer))
        throw EReportError(rptmsg::CannotWrite(fileName));
    renderPages(painter, writer, pages, true);
    if (!painter.end())
        throw EReportError(rptmsg::CannotWrite(fileName));
}
