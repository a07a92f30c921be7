// The cursor and editing core of the client data set: fields and the current record, moves,
// Append/Insert/Edit/Post/Cancel/Delete, what grids read, and the notices to the controls. Opening,
// the change log, order and range, calculated and lookup fields and searching have units of their
// own (DataSet*.cpp).

#include "ClientDataSet.h"

#include "platform/dataset/DataSetInternals.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"

#include <algorithm>
#include <utility>

QStringList dsinternal::splitNames(const QString &names)
{
    QStringList list;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            list << n.trimmed();
    return list;
}

TClientDataSet::TClientDataSet(QObject *parent) : QObject(parent) {}

TClientDataSet::~TClientDataSet()
{
    // Unlinks this set from its master's detail list and clears the set pointer of each surviving
    // source, so neither side keeps a pointer to the destroyed set.
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    for (const QPointer<TDataSource> &s : std::as_const(m_sources))
        if (s)
            s->m_dataSet = nullptr;
}

QString TClientDataSet::displayName() const
{
    return Name().isEmpty() ? QStringLiteral("TClientDataSet") : Name();
}

void TClientDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(dsmsg::NotActive(displayName()));
}

void TClientDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(dsmsg::IsActive(displayName()));
}

void TClientDataSet::fire(const TDataSetNotifyEvent &event)
{
    if (event)
        event(this);
}

// Only assigns the state; the callers send StateChanged when the controls must hear of it.
void TClientDataSet::setState(TDataSetState state) { m_state = state; }

// --- fields -------------------------------------------------------------------------------------

TField *TClientDataSet::FindField(const QString &name) const
{
    // The name is trimmed and compared without regard to case; the first field in field order that
    // matches wins, and nullptr means no match.
    const QString wanted = name.trimmed();
    for (TField *f : m_fieldList)
        if (f->FieldName().compare(wanted, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TClientDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw EDatabaseError(dsmsg::FieldNotFound(displayName(), name));
}

TField *TClientDataSet::AddField(std::unique_ptr<TField> field)
{
    // Fields can be added only while the set is closed. A blank name or one already present (in
    // any case) is rejected. The set takes ownership, and m_index is the field's place in
    // m_fieldList, which the record buffer m_active is indexed by.
    CheckInactive();
    if (field->FieldName().trimmed().isEmpty())
        throw EDatabaseError(dsmsg::FieldNameMissing(displayName()));
    if (FindField(field->FieldName()))
        throw EDatabaseError(dsmsg::DuplicateField(displayName(), field->FieldName()));
    field->m_dataSet = this;
    field->m_index = FieldCount();
    m_fieldList.push_back(field.get());
    m_fields.push_back(std::move(field));
    return m_fieldList.back();
}

QVariant TClientDataSet::FieldValue(const TField *field) const
{
    // A closed set or an index beyond the buffer reads as a null QVariant instead of failing.
    if (!Active() || static_cast<size_t>(field->m_index) >= m_active.size())
        return QVariant();
    return m_active[field->m_index];
}

void TClientDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    CheckActive();
    if (field->Lookup() && m_state != dsCalcFields) {
        // A lookup field shows what its key selects, so writing it chooses the key.
        const std::vector<const TField *> keys = keyFieldList(field->KeyFields());
        // The write is passed to the key field's SetValue, and this works only with exactly one
        // key field.
        if (keys.size() != 1)
            throw EDatabaseError(dsmsg::LookupIncomplete(field->FieldName()));
        const_cast<TField *>(keys.front())->SetValue(value);
        return;
    }
    // While calculated fields are computed, only non-data fields may be written. They are stored
    // without validation, change events or notices.
    if (m_state == dsCalcFields) {
        if (field->FieldKind() == fkData)
            throw EDatabaseError(dsmsg::NotEditing(displayName()));
        m_active[field->m_index] = field->Convert(value);
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(dsmsg::NotEditing(displayName()));
    // The value is converted first. OnValidate sees it already in the buffer, and if the handler
    // throws, the old value is restored and the exception passes on, so a rejected value leaves no
    // trace.
    QVariant converted = field->Convert(value);
    if (field->OnValidate && field->FieldKind() == fkData) {
        const QVariant before = std::exchange(m_active[field->m_index], converted);
        try {
            field->OnValidate(field, converted);
        } catch (...) {
            m_active[field->m_index] = before;
            throw;
        }
    }
    m_active[field->m_index] = std::move(converted);
    // m_inNewRecord is set while startInsert fills range keys and OnNewRecord defaults. A row
    // touched only by them stays unmodified, so CheckBrowseMode cancels rather than posts it.
    if (!m_inNewRecord)
        m_modified = true;
    // Only a change to a data field recomputes the calculated fields.
    if (field->FieldKind() == fkData)
        recalc();
    if (field->OnChange)
        field->OnChange(field);
    // The details follow before the controls hear of the change.
    notifyDetails();
    notify(TDataNotice::FieldChanged, CurrentRow(), field);
    notify(TDataNotice::RowChanged, CurrentRow());
}

// --- the server side ----------------------------------------------------------------------------

void TClientDataSet::SetCommandText(const QString &sql)
{
    m_commandText = sql;
    m_params.ParseSQL(sql);
}

int TClientDataSet::Execute()
{
    // Execute, ExecuteBatch and DataRequest each need both a remote connection and a provider
    // name.
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->Execute(m_providerName, m_commandText, m_params.Values());
}

QList<qint64> TClientDataSet::ExecuteBatch(const QList<TBatchStatement> &Statements)
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->ExecuteBatch(m_providerName, Statements);
}

TBatchStatement TClientDataSet::CommandStatement(std::optional<qint64> ExpectedRows) const
{
    return {m_commandText, m_params.Values(), ExpectedRows};
}

QVariant TClientDataSet::DataRequest(const QVariant &Data)
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->DataRequest(m_providerName, Data);
}

