// The change log of a client data set: every posted change kept until ApplyUpdates sends it to the
// provider and merges what the server took, or CancelUpdates drops it.

#include "ClientDataSet.h"

#include "platform/dataset/DataSetMessages.h"

#include <QUuid>

#include <algorithm>

QVariantList TClientDataSet::rowValues(quint32 row) const
{
    QVariantList values;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            values << m_store.Value(row, m_column[i]);
    return values;
}

void TClientDataSet::restoreRow(quint32 row, const QVariantList &values)
{
    qsizetype k = 0;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            m_store.SetValue(row, m_column[i], values.at(k++));
}

void TClientDataSet::writeRow(quint32 row)
{
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            m_store.SetValue(row, m_column[i], m_active[i]);
}

// One entry per row: later changes fold into it, so the delta says what the server must do.
void TClientDataSet::logChange(TDeltaRecord::Kind kind, quint32 row, const QVariantList &old)
{
    const auto it = std::find_if(m_log.begin(), m_log.end(), [row](const LogEntry &e) { return e.row == row; });
    if (it == m_log.end()) {
        m_log.push_back({kind, row, old});
        return;
    }
    if (kind == TDeltaRecord::Delete) {
        if (it->kind == TDeltaRecord::Insert)
            m_log.erase(it); // never reached the server
        else
            it->kind = TDeltaRecord::Delete;
    }
}

int TClientDataSet::ApplyUpdates(int MaxErrors)
{
    CheckActive();
    CheckBrowseMode();
    m_insertedKeys.clear();
    if (m_inDoubt)
        settleInDoubt();
    if (m_log.empty())
        return 0;
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    QStringList names;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            names << m_fieldList[i]->FieldName();
    InDoubtApply sending;
    sending.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sending.maxErrors = MaxErrors;
    for (const LogEntry &e : m_log) {
        TDeltaRecord d;
        d.kind = e.kind;
        const QVariantList now = rowValues(e.row);
        for (qsizetype k = 0; k < names.size(); ++k) {
            if (e.kind != TDeltaRecord::Insert)
                d.Old.insert(names[k], e.old.at(k));
            if (e.kind == TDeltaRecord::Insert
                || (e.kind == TDeltaRecord::Modify && now.at(k) != e.old.at(k)))
                d.New.insert(names[k], now.at(k));
        }
        sending.delta << d;
        sending.rows.push_back(e.row);
        sending.sent.push_back(now);
    }
    TApplyResult result;
    try {
        result = m_remote->ApplyUpdates(m_providerName, sending.delta, MaxErrors, sending.token);
    } catch (...) {
        // Whether the server kept it is not known (the answer may be what was lost).
        m_inDoubt = std::move(sending);
        throw;
    }
    // Past MaxErrors the server rolled everything back; an error count without the failed
    // records named leaves no way to tell which went through, so all stay logged as well.
    const bool rolledBack = MaxErrors >= 0 && result.ErrorCount > MaxErrors;
    const bool unknown = result.ErrorCount > 0 && result.FailedRecords.isEmpty();
    for (int i = 0; i < static_cast<int>(m_log.size()); ++i)
        if (m_log[static_cast<size_t>(i)].kind == TDeltaRecord::Insert)
            m_insertedKeys << (rolledBack || unknown || result.FailedRecords.contains(i) ? QVariant() : result.InsertedKeys.value(i));
    if (!rolledBack && !unknown) {
        std::vector<LogEntry> kept;
        bool keys = false;
        for (int i = 0; i < static_cast<int>(m_log.size()); ++i) {
            const LogEntry &e = m_log[static_cast<size_t>(i)];
            if (result.FailedRecords.contains(i))
                kept.push_back(e);
            else if (e.kind == TDeltaRecord::Insert && result.InsertedKeys.value(i).isValid() && keyField().first >= 0) {
                takeKey(e.row, result.InsertedKeys.value(i));
                keys = true;
            }
        }
        m_log = std::move(kept);
        if (keys)
            keysTaken();
    }
    return result.ErrorCount;
}

std::pair<int, int> TClientDataSet::keyField() const
{
    int stored = 0;
    for (size_t i = 0; i < m_fieldList.size(); ++i) {
        if (m_column[i] < 0)
            continue;
        if (m_fieldList[i]->InKey())
            return {static_cast<int>(i), stored};
        ++stored;
    }
    return {-1, -1};
}

QVariantList TClientDataSet::takeKey(quint32 row, const QVariant &key)
{
    const int field = keyField().first;
    m_store.SetValue(row, m_column[size_t(field)], key);
    if (m_position >= 0 && m_position < static_cast<int>(view().size()) && view()[size_t(m_position)] == row)
        m_active[size_t(field)] = m_store.Value(row, m_column[size_t(field)]);
    return rowValues(row);
}

void TClientDataSet::keysTaken()
{
    dataChanged();
    const int field = keyField().first;
    if (std::none_of(m_keys.begin(), m_keys.end(), [field](const KeyPart &k) { return k.column == field; }))
        return; // the order stays as it is
    const bool hadCurrent = m_position >= 0 && m_position < static_cast<int>(view().size());
    const quint32 current = hadCurrent ? view()[size_t(m_position)] : 0;
    sortOrder();
    rebuildRange();
    if (hadCurrent)
        setPosition(positionOf(current));
    fetchCurrent();
    notifyReset();
}

