#pragma once
// Links a data set to the controls that show it. The set tells its data sources what changed, row
// by row where it can, so a view repaints or moves only what the change touched; rows are counted
// as the set shows them (TClientDataSet::VisibleRowCount: the rows of the range with a record being
// inserted at its place). A detail data set whose MasterSource this is follows the master's record
// through it as well, before the controls are told. A control that holds an edit of the current
// record not yet written (a grid's open cell editor) writes it when the set asks, before the set
// posts the record or leaves it, so that no move of the set drops what was typed.

#include "platform/dataset/DataSetTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// What changed in a data set, as its controls need to know it.
enum class TDataNotice {
    Reset,        // the rows were replaced as a whole: opened, closed, refreshed, re-sorted, ranged anew
    RowChanged,   // the values of one row changed
    RowInserted,  // a row appeared (appending or inserting a record, a posted record placed by the index)
    RowRemoved,   // a row went away (a deleted or cancelled record, a posted record leaving its place)
    CurrentMoved, // the cursor moved to another row
    StateChanged, // browse, edit, insert, inactive
    FieldChanged, // a field of the current record took a new value
};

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

    // How a control writes its pending edit into the current record; what it raises (a value the
    // field refuses) stops the post or the move that asked. One writer per control.
    void SetUpdateData(QObject *control, std::function<void()> write);
    void RemoveUpdateData(const QObject *control);

Q_SIGNALS:
    void DataSetChanged();             // Reset
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void DataSetScrolled(int row);     // CurrentMoved: the cursor's row, -1 for none
    void StateChanged();
    void RecordChanged(TField *field); // FieldChanged

private:
    friend class TClientDataSet;
    void Notify(TDataNotice notice, int row, TField *field);
    void UpdateData(); // every control writes its pending edit

    QPointer<TClientDataSet> m_dataSet;
    bool m_enabled = true;
    QList<QPointer<TClientDataSet>> m_details;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_writers;
};