// --- the cursor ---------------------------------------------------------------------------------

void TClientDataSet::setPosition(int position)
{
    const int n = static_cast<int>(view().size());
    // -1 means the view is empty; otherwise the position is clamped: with 3 rows, 7 becomes 2 and
    // -4 becomes 0.
    m_position = n == 0 ? -1 : std::clamp(position, 0, n - 1);
}

void TClientDataSet::fetchCurrent()
{
    // Calculated values of other rows may rest on other sets; a move is a good time to forget them.
    m_calcCache.clear();
    // The buffer starts as nulls and unmodified. Fields whose m_column is negative have no stored
    // column and stay null until computeCalc, which receives the 1-based record number.
    m_active.assign(m_fieldList.size(), QVariant());
    m_modified = false;
    if (m_position < 0)
        return;
    const quint32 row = view()[static_cast<size_t>(m_position)];
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            m_active[i] = m_store.Value(row, m_column[i]);
    computeCalc(m_active, m_position + 1);
}

template <class Move>
void TClientDataSet::scroll(Move move)
{
    CheckActive();
    // A pending edit is posted or cancelled before the move; if that throws, nothing has moved and
    // no scroll event has fired.
    CheckBrowseMode();
    fire(BeforeScroll);
    move();
    fetchCurrent();
    notifyDetails();
    notify(TDataNotice::CurrentMoved, CurrentRow());
    fire(AfterScroll);
}

void TClientDataSet::First()
{
    scroll([this] {
        setPosition(0);
        m_bof = true;
        // On an empty view, First leaves the position at -1 with both Bof and Eof set.
        m_eof = view().empty();
    });
}

void TClientDataSet::Last()
{
    scroll([this] {
        setPosition(static_cast<int>(view().size()) - 1);
        m_eof = true;
        m_bof = view().empty();
    });
}

