#include "DataSource.h"

#include "platform/dataset/ClientDataSet.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(this);
    for (const QPointer<TClientDataSet> &d : std::as_const(m_details))
        if (d)
            d->m_masterSource = nullptr;
}

void TDataSource::SetDataSet(TClientDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(this);
    m_dataSet = dataSet;
    if (dataSet)
        dataSet->m_sources.append(this);
    Q_EMIT StateChanged();
    Q_EMIT DataSetChanged();
    const QList<QPointer<TClientDataSet>> details = m_details;
    for (const QPointer<TClientDataSet> &d : details)
        if (d)
            d->MasterChanged();
}

void TDataSource::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (on) {
        Q_EMIT StateChanged();
        Q_EMIT DataSetChanged();
    }
}

TDataSetState TDataSource::State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

void TDataSource::Emit(int notice, TField *field)
{
    switch (notice) {
    case 0: Q_EMIT DataSetChanged(); break;
    case 1: Q_EMIT RecordChanged(field); break;
    case 2: Q_EMIT DataSetScrolled(); break;
    case 3: Q_EMIT StateChanged(); break;
    }
}
