#pragma once
// A band report: a template (one page of bands and objects, loaded from a JSON resource), the data
// sets its expressions name, and the pages it last prepared. ShowReport prepares the pages and
// shows them in the print preview, from which they are printed or saved as PDF.
//
// For scripts and tests, RARAZADO_REPORT_PDF=DIR writes every report that would be shown into
// DIR/<report name>-<n>.pdf instead (n counts up from 1 in each process) and shows no dialog.

#include "platform/report/PreparedPages.h"
#include "platform/report/ReportDataSet.h"
#include "platform/report/ReportObjects.h"

#include <QList>
#include <QPointer>

// The data sets a report knows by name. The list does not own them; one that is freed drops out.
class TfrxReportDataSets
{
public:
    void Clear() { m_items.clear(); }
    void Add(TfrxDBDataset *dataSet) { m_items.append(dataSet); }
    int Count() const;
    // By name, without regard to case; nullptr when there is none.
    TfrxDBDataset *Find(const QString &name) const;

private:
    QList<QPointer<TfrxDBDataset>> m_items;
};

class TfrxReport : public TfrxComponent
{
public:
    TfrxReport();
    ~TfrxReport() override;

    // Replaces the template with the one in the file (a Qt resource path works too); raises
    // EReportError when it cannot be read, leaving the report as it was.
    void LoadFromFile(const QString &fileName);
    // The report page; nullptr before a template is loaded.
    TfrxReportPage *Page() const;

    TfrxReportDataSets &DataSets() { return m_dataSets; }
    const TfrxReportDataSets &DataSets() const { return m_dataSets; }
    const TfrxPreparedPages &PreparedPages() const { return m_preparedPages; }

    // Lays the report out: its pages follow those kept from before unless ClearLastReport. On a
    // failure the pages prepared before stay as they were.
    void PrepareReport(bool ClearLastReport = true);
    // The prepared pages in the modal preview (or written as PDF, see above).
    void ShowPreparedReport();
    void ShowReport(bool ClearLastReport = true);
    // Writes the prepared pages to a PDF file; raises EReportError when it cannot.
    void SaveToPdf(const QString &fileName) const;

private:
    TfrxReportDataSets m_dataSets;
    TfrxPreparedPages m_preparedPages;
};