int TClientDataSet::MoveBy(int Distance)
{
    int moved = 0;
    scroll([&] {
        const int n = static_cast<int>(view().size());
        if (n == 0) {
            m_bof = m_eof = true;
            return;
        }
        // A step further past an end that is already reached does nothing and returns 0.
        if ((Distance > 0 && m_eof) || (Distance < 0 && m_bof))
            return;
        // Example: 5 rows, position 3, MoveBy(4). The target is clamp(7, 0, 4) = 4, so moved is 1;
        // Eof becomes true because 1 < 4, and Bof becomes false because the set moved.
        const int target = std::clamp(m_position + Distance, 0, n - 1);
        moved = target - m_position;
        m_position = target;
        if (Distance > 0) {
            m_bof = m_bof && moved == 0;
            m_eof = moved < Distance;
        } else if (Distance < 0) {
            m_eof = m_eof && moved == 0;
            m_bof = moved > Distance;
        }
    });
    return moved;
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

int TClientDataSet::RecNo() const
{
    // RecNo is 1-based. While calculated fields are computed it gives the record being computed;
    // during an insert it gives -1.
    if (m_state == dsCalcFields)
        return m_calcRecNo;
    if (m_state == dsInsert)
        return -1;
    return m_position + 1;
}

void TClientDataSet::SetRecNo(int recNo) { moveTo(recNo - 1); }

void TClientDataSet::moveTo(int position)
{
    scroll([&] {
        setPosition(position);
        m_bof = m_eof = false;
    });
}

int TClientDataSet::RecordCount() const { return Active() ? static_cast<int>(view().size()) : 0; }

// --- editing ------------------------------------------------------------------------------------

void TClientDataSet::CheckBrowseMode()
{
    CheckActive();
    // Details are settled first, then the controls write their pending edits. A modified record is
    // posted and an unmodified one is cancelled, so an untouched new row disappears.
    settleDetails();
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TClientDataSet::Append() { startInsert(true); }
void TClientDataSet::Insert() { startInsert(false); }

void TClientDataSet::startInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    // Append places the new row after the last one; Insert places it at the current position, or
    // at 0 on an empty view.
    m_insertPosition = append ? static_cast<int>(view().size()) : std::max(m_position, 0);
    m_active.assign(m_fieldList.size(), QVariant());
    setState(dsInsert);
    m_bof = m_eof = false;
    m_inNewRecord = true;
    // If the range keys, recalc or OnNewRecord throw, the set returns to browse with the current
    // record read again, and the exception passes on before any notice has been sent.
    try {
        // A new detail record belongs to the master's current record.
        if (m_ranged && static_cast<qsizetype>(m_keys.size()) >= m_rangeKey.size())
            for (qsizetype k = 0; k < m_rangeKey.size(); ++k)
                m_active[static_cast<size_t>(m_keys[k].column)] =
                    m_fieldList[static_cast<size_t>(m_keys[k].column)]->Convert(m_rangeKey.at(k));
        recalc();
        fire(OnNewRecord);
    } catch (...) {
        m_inNewRecord = false;
        setState(dsBrowse);
        fetchCurrent();
        throw;
    }
    m_inNewRecord = false;
    m_modified = false;
    notifyDetails();
    // The controls see the new row as an extra visible row at m_insertPosition, matching
    // VisibleRowCount and RecordValue.
    notify(TDataNotice::RowInserted, m_insertPosition);
    notify(TDataNotice::StateChanged);
    notify(TDataNotice::CurrentMoved, m_insertPosition);
    fire(AfterInsert);
    fire(AfterScroll);
}

void TClientDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // Editing an empty set starts an insert instead.
    if (view().empty()) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    // The store row is kept rather than the view position, and Post writes back to that row.
    m_editRow = view()[static_cast<size_t>(m_position)];
    setState(dsEdit);
    m_modified = false;
    notify(TDataNotice::StateChanged);
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(dsmsg::NotEditing(displayName()));
    // The controls' pending edits go into the buffer before BeforePost, so its handlers see them.
    UpdateRecord();
    fire(BeforePost);
    const int shownBefore = CurrentRow();
    quint32 row;
    // A value of m_order.size() marks the place as unknown; the position is then found through
    // positionOf below.
    size_t placed = m_order.size(); // known place in the order, when there is no range
    if (m_state == dsInsert) {
        row = m_store.AddRow();
        writeRow(row);
        placed = placeRow(row);
        if (m_logChanges)
            logChange(TDeltaRecord::Insert, row, {});
    } else {
        row = m_editRow;
        const QVariantList old = rowValues(row);
        writeRow(row);
        // With a key order, the edited row is taken out and placed again, as its key may have
        // changed. Without keys or a range, it keeps m_position.
        if (!m_keys.empty()) {
            unplaceCurrent(row);
            placed = placeRow(row);
        } else if (!m_ranged) {
            placed = static_cast<size_t>(m_position);
        }
        if (m_logChanges)
            logChange(TDeltaRecord::Modify, row, old);
    }
    rebuildRange();
    dataChanged();
    setState(dsBrowse);
    // When positionOf finds the row outside the view (-1, e.g. outside the range), setPosition
    // falls back to the clamped old position.
    const int at = !m_ranged && placed < m_order.size() ? static_cast<int>(placed) : positionOf(row);
    setPosition(at >= 0 ? at : m_position);
    m_bof = m_eof = false;
    fetchCurrent();
    notifyDetails();
    // The same row before and after gives RowChanged; otherwise the row is removed at its old
    // place and inserted at its new one.
    notifyRowMoved(shownBefore, at);
    notify(TDataNotice::StateChanged);
    notify(TDataNotice::CurrentMoved, CurrentRow());
    fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    // Cancel does nothing outside edit and insert. For an insert, the extra visible row is
    // reported removed; for an edit, the row is reported changed after the buffer is read back
    // from the store.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforeCancel);
    const bool inserting = m_state == dsInsert;
    const int shown = CurrentRow();
    setState(dsBrowse);
    setPosition(m_position);
    fetchCurrent();
    notifyDetails();
    notifyRowMoved(shown, inserting ? -1 : shown);
    notify(TDataNotice::StateChanged);
    notify(TDataNotice::CurrentMoved, CurrentRow());
    fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    CheckActive();
    // Deleting the unposted new row only cancels it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (view().empty())
        throw EDatabaseError(dsmsg::EmptySet(displayName()));
    fire(BeforeDelete);
    fire(BeforeScroll);
    const int shown = m_position;
    const bool editing = m_state == dsEdit;
    const quint32 row = view()[static_cast<size_t>(m_position)];
    const QVariantList old = rowValues(row);
    setState(dsBrowse); // a pending edit goes with the record
    // The row is only marked dead in the store. When changes are not logged, every earlier log
    // entry for the row is dropped, so no change of it remains.
    m_store.SetAlive(row, false);
    unplaceCurrent(row);
    if (m_logChanges)
        logChange(TDeltaRecord::Delete, row, old);
    else
        std::erase_if(m_log, [row](const LogEntry &e) { return e.row == row; });
    rebuildRange();
    dataChanged();
    // The position keeps its index, so the following row becomes current; deleting the last row
    // clamps to the one before.
    setPosition(m_position);
    m_bof = m_eof = view().empty();
    fetchCurrent();
    notifyDetails();
    notifyRowMoved(shown, -1);
    if (editing)
        notify(TDataNotice::StateChanged);
    notify(TDataNotice::CurrentMoved, CurrentRow());
    fire(AfterDelete);
    fire(AfterScroll);
}

