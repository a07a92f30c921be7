#pragma once
// The goods check: the printed receipt of one document, its sale rows with name, quantity, price
// and row sum, the total in figures and in words, the date and the counterparty. The report comes
// from the template TvrCheck.json and is filled afresh at every print.

#include "platform/Currency.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TDataSource;
class TfrxComponent;
class TfrxDBDataset;
class TfrxReport;

// The goods-check report "frxrprtTvrCheck", loaded from its template; the main window owns it.
std::unique_ptr<TfrxReport> NewGoodsCheckReport();

// The report's object of that name anywhere in the report, the case of letters aside; nullptr when
// there is none.
TfrxComponent *FindReportObject(TfrxReport *Report, const QString &Name);
// Each named object that is a memo or a master-data band takes DataSet; any other is left alone.
void BindReportObjects(TfrxReport *Report, TfrxDBDataset *DataSet, const QStringList &Names);
// A memo or system memo of that name gets Text as its only line; any other object is left alone.
void SetMemoText(TfrxReport *Report, const QString &Name, const QString &Text);
// The sum of `onsum` over every row in whole kopecks, exact; the cursor left on the last row. A row
// without a sum (its price or quantity missing, or too large) and a total beyond what money holds
// raise ESaleSum naming them.
Currency GetOnsumTotal(TfrxDBDataset *DataSet);

// The whole print of the goods check (the handler of cmdTovrCheck calls it):
//   Report        the main window's frxrprtTvrCheck;
//   DetailsSource the data object's sale-row source, ITerminalData::GetDetailsSource(), asked anew;
//   Trader        the value of the "От кого" combo, a null QVariant when nothing is chosen.
// The rows are read through the report data set "MasterDataSet1", which lives only for this call;
// the check is shown in the modal preview (or written as PDF under RARAZADO_REPORT_PDF). Raises
// (ESaleSum for a row without a sum, before any preview) and leaves the reporting of the error to
// the caller's guard.
void PrintGoodsCheckReport(TfrxReport &Report, TDataSource *DetailsSource, const QVariant &Trader);
