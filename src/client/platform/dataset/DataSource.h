#pragma once
// Links a data set to the controls that show it: each control connects to the signals. A detail
// data set whose MasterSource this is follows the master's record through it as well.

#include "platform/dataset/DataSetTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TClientDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TClientDataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    TDataSetState State() const;

Q_SIGNALS:
    void DataSetChanged();          // rows changed as a whole: opened, closed, refreshed, re-sorted, posted...
    void RecordChanged(TField *field); // a field of the current record took a new value
    void DataSetScrolled();         // the cursor moved
    void StateChanged();            // browse, edit, insert, inactive

private:
    friend class TClientDataSet;
    void Emit(int notice, TField *field);

    QPointer<TClientDataSet> m_dataSet;
    bool m_enabled = true;
    QList<QPointer<TClientDataSet>> m_details;
};
