#pragma once
// Fonts of the report engine. A report font's height is in pixels at 96 dpi; it becomes a point
// size, so a text keeps its size on the screen, the printer and the PDF alike. Arial is drawn with
// Liberation Sans, which has its metrics, wherever the system lacks Arial itself.

#include "platform/report/ReportObjects.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

// `scale` below 1 shrinks the font (a figure made to fit its box).
QFont ReportFont(const TfrxFont &font, double scale = 1);

// Breaks a text into the lines that fit a memo's box (its size in millimetres, less the memo's inner
// gaps), measured at the PDF's resolution. A paragraph too wide for the box wraps at word boundaries
// (inside a word when it must); only lines that fit the height wholly are kept, and always the first.
class ReportTextFitter
{
public:
    explicit ReportTextFitter(const TfrxFont &font);

    QStringList Fit(const QString &text, double widthMm, double heightMm) const;
    // A figure is never cut: when it is wider than the box, the font scale (below 1) at which it
    // fits the box's one line; 1 when it fits as it is.
    double FigureScale(const QString &figure, double widthMm) const;

private:
    bool fits(const QString &text, double width) const;
    static double innerWidth(double widthMm);

    QFont m_font;
    QFontMetricsF m_metrics;
    mutable QHash<char16_t, qreal> m_advances; // of single characters, for a quick first estimate
};
