#pragma once
// A report data set: a named window of a report onto the rows of a data source. The report walks
// the rows through it and memos read fields of the current row. It does not own the source, and
// a report that outlives it forgets it (its references are guarded).

#include "platform/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class TField;

class TfrxDBDataset : public QObject
{
    Q_OBJECT
public:
    explicit TfrxDBDataset(QObject *owner = nullptr);

    // The name report expressions use: <Name."field">.
    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source) { m_dataSource = source; }

    // The cursor of that data set.
    void First();
    void Next();
    bool Eof() const;
    // The data set behind the source. Raises EReportError when there is none.
    TClientDataSet &DataSet() const;

    // A field of the current row; raises when the source, its data set or the field is missing.
    TField *FieldByName(const QString &fieldName) const;
    QVariant Value(const QString &fieldName) const;

private:
    QPointer<TDataSource> m_dataSource;
};