// Controls that follow the set hold no edit of a record they do not show; while they are disabled
// the set may have left the record they show, so they are not asked.
void TClientDataSet::UpdateRecord()
{
    if (m_disableCount > 0 || (m_state != dsEdit && m_state != dsInsert))
        return;
    // The sources are copied and checked through QPointer, so a source destroyed or a list changed
    // during UpdateData does not break the loop.
    const QList<QPointer<TDataSource>> sources = m_sources;
    for (const QPointer<TDataSource> &s : sources)
        if (s && s->Enabled())
            s->UpdateData();
}

void TClientDataSet::notifyRowMoved(int before, int after)
{
    if (before == after) {
        notify(TDataNotice::RowChanged, after);
        return;
    }
    notify(TDataNotice::RowRemoved, before);
    if (after >= 0)
        notify(TDataNotice::RowInserted, after);
}

// --- grid access --------------------------------------------------------------------------------

int TClientDataSet::VisibleRowCount() const
{
    return RecordCount() + (m_state == dsInsert ? 1 : 0);
}

int TClientDataSet::CurrentRow() const
{
    return m_state == dsInsert ? m_insertPosition : m_position;
}

QVariant TClientDataSet::RecordValue(int row, const TField *field) const
{
    if (!Active() || !field || field->m_dataSet != this)
        return QVariant();
    // During an insert, grid rows after the new one map one lower in the view: with the insert at
    // 2, grid row 3 reads view row 2. The row being edited reads from the buffer.
    if (m_state == dsInsert) {
        if (row == m_insertPosition)
            return m_active[static_cast<size_t>(field->m_index)];
        if (row > m_insertPosition)
            --row;
    } else if (m_state == dsEdit && row == m_position) {
        return m_active[static_cast<size_t>(field->m_index)];
    }
    if (row < 0 || row >= static_cast<int>(view().size()))
        return QVariant();
    return viewValue(row, field);
}

