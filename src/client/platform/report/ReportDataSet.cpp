/*
 * Forwards the cursor and field calls to the client data set behind the source; DataSet looks that
 * up anew on each call, so a freed source or one without a data set raises EReportError.
 */
#include "ReportDataSet.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportMessages.h"

TfrxDBDataset::TfrxDBDataset(QObject *owner) : QObject(owner) {}

TClientDataSet &TfrxDBDataset::DataSet() const
{
    TClientDataSet *set = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!set)
        throw EReportError(rptmsg::NoDataSource(Name()));
    return *set;
}

void TfrxDBDataset::First() { DataSet().First(); }
void TfrxDBDataset::Next() { DataSet().Next(); }
bool TfrxDBDataset::Eof() const { return DataSet().Eof(); }

TField *TfrxDBDataset::FieldByName(const QString &fieldName) const { return DataSet().FieldByName(fieldName); }

QVariant TfrxDBDataset::Value(const QString &fieldName) const { return FieldByName(fieldName)->Value(); }
