#include "GoodsCheck.h"

#include "data/Currncy.h"
#include "data/SaleSums.h"
#include "platform/TextFormat.h"
#include "platform/report/Report.h"

namespace {

const QString TemplateFile = QStringLiteral(":/rarazado/windows/TvrCheck.json");
const QString ReportDataSetName = QStringLiteral("MasterDataSet1");
const QString InWordsPrefix = QStringLiteral("Всего на сумму ");
// The report engine's own sum of the row sums; %s is the report data set's name.
const QString TotalExpression = QStringLiteral("[SUM(<%s.\"onsum\">,MasterData1)]");

}

std::unique_ptr<TfrxReport> NewGoodsCheckReport()
{
    auto report = std::make_unique<TfrxReport>();
    report->LoadFromFile(TemplateFile);
    return report;
}

TfrxComponent *FindReportObject(TfrxReport *Report, const QString &Name) { return Report->FindObject(Name); }

void BindReportObjects(TfrxReport *Report, TfrxDBDataset *DataSet, const QStringList &Names)
{
    for (const QString &Name : Names) {
        TfrxComponent *object = FindReportObject(Report, Name);
        if (auto *memo = dynamic_cast<TfrxMemoView *>(object))
            memo->DataSet = DataSet;
        else if (auto *band = dynamic_cast<TfrxMasterData *>(object))
            band->DataSet = DataSet;
    }
}

void SetMemoText(TfrxReport *Report, const QString &Name, const QString &Text)
{
    TfrxComponent *object = FindReportObject(Report, Name);
    if (dynamic_cast<TfrxMemoView *>(object) || dynamic_cast<TfrxSysMemoView *>(object)) {
        auto *memo = static_cast<TfrxCustomMemoView *>(object);
        memo->Memo.clear();
        memo->Memo << Text;
    }
}

Currency GetOnsumTotal(TfrxDBDataset *DataSet)
{
    // Each row's sum as the row prints it, added exactly: the words name the sum of the printed rows.
    Currency total;
    DataSet->First();
    for (int row = 1; !DataSet->Eof(); ++row) {
        total = AddRowSum(total, row, DataSet->Value(QStringLiteral("onsum")), DataSet->Value(QStringLiteral("price")),
                          DataSet->Value(QStringLiteral("amount")));
        DataSet->Next();
    }
    return total;
}

void PrintGoodsCheckReport(TfrxReport &Report, TDataSource *DetailsSource, const QVariant &Trader)
{
    const auto DataSet = std::make_unique<TfrxDBDataset>(); // no owner: freed on every path
    DataSet->SetName(ReportDataSetName);
    DataSet->SetDataSource(DetailsSource);
    Report.DataSets().Clear();
    Report.DataSets().Add(DataSet.get());
    BindReportObjects(&Report, DataSet.get(),
                      {QStringLiteral("MasterData1"), QStringLiteral("mark"), QStringLiteral("amount"),
                       QStringLiteral("price"), QStringLiteral("onsum")});
    SetMemoText(&Report, QStringLiteral("spdname"), IsNullValue(Trader) ? QString() : Trader.toString());
    // The report's own sum of the rows adds them as exactly, so the words and the figure agree.
    const QString Words = NewCurrncy()->SumInWords(GetOnsumTotal(DataSet.get()));
    SetMemoText(&Report, QStringLiteral("propis"), InWordsPrefix + Words);
    SetMemoText(&Report, QStringLiteral("totsuma"), Format(TotalExpression, {DataSet->Name()}));
    Report.ShowReport(true);
}
