#pragma once
// Reading PDF files back in tests with poppler-utils: the text as laid out, the words with their
// boxes, the fonts, and a picture of a page. Each tool runs at most 30 s; a failure fails the test.

#include <QList>
#include <QRectF>
#include <QString>

namespace testenv {

struct PdfFont
{
    QString name;
    bool embedded = false;
};

struct PdfWord
{
    int page = 0; // 1-based
    QString text;
    QRectF box; // points from the page's top left corner
};

// pdftotext -layout: the pages separated by form feeds.
QString PdfLayoutText(const QString &pdf);
QList<PdfWord> PdfWords(const QString &pdf);
QList<PdfFont> PdfFonts(const QString &pdf);
int PdfPageCount(const QString &pdf);
// pdftoppm: page 1 at `dpi` into `png`.
bool PdfFirstPageToPng(const QString &pdf, const QString &png, int dpi);

}