// Sends the apply in doubt again, as it was sent and under its token: the server keeps it now, or
// answers what it answered when it kept it. Each record the server holds is then taken out of the
// log, and what was done here since it went out (a value typed, the row deleted or taken back) is
// logged again as a change from the row the server holds. Throws as an apply does; the apply stays
// in doubt then.
void TClientDataSet::settleInDoubt()
{
    const InDoubtApply doubt = *m_inDoubt;
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    const TApplyResult result = m_remote->ApplyUpdates(m_providerName, doubt.delta, doubt.maxErrors, doubt.token);
    m_inDoubt.reset();
    if ((doubt.maxErrors >= 0 && result.ErrorCount > doubt.maxErrors) || (result.ErrorCount > 0 && result.FailedRecords.isEmpty()))
        return; // nothing of it was kept: the log sends it as it now stands
    const auto [keyIndex, keyColumn] = keyField();
    bool keys = false;
    for (int i = 0; i < static_cast<int>(doubt.delta.size()); ++i) {
        if (result.FailedRecords.contains(i))
            continue;
        const quint32 row = doubt.rows[size_t(i)];
        const TDeltaRecord::Kind kind = doubt.delta[i].kind;
        QVariantList held = doubt.sent[size_t(i)]; // the row as the server holds it now
        const QVariant key = result.InsertedKeys.value(i);
        if (kind == TDeltaRecord::Insert && key.isValid() && keyIndex >= 0) {
            held[keyColumn] = takeKey(row, key).at(keyColumn);
            keys = true;
        }
        const auto entry = std::find_if(m_log.begin(), m_log.end(), [row](const LogEntry &e) { return e.row == row; });
        if (entry != m_log.end())
            m_log.erase(entry);
        const bool serverHas = kind != TDeltaRecord::Delete;
        const bool shownHere = m_store.Alive(row);
        if (serverHas && shownHere && rowValues(row) != held)
            m_log.push_back({TDeltaRecord::Modify, row, held});
        else if (serverHas && !shownHere)
            m_log.push_back({TDeltaRecord::Delete, row, held});
        else if (!serverHas && shownHere)
            m_log.push_back({TDeltaRecord::Insert, row, {}});
    }
    if (keys)
        keysTaken();
}

void TClientDataSet::CancelUpdates()
{
    CheckActive();
    Cancel();
    m_inDoubt.reset(); // what the server holds of it shows with the next read
    undoLogged([](const LogEntry &) { return true; });
}

std::pair<int, qsizetype> TClientDataSet::storedPlace(const QString &FieldName) const
{
    const TField *field = FieldByName(FieldName);
    const auto at = std::find(m_fieldList.begin(), m_fieldList.end(), field) - m_fieldList.begin();
    const int column = m_column[size_t(at)];
    if (column < 0)
        throw EDatabaseError(dsmsg::FieldNotStored(displayName(), FieldName));
    // Its place among the values a log entry keeps: the stored fields before it.
    return {column, std::count_if(m_column.begin(), m_column.begin() + at, [](int c) { return c >= 0; })};
}

int TClientDataSet::CancelUpdatesOf(const QString &FieldName, const QVariant &Value)
{
    return cancelUpdates(FieldName, Value, true);
}

int TClientDataSet::CancelUpdatesTo(const QString &FieldName, const QVariant &Value)
{
    return cancelUpdates(FieldName, Value, false);
}

int TClientDataSet::cancelUpdates(const QString &FieldName, const QVariant &Value, bool asReadToo)
{
    CheckActive();
    const auto [column, kept] = storedPlace(FieldName);
    // A record being edited goes first: its own edit is taken back with the rest, another's is
    // posted (as a move would), so that the rows are all in their place.
    if ((m_state == dsEdit || m_state == dsInsert) && m_active[size_t(FieldByName(FieldName)->Index())] == Value)
        Cancel();
    CheckBrowseMode();
    return undoLogged([&, column = column, kept = kept](const LogEntry &e) {
        // A row moved from one record of the master to another belongs to both.
        return m_store.Value(e.row, column) == Value
               || (asReadToo && e.kind != TDeltaRecord::Insert && e.old.at(kept) == Value);
    });
}

QVariantList TClientDataSet::LoggedValuesOf(const QString &FieldName) const
{
    const int column = storedPlace(FieldName).first;
    QVariantList values;
    for (const LogEntry &e : m_log) {
        const QVariant value = m_store.Value(e.row, column);
        if (e.kind != TDeltaRecord::Delete && !values.contains(value))
            values << value;
    }
    return values;
}

// Takes back the logged changes that `pick` chooses, the latest first: an inserted row goes, a
// changed or deleted one comes back as it was read. The cursor stays on its row where it still is.
int TClientDataSet::undoLogged(const std::function<bool(const LogEntry &)> &pick)
{
    std::vector<LogEntry> kept;
    std::vector<LogEntry> undone;
    for (const LogEntry &e : m_log)
        (pick(e) ? undone : kept).push_back(e);
    if (undone.empty())
        return 0;
    const quint32 current = m_position >= 0 ? view()[m_position] : 0;
    const bool hadCurrent = m_position >= 0;
    for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
        switch (it->kind) {
        case TDeltaRecord::Insert: m_store.SetAlive(it->row, false); break;
        case TDeltaRecord::Modify: restoreRow(it->row, it->old); break;
        case TDeltaRecord::Delete:
            m_store.SetAlive(it->row, true);
            restoreRow(it->row, it->old);
            break;
        }
    }
    m_log = std::move(kept);
    sortOrder();
    rebuildRange();
    dataChanged();
    const int at = hadCurrent && m_store.Alive(current) ? positionOf(current) : -1;
    setPosition(at >= 0 ? at : m_position);
    fetchCurrent();
    notifyReset();
    return int(undone.size());
}
