#include "ReportFonts.h"

#include "platform/FigureFit.h"
#include "platform/report/PreparedPages.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QTextLayout>

namespace {

constexpr double MmPerInch = 25.4;
constexpr double MeasureDpi = 1200; // the resolution the PDF is written at

// fontconfig usually aliases Arial to Liberation Sans; where it does not, say so to Qt.
void substituteArial()
{
    const QString arial = QStringLiteral("Arial"), liberation = QStringLiteral("Liberation Sans");
    if (QFontInfo(QFont(arial)).family() != arial && QFontInfo(QFont(arial)).family() != liberation
        && QFontDatabase::hasFamily(liberation))
        QFont::insertSubstitution(arial, liberation);
}

// A paint device at the PDF's resolution, for measuring texts as the PDF will hold them.
const QPaintDevice *measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(MeasureDpi / MmPerInch * 1000));
        image.setDotsPerMeterY(qRound(MeasureDpi / MmPerInch * 1000));
        return image;
    }();
    return &device;
}

}

QFont ReportFont(const TfrxFont &font, double scale)
{
    static const bool substituted = (substituteArial(), true);
    Q_UNUSED(substituted);
    QFont f(font.Name);
    f.setPointSizeF(font.Height * 72.0 / 96.0 * scale);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    return f;
}

ReportTextFitter::ReportTextFitter(const TfrxFont &font)
    : m_font(ReportFont(font)), m_metrics(m_font, measureDevice())
{
}

// Shaping a text to measure it costs more than drawing it; most texts of a report are far shorter
// than their boxes, which the sum of their characters' own advances shows at once. Kerning can
// only shift that sum a little, so a text that comes near the width is measured properly.
bool ReportTextFitter::fits(const QString &text, double width) const
{
    qreal estimate = 0;
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark()) // not a character of its own
            return m_metrics.horizontalAdvance(text) <= width;
        auto it = m_advances.constFind(c.unicode());
        if (it == m_advances.cend())
            it = m_advances.insert(c.unicode(), m_metrics.horizontalAdvance(c));
        estimate += *it;
    }
    if (estimate <= width * 0.97)
        return true;
    return m_metrics.horizontalAdvance(text) <= width;
}

double ReportTextFitter::innerWidth(double widthMm)
{
    return (widthMm - 2 * MemoGapXmm) * measureDevice()->logicalDpiX() / MmPerInch;
}

QStringList ReportTextFitter::Fit(const QString &text, double widthMm, double heightMm) const
{
    const double toDots = measureDevice()->logicalDpiX() / MmPerInch;
    const double width = innerWidth(widthMm);
    const int maxLines = std::max(1, int((heightMm - MemoGapYmm) * toDots / m_metrics.lineSpacing()));
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.endsWith(QLatin1Char('\r')))
            paragraph.chop(1);
        if (lines.size() == maxLines)
            break;
        if (fits(paragraph, width)) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, m_font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            // A wrapped line ends where its words do, so right or centred alignment sees no blanks.
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            lines << part;
        }
        layout.endLayout();
    }
    return lines;
}

double ReportTextFitter::FigureScale(const QString &figure, double widthMm) const
{
    const double width = innerWidth(widthMm);
    if (width <= 0 || fits(figure, width))
        return 1;
    return FigureFont(m_font, figure, width, measureDevice()).pointSizeF() / m_font.pointSizeF();
}
