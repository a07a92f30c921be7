// Opening, closing and refreshing a client data set: its fields bound to the columns of the data,
// the rows loaded by TRowLoader, and the data packet files.

#include "ClientDataSet.h"

#include "platform/dataset/DataSetInternals.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/RowLoader.h"

#include <algorithm>

namespace {

TFieldType typeOfRemote(TRemoteFieldType type)
{
    switch (type) {
    case TRemoteFieldType::Integer: return ftInteger;
    case TRemoteFieldType::Float: return ftFloat;
    case TRemoteFieldType::Boolean: return ftBoolean;
    case TRemoteFieldType::DateTime: return ftDateTime;
    case TRemoteFieldType::String: return ftString;
    }
    return ftString;
}

QList<TPacketField> columnsOf(const QList<TRemoteField> &fields)
{
    QList<TPacketField> columns;
    for (const TRemoteField &f : fields)
        columns << TPacketField{f.Name, typeOfRemote(f.Type), f.Size, f.Key};
    return columns;
}

std::unique_ptr<TField> newField(TFieldType type)
{
    switch (type) {
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftString: return std::make_unique<TStringField>();
    case ftWideString: return std::make_unique<TWideStringField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    }
    return nullptr;
}

// Whether a column of the data may fill a field: the same kind, text of either width, and a
// whole number into a float field.
bool columnFits(TFieldType field, TFieldType column)
{
    if (field == column)
        return true;
    const auto isText = [](TFieldType t) { return t == ftString || t == ftWideString; };
    return (isText(field) && isText(column)) || (field == ftFloat && column == ftInteger);
}

// The rows of a result, from where the connection holds them or from its list of rows.
struct ResultRows
{
    explicit ResultRows(const TRemoteResult &result, const QString &setName)
        : list(result.Rows, setName), reader(result.Reader ? *result.Reader : static_cast<TRowReader &>(list))
    {
    }
    TVariantRows list;
    TRowReader &reader;
};

} // namespace

TRemoteResult TClientDataSet::fetch()
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->Open(m_providerName, m_commandText, m_params.Values());
}

void TClientDataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    const TRemoteResult result = fetch();
    ResultRows rows(result, displayName());
    openWith(columnsOf(result.Fields), rows.reader);
    fire(AfterOpen);
    fire(AfterScroll);
}

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    QList<TPacketField> columns;
    for (const TField *f : m_fieldList)
        if (f->FieldKind() == fkData)
            columns << TPacketField{f->FieldName(), f->DataType(), f->Size(), f->InKey()};
    if (columns.isEmpty())
        throw EDatabaseError(dsmsg::NoFields(displayName()));
    fire(BeforeOpen);
    const QList<QVariantList> none;
    TVariantRows rows(none, displayName());
    openWith(columns, rows);
    fire(AfterOpen);
    fire(AfterScroll);
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    const TDataPacket loaded = ReadDataPacket(fileName);
    Close();
    fire(BeforeOpen);
    TVariantRows rows(loaded.Rows, displayName());
    openWith(loaded.Fields, rows);
    fire(AfterOpen);
    fire(AfterScroll);
}

void TClientDataSet::SaveToFile(const QString &fileName)
{
    CheckActive();
    CheckBrowseMode();
    WriteDataPacket(fileName, packet());
}

TDataPacket TClientDataSet::packet() const
{
    TDataPacket p;
    for (const TField *f : m_fieldList)
        if (f->FieldKind() == fkData)
            p.Fields << TPacketField{f->FieldName(), f->DataType(), f->Size(), f->InKey()};
    p.Rows.reserve(static_cast<qsizetype>(m_order.size()));
    for (quint32 row : m_order)
        p.Rows << rowValues(row);
    return p;
}

void TClientDataSet::openWith(const QList<TPacketField> &columns, TRowReader &rows)
{
    try {
        std::vector<int> columnOfField;
        bindFields(columns, columnOfField);
        // The store of the last open lends its room (see RowStore::Reset).
        m_store = loadRows(std::move(m_store), rows, static_cast<int>(columns.size()), columnOfField);
        afterOpening();
    } catch (...) {
        resetToClosed();
        throw;
    }
    notifyReset(true);
}

