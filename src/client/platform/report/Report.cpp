/*
 * Looks up data sets by name and drives a report through loading, preparing and showing.
 * PrepareReport builds the new pages in a local collection and only then clears or extends the
 * kept pages, so a preparation that throws leaves them untouched. ShowReport runs PrepareReport
 * and then ShowPreparedReport, which either writes the pages to the automation folder as PDF or
 * opens the preview.
 */
#include "Report.h"

#include "platform/report/ReportMessages.h"
#include "platform/report/ReportPrepare.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"

#include <QDir>
#include <QFile>

#include <atomic>

// --- the data sets ------------------------------------------------------------------------------

int TfrxReportDataSets::Count() const
{
    // Entries whose data set was freed have gone null and are not counted, so the count can be
    // below the number of Add calls.
    int count = 0;
    for (const QPointer<TfrxDBDataset> &item : m_items)
        count += item ? 1 : 0;
    return count;
}

TfrxDBDataset *TfrxReportDataSets::Find(const QString &name) const
{
    // Goes in the order of adding, so of two sets with the same name the first added wins; freed
    // entries are skipped.
    for (const QPointer<TfrxDBDataset> &item : m_items)
        if (item && item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

// --- the report ---------------------------------------------------------------------------------

TfrxReport::TfrxReport() = default;
TfrxReport::~TfrxReport() = default;

void TfrxReport::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(rptmsg::CannotRead(fileName, file.errorString()));
    LoadReportTemplate(*this, file.readAll(), fileName);
}

TfrxReportPage *TfrxReport::Page() const
{
    // The first object that is a report page; any later page objects are never returned.
    for (const std::unique_ptr<TfrxComponent> &object : Objects())
        if (auto *page = dynamic_cast<TfrxReportPage *>(object.get()))
            return page;
    return nullptr;
}

void TfrxReport::PrepareReport(bool ClearLastReport)
{
    TfrxPreparedPages pages;
    PrepareReportPages(*this, pages);
    if (ClearLastReport)
        m_preparedPages.Clear();
    // Copies each new page after the kept ones, which are gone already when ClearLastReport is
    // set.
    for (const TfrxPreparedPage &page : pages.Pages())
        m_preparedPages.AddPage(page);
}

namespace {

// The next file of the automation folder: <folder>/<report>-<n>.pdf.
QString automationPdfName(const QString &folder, const QString &report)
{
    // One counter for every report in the process, so two reports with one name still get
    // different files: the first file ends in -1.
    static std::atomic<int> counter{0};
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(report).arg(++counter));
}

}

void TfrxReport::ShowPreparedReport()
{
    // An empty value counts as unset, and the preview is shown.
    const QString folder = qEnvironmentVariable("RARAZADO_REPORT_PDF");
    if (!folder.isEmpty())
        SaveToPdf(automationPdfName(folder, Name()));
    else
        ShowReportPreview(*this);
}

void TfrxReport::ShowReport(bool ClearLastReport)
{
    PrepareReport(ClearLastReport);
    ShowPreparedReport();
}

void TfrxReport::SaveToPdf(const QString &fileName) const
{
    SavePreparedPagesToPdf(m_preparedPages, fileName, Name());
}
