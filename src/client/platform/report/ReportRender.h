#pragma once
// Drawing prepared pages with QPainter: one routine for the preview, the printer and PDF. The page's
// millimetres become the device's pixels through its resolution, with the paper's top left corner
// at the painter's origin (a printer must print on the full page).

#include <QPageLayout>
#include <QString>

class QPainter;
class QPagedPaintDevice;
struct TfrxPreparedPage;
class TfrxPreparedPages;

void RenderPreparedPage(QPainter &painter, const TfrxPreparedPage &page);
// The page's paper and orientation with no margins.
QPageLayout PreparedPageLayout(const TfrxPreparedPage &page);
// Every page, a new device page before each but the first.
void RenderPreparedPages(QPainter &painter, QPagedPaintDevice &device, const TfrxPreparedPages &pages);
// Writes the pages to a PDF file with its fonts embedded; raises EReportError when it cannot.
void SavePreparedPagesToPdf(const TfrxPreparedPages &pages, const QString &fileName, const QString &title);