size_t TClientDataSet::RowMemoryBytes() const
{
    // The estimate counts the store plus the allocated capacity of the order and range index
    // vectors, at 4 bytes per entry.
    return m_store.MemoryBytes() + (m_order.capacity() + m_range.capacity()) * sizeof(quint32);
}

// --- controls -----------------------------------------------------------------------------------

void TClientDataSet::DisableControls()
{
    // Calls nest; only the outermost call records the state to compare against later.
    if (m_disableCount++ == 0)
        m_stateWhenDisabled = m_state;
}

void TClientDataSet::EnableControls()
{
    // An unmatched call is ignored. The last matching call sends StateChanged if the state moved
    // and then Reset, because the notices sent in between were dropped, not queued.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_state != m_stateWhenDisabled)
        notify(TDataNotice::StateChanged);
    notify(TDataNotice::Reset);
}

void TClientDataSet::notify(TDataNotice notice, int row, TField *field)
{
    // While the controls are disabled, notices are discarded.
    if (m_disableCount > 0)
        return;
    const QList<QPointer<TDataSource>> sources = m_sources;
    for (const QPointer<TDataSource> &s : sources)
        if (s && s->Enabled())
            s->Notify(notice, row, field);
}

void TClientDataSet::notifyReset(bool stateChanged)
{
    notifyDetails();
    if (stateChanged)
        notify(TDataNotice::StateChanged);
    notify(TDataNotice::Reset);
}

// The detail sets linked through the sources that are enabled.
QList<QPointer<TClientDataSet>> TClientDataSet::linkedDetails() const
{
    QList<QPointer<TClientDataSet>> details;
    for (const QPointer<TDataSource> &s : m_sources)
        if (s && s->Enabled())
            details += s->m_details;
    return details;
}

// Before the master posts, moves or reads its rows again, each detail posts or cancels its pending
// row while the master is still on the record that row belongs to: a row that cannot be posted
// then stops the master before anything of it changed.
void TClientDataSet::settleDetails()
{
    for (const QPointer<TClientDataSet> &d : linkedDetails())
        if (d && d->Active())
            d->CheckBrowseMode();
}

// Details follow the master whether or not its controls are disabled: they are data, not views.
// They follow it before any control hears of the change, as a control that acts on a detail (a
// new row for the document just focused) must find the detail already on the master's record.
void TClientDataSet::notifyDetails()
{
    for (const QPointer<TClientDataSet> &d : linkedDetails())
        if (d)
            d->MasterChanged();
}