// Fields defined in code bind to the columns of the same name; without them the set makes one
// field per column, freed again when it closes.
void TClientDataSet::bindFields(const QList<TPacketField> &columns, std::vector<int> &columnOfField)
{
    if (m_fields.empty()) {
        for (const TPacketField &c : columns) {
            std::unique_ptr<TField> f = newField(c.Type);
            f->m_fieldName = c.Name;
            f->m_size = c.Size;
            f->m_inKey = c.Key;
            f->m_dynamic = true;
            f->m_dataSet = this;
            f->m_index = FieldCount();
            m_fieldList.push_back(f.get());
            m_fields.push_back(std::move(f));
        }
    }
    columnOfField.assign(m_fieldList.size(), -1);
    std::vector<int> storeColumn(m_fieldList.size(), -1);
    int next = 0;
    for (size_t i = 0; i < m_fieldList.size(); ++i) {
        TField *f = m_fieldList[i];
        if (f->FieldKind() != fkData)
            continue;
        const auto it = std::find_if(columns.begin(), columns.end(), [f](const TPacketField &c) {
            return c.Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (it == columns.end())
            throw EDatabaseError(dsmsg::FieldNotFound(displayName(), f->FieldName()));
        if (!columnFits(f->DataType(), it->Type))
            throw EDatabaseError(dsmsg::ColumnMismatch(displayName(), f->FieldName()));
        columnOfField[i] = static_cast<int>(it - columns.begin());
        storeColumn[i] = next++;
        if (it->Key)
            f->m_inKey = true;
    }
    m_column = std::move(storeColumn);
}

RowStore TClientDataSet::loadRows(RowStore store, TRowReader &rows, int width, const std::vector<int> &columnOfField) const
{
    std::vector<TLoadTarget> targets;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            targets.push_back({m_fieldList[i], m_column[i], columnOfField[i]});
    return TRowLoader(displayName(), std::move(targets)).Load(std::move(store), rows, width);
}

void TClientDataSet::afterOpening()
{
    m_log.clear();
    m_inDoubt.reset();
    m_state = dsBrowse;
    m_modified = false;
    applyIndex();
    buildLookupCaches();
    setPosition(0);
    m_bof = true;
    m_eof = view().empty();
    fetchCurrent();
}

void TClientDataSet::resetToClosed()
{
    m_store.Clear(); // keeps the room of its columns for the next open
    m_order.clear();
    m_range.clear();
    m_ranged = false;
    m_rangeKey.clear();
    m_log.clear();
    m_inDoubt.reset();
    m_active.clear();
    m_lookupCaches.clear();
    m_lookupKeys.clear();
    dataChanged();
    m_state = dsInactive;
    m_position = -1;
    m_bof = m_eof = true;
    m_modified = false;
    const auto dynamic = [](const std::unique_ptr<TField> &f) { return f->m_dynamic; };
    m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(), dynamic), m_fields.end());
    m_fieldList.clear();
    for (const auto &f : m_fields) {
        f->m_index = FieldCount();
        m_fieldList.push_back(f.get());
    }
    m_column.assign(m_fieldList.size(), -1);
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    resetToClosed();
    notifyReset(true);
    fire(AfterClose);
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    std::vector<TFieldType> types;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            types.push_back(m_fieldList[i]->DataType());
    m_store.Reset(types);
    m_order.clear();
    m_log.clear();
    m_inDoubt.reset();
    rebuildRange();
    dataChanged();
    setPosition(0);
    m_bof = m_eof = true;
    fetchCurrent();
    notifyReset();
}

void TClientDataSet::Refresh()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        CheckBrowseMode();
    if (!m_log.empty())
        throw EDatabaseError(dsmsg::PendingChanges(displayName()));
    // The current record is found again by its key fields, or by all its values without them.
    std::vector<int> identity;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0 && m_fieldList[i]->InKey())
            identity.push_back(static_cast<int>(i));
    if (identity.empty())
        for (size_t i = 0; i < m_fieldList.size(); ++i)
            if (m_column[i] >= 0)
                identity.push_back(static_cast<int>(i));
    QVariantList wanted;
    if (m_position >= 0)
        for (int i : identity)
            wanted << m_active[static_cast<size_t>(i)];
    const auto sameRecord = [&](const RowStore &store, quint32 row) {
        if (wanted.isEmpty())
            return false;
        for (size_t k = 0; k < identity.size(); ++k)
            if (store.CompareValue(row, m_column[identity[k]], wanted.at(k), false) != 0
                || store.IsNull(row, m_column[identity[k]]) == wanted.at(k).isValid())
                return false;
        return true;
    };

    const TRemoteResult result = fetch();
    std::vector<int> columnOfField;
    bindFields(columnsOf(result.Fields), columnOfField);
    // A fresh store: the one in use stays whole should the new rows fail to load. When nothing
    // changed the one in use stays, so the lookup caches that share it do not keep a copy alive.
    ResultRows rows(result, displayName());
    RowStore fresh = loadRows(RowStore(), rows.reader, static_cast<int>(result.Fields.size()), columnOfField);

    // Read again with the values its details are linked by, the current record is not left: the
    // details, a row being typed into one of them included, stay as they are. Else they settle
    // their rows while it is still current, as before any move.
    bool stays = false;
    for (quint32 row = 0; row < fresh.RowCount() && !stays; ++row)
        stays = fresh.Alive(row) && sameRecord(fresh, row) && linkedValuesKept(fresh, row);
    if (!stays) {
        settleDetails();
        fire(BeforeScroll);
    }

    if (!fresh.SameRows(m_store))
        m_store = std::move(fresh);
    dataChanged();
    sortOrder();
    rebuildRange();

    int found = -1;
    const std::vector<quint32> &shown = view();
    for (int p = 0; p < static_cast<int>(shown.size()) && found < 0; ++p)
        if (sameRecord(m_store, shown[p]))
            found = p;
    setPosition(found >= 0 ? found : m_position);
    m_bof = m_eof = view().empty();
    fetchCurrent();
    notifyReset();
    fire(AfterScroll);
}

// Whether a row holds the current record's values of every field a linked detail set follows.
bool TClientDataSet::linkedValuesKept(const RowStore &store, quint32 row) const
{
    for (const QPointer<TClientDataSet> &detail : linkedDetails()) {
        if (!detail)
            continue;
        for (const QString &name : dsinternal::splitNames(detail->m_masterFields)) {
            const TField *field = FindField(name);
            const int column = field ? m_column[static_cast<size_t>(field->m_index)] : -1;
            if (column < 0)
                return false;
            const QVariant &value = m_active[static_cast<size_t>(field->m_index)];
            if (store.CompareValue(row, column, value, false) != 0 || store.IsNull(row, column) == value.isValid())
                return false;
        }
    }
    return true;
}
