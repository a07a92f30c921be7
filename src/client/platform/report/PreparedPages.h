#pragma once
// A prepared report: pages of positioned texts and lines, in millimetres from the paper's top left
// corner, with every expression evaluated and every text broken into the lines that fit its box.
// Nothing here refers back to the template or the data, so the pages outlive both.

#include "platform/report/ReportObjects.h"

#include <QRectF>
#include <QStringList>

#include <vector>

struct TfrxPreparedObject
{
    enum class Kind { Text, Line };

    Kind Type = Kind::Text;
    QString Name; // the template object it comes from
    QRectF Rect;  // its box on the page, mm

    // texts
    QStringList Lines;
    TfrxFont Font;
    double FontScale = 1; // below 1: a figure's font, shrunk so that the figure fits its box
    TfrxHAlign HAlign = haLeft;

    // lines: one side of Rect
    TfrxFrameType Side = ftTop;
    double FrameWidth = 1; // pixels at 96 dpi
    QColor FrameColor = Qt::black;
};

struct TfrxPreparedPage
{
    double PaperWidth = 210; // portrait, mm
    double PaperHeight = 297;
    TPrinterOrientation Orientation = poPortrait;
    std::vector<TfrxPreparedObject> Objects; // in drawing order

    double PageWidth() const { return Orientation == poPortrait ? PaperWidth : PaperHeight; }
    double PageHeight() const { return Orientation == poPortrait ? PaperHeight : PaperWidth; }
};

class TfrxPreparedPages
{
public:
    int Count() const { return static_cast<int>(m_pages.size()); }
    const TfrxPreparedPage &Page(int index) const { return m_pages.at(static_cast<size_t>(index)); }
    const std::vector<TfrxPreparedPage> &Pages() const { return m_pages; }
    void Clear() { m_pages.clear(); }
    TfrxPreparedPage &AddPage(TfrxPreparedPage page)
    {
        m_pages.push_back(std::move(page));
        return m_pages.back();
    }

private:
    std::vector<TfrxPreparedPage> m_pages;
};

// The inner space between a memo's box and its text, as the report engine has always kept it.
inline constexpr double MemoGapXmm = 2 * 25.4 / 96;
inline constexpr double MemoGapYmm = 1 * 25.4 / 96;
