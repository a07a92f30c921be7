/*
 * Links one client data set to its observers. A TDataSource registers itself in the set's
 * m_sources and keeps the detail sets that use it as their master. When it is pointed at another
 * data set, each live detail is told through MasterChanged. Controls register writers that
 * UpdateData calls to push edits into the set. Data notices arrive through Notify and go out as Qt
 * signals.
 */
#include "DataSource.h"

#include "platform/dataset/ClientDataSet.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

// On destruction it leaves the data set's list. Each surviving detail's master link is cleared, so
// no detail keeps a pointer to this source. Destroyed details are skipped through QPointer.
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
    // The loop runs on a copy, so changes to m_details during the MasterChanged calls cannot
    // disturb it.
    const QList<QPointer<TClientDataSet>> details = m_details;
    for (const QPointer<TClientDataSet> &d : details)
        if (d)
            d->MasterChanged();
    Q_EMIT StateChanged();
    Q_EMIT DataSetChanged();
}

void TDataSource::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    // Only enabling emits signals, so observers refresh to the current state. Disabling is silent.
    if (on) {
        Q_EMIT StateChanged();
        Q_EMIT DataSetChanged();
    }
}

TDataSetState TDataSource::State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

// Each control has at most one writer: an earlier one is removed first. A null control or empty
// function only removes.
void TDataSource::SetUpdateData(QObject *control, std::function<void()> write)
{
    RemoveUpdateData(control);
    if (control && write)
        m_writers.append({control, std::move(write)});
}

void TDataSource::RemoveUpdateData(const QObject *control)
{
    // Also drops writers whose control pointer has become null, so the list does not keep entries
    // for destroyed controls.
    m_writers.removeIf([control](const auto &writer) { return !writer.first || writer.first == control; });
}

void TDataSource::UpdateData()
{
    const auto writers = m_writers; // a writer may take itself off
    // Writers whose control is gone are skipped rather than called.
    for (const auto &[control, write] : writers)
        if (control)
            write();
}

void TDataSource::Notify(TDataNotice notice, int row, TField *field)
{
    switch (notice) {
    case TDataNotice::Reset: Q_EMIT DataSetChanged(); break;
    case TDataNotice::RowChanged: Q_EMIT RowChanged(row); break;
    case TDataNotice::RowInserted: Q_EMIT RowInserted(row); break;
    case TDataNotice::RowRemoved: Q_EMIT RowRemoved(row); break;
    case TDataNotice::CurrentMoved: Q_EMIT DataSetScrolled(row); break;
    case TDataNotice::StateChanged: Q_EMIT StateChanged(); break;
    case TDataNotice::FieldChanged: Q_EMIT RecordChanged(field); break;
    }
}
