#include "ReportDataSet.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportMessages.h"

TfrxDBDataset::TfrxDBDataset(QObject *owner) : QObject(owner) {}

TClientDataSet *TfrxDBDataset::dataSet() const
{
    TClientDataSet *set = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!set)
        throw EReportError(rptmsg::NoDataSource(Name()));
    return set;
}

void TfrxDBDataset::First() { dataSet()->First(); }
void TfrxDBDataset::Next() { dataSet()->Next(); }
bool TfrxDBDataset::Eof() const { return dataSet()->Eof(); }
void TfrxDBDataset::DisableControls() { dataSet()->DisableControls(); }
void TfrxDBDataset::EnableControls() { dataSet()->EnableControls(); }

TField *TfrxDBDataset::FieldByName(const QString &fieldName) const { return dataSet()->FieldByName(fieldName); }

QVariant TfrxDBDataset::Value(const QString &fieldName) const { return FieldByName(fieldName)->Value(); }
