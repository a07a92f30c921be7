#include "ClientDataSet.h"

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

namespace {

QStringList splitNames(const QString &names)
{
    QStringList list;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            list << n.trimmed();
    return list;
}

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

// The search key of canonical values of the given fields (Null as an invalid QVariant).
SearchKey keyOf(const std::vector<const TField *> &fields, const QVariantList &values, bool caseInsensitive)
{
    SearchKey key;
    if (fields.size() == 1 && RowStore::IsNumberType(fields.front()->DataType()) && values.front().isValid()) {
        key.number = RowStore::NumberKey(values.front());
        return key;
    }
    key.text.reserve(24);
    for (const QVariant &v : values)
        RowStore::AppendKey(key.text, v, caseInsensitive);
    return key;
}

// Restores a data set's state when computing fields of another record is done or fails.
template <class Restore>
struct ScopeExit
{
    Restore restore;
    ~ScopeExit() { restore(); }
};
template <class Restore>
ScopeExit(Restore) -> ScopeExit<Restore>;

} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : QObject(parent) {}

TClientDataSet::~TClientDataSet()
{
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

void TClientDataSet::setState(TDataSetState state) { m_state = state; }

// --- fields -------------------------------------------------------------------------------------

TField *TClientDataSet::FindField(const QString &name) const
{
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

std::vector<const TField *> TClientDataSet::keyFieldList(const QString &names) const
{
    std::vector<const TField *> list;
    for (const QString &n : splitNames(names))
        list.push_back(FieldByName(n));
    if (list.empty())
        throw EDatabaseError(dsmsg::FieldNotFound(displayName(), names));
    return list;
}

QVariant TClientDataSet::FieldValue(const TField *field) const
{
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
        if (keys.size() != 1)
            throw EDatabaseError(dsmsg::LookupIncomplete(field->FieldName()));
        const_cast<TField *>(keys.front())->SetValue(value);
        return;
    }
    if (m_state == dsCalcFields) {
        if (field->FieldKind() == fkData)
            throw EDatabaseError(dsmsg::NotEditing(displayName()));
        m_active[field->m_index] = field->Convert(value);
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(dsmsg::NotEditing(displayName()));
    if (field->ReadOnly())
        throw EDatabaseError(dsmsg::ReadOnly(field->FieldName()));
    m_active[field->m_index] = field->Convert(value);
    if (!m_inNewRecord)
        m_modified = true;
    if (field->FieldKind() == fkData)
        recalc();
    if (field->OnChange)
        field->OnChange(field);
    notify(Notice::Record, field);
    notifyDetails();
}

// --- the server side ----------------------------------------------------------------------------

void TClientDataSet::SetCommandText(const QString &sql)
{
    m_commandText = sql;
    m_params.ParseSQL(sql);
}

TRemoteResult TClientDataSet::fetch()
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->Open(m_providerName, m_commandText, m_params.Values());
}

int TClientDataSet::Execute()
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->Execute(m_providerName, m_commandText, m_params.Values());
}

QVariant TClientDataSet::DataRequest(const QVariant &Data)
{
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    return m_remote->DataRequest(m_providerName, Data);
}

// --- opening ------------------------------------------------------------------------------------

void TClientDataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    const TRemoteResult result = fetch();
    openWith(columnsOf(result.Fields), result.Rows, result.Reader.get());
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
    openWith(columns, {});
    fire(AfterOpen);
    fire(AfterScroll);
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    const TDataPacket loaded = ReadDataPacket(fileName);
    Close();
    fire(BeforeOpen);
    openWith(loaded.Fields, loaded.Rows);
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

void TClientDataSet::openWith(const QList<TPacketField> &columns, const QList<QVariantList> &rows, TRowReader *reader)
{
    try {
        std::vector<int> columnOfField;
        bindFields(columns, columnOfField);
        // The store of the last open lends its room (see RowStore::Reset).
        m_store = reader ? loadRows(std::move(m_store), *reader, static_cast<int>(columns.size()), columnOfField)
                         : loadRows(std::move(m_store), rows, columnOfField);
        afterOpening();
    } catch (...) {
        resetToClosed();
        throw;
    }
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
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

std::vector<TClientDataSet::LoadTarget> TClientDataSet::loadTargets(const std::vector<int> &columnOfField,
                                                                     std::vector<TFieldType> &types) const
{
    std::vector<LoadTarget> targets;
    for (size_t i = 0; i < m_fieldList.size(); ++i) {
        if (m_column[i] < 0)
            continue;
        types.push_back(m_fieldList[i]->DataType());
        targets.push_back({m_fieldList[i], m_fieldList[i]->DataType(), m_column[i], columnOfField[i]});
    }
    return targets;
}

// The type of a value read inline: QVariant::typeId() is a call into the library, and a large open
// makes it once per cell.
inline int typeOf(const QVariant &v)
{
    return v.data_ptr().typeId();
}

// The cell of a value already of the field's type (a text put in the pool); false when it needs the
// field's conversion.
Q_ALWAYS_INLINE bool TClientDataSet::plainCell(RowStore &store, const LoadTarget &t, const QVariant &v, quint64 &cell)
{
    const int typeId = typeOf(v);
    const void *p = v.constData();
    switch (t.type) {
    case ftInteger:
        if (typeId == QMetaType::Int) {
            cell = RowStore::IntegerCell(*static_cast<const int *>(p));
            return true;
        }
        // The connection reads every integer as 64 bits; one that fits needs no conversion.
        if (typeId == QMetaType::LongLong) {
            const qint64 x = *static_cast<const qint64 *>(p);
            if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) {
                cell = RowStore::IntegerCell(x);
                return true;
            }
        }
        return false;
    case ftFloat:
        if (typeId == QMetaType::Double) {
            cell = RowStore::FloatCell(*static_cast<const double *>(p));
            return true;
        }
        return false;
    case ftBoolean:
        if (typeId == QMetaType::Bool) {
            cell = *static_cast<const bool *>(p) ? 1 : 0;
            return true;
        }
        return false;
    case ftString: case ftWideString:
        if (typeId == QMetaType::QString) {
            cell = store.AppendText(t.column, *static_cast<const QString *>(p));
            return true;
        }
        return false;
    case ftDateTime:
        // A local wall-clock time is stored as it stands.
        if (typeId == QMetaType::QDateTime && static_cast<const QDateTime *>(p)->timeSpec() == Qt::LocalTime
            && static_cast<const QDateTime *>(p)->isValid()) {
            cell = static_cast<quint64>(RowStore::DateTimeStamp(*static_cast<const QDateTime *>(p)));
            return true;
        }
        return false;
    }
    return false;
}

bool TClientDataSet::pushPlain(RowStore &store, const LoadTarget &t, const QVariant &v)
{
    quint64 cell = 0;
    if (!plainCell(store, t, v, cell))
        return false;
    store.PushCell(t.column, cell);
    return true;
}

QVariant TClientDataSet::converted(const LoadTarget &t, const QVariant &v) const
{
    try {
        return t.field->Convert(v);
    } catch (const Exception &e) {
        throw EDatabaseError(dsmsg::BadColumnValue(displayName(), t.field->FieldName(), e.Message()));
    }
}

void TClientDataSet::pushConverted(RowStore &store, const LoadTarget &t, const QVariant &v) const
{
    store.PushValue(t.column, converted(t, v));
}

void TClientDataSet::setConverted(RowStore &store, const LoadTarget &t, quint32 row, const QVariant &v) const
{
    store.SetValue(row, t.column, converted(t, v));
}

// Fills the rows; values already of the field's type go in as they are, the
// others through the field's conversion, whose failure names the set and the field.
RowStore TClientDataSet::loadRows(RowStore store, const QList<QVariantList> &rows,
                                  const std::vector<int> &columnOfField) const
{
    std::vector<TFieldType> types;
    const std::vector<LoadTarget> targets = loadTargets(columnOfField, types);
    std::vector<size_t> textChars;
    qsizetype width = 0;
    for (const LoadTarget &t : targets) {
        width = std::max<qsizetype>(width, t.source + 1);
        // Room for the texts, judged from the first rows; the pool grows if that was short.
        size_t chars = 0;
        const qsizetype sample = std::min<qsizetype>(rows.size(), 64);
        if (t.type == ftString || t.type == ftWideString) {
            for (qsizetype r = 0; r < sample; ++r)
                if (t.source < rows.at(r).size() && rows.at(r).at(t.source).typeId() == QMetaType::QString)
                    chars += static_cast<size_t>(static_cast<const QString *>(rows.at(r).at(t.source).constData())->size());
            chars = sample > 0 ? chars * static_cast<size_t>(rows.size()) / static_cast<size_t>(sample) * 5 / 4 : 0;
        }
        textChars.push_back(chars);
    }
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (rows.at(r).size() < width)
            throw EDatabaseError(dsmsg::MissingValues(displayName(), r));
    store.Reset(types);
    store.Reserve(static_cast<size_t>(rows.size()), textChars);
    store.GrowRows(static_cast<size_t>(rows.size()));
    struct Slot
    {
        LoadTarget target;
        quint64 *cells;
        quint8 *nulls;
    };
    std::vector<Slot> outputs;
    for (const LoadTarget &t : targets)
        outputs.push_back({t, store.Cells(t.column), store.Nulls(t.column)});
    // Row by row, so each row's values are read from memory once, into cells written in place.
    // Every row is a block of its own: the blocks of rows ahead are asked for before they are
    // needed, so the reads overlap instead of stalling one row at a time.
    constexpr qsizetype Ahead = 8;
    const qsizetype rowBytes = width * qsizetype(sizeof(QVariant));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r + Ahead < rows.size()) {
            const char *ahead = reinterpret_cast<const char *>(rows.at(r + Ahead).constData());
            for (qsizetype b = 0; b < rowBytes; b += 64)
                __builtin_prefetch(ahead + b);
        }
        const QVariant *values = rows.at(r).constData();
        for (const Slot &slot : outputs) {
            const QVariant &v = values[slot.target.source];
            quint64 cell = 0;
            const bool null = typeOf(v) == QMetaType::UnknownType;
            const bool plain = null || plainCell(store, slot.target, v, cell);
            slot.cells[r] = cell;
            slot.nulls[r] = null ? 1 : 0;
            if (!plain)
                setConverted(store, slot.target, static_cast<quint32>(r), v);
        }
    }
    store.EndRows(static_cast<quint32>(rows.size()));
    store.TrimTexts();
    return store;
}

// The same from a reader of `width` values a row: plain values go in without a variant.
RowStore TClientDataSet::loadRows(RowStore store, TRowReader &reader, int width,
                                  const std::vector<int> &columnOfField) const
{
    std::vector<TFieldType> types;
    const std::vector<LoadTarget> targets = loadTargets(columnOfField, types);
    store.Reset(types);
    const qsizetype rowCount = reader.RowCount();
    store.Reserve(static_cast<size_t>(rowCount));
    std::vector<TRowReader::Value> cells(static_cast<size_t>(width));
    for (qsizetype r = 0; r < rowCount; ++r) {
        reader.BeginRow(width);
        for (TRowReader::Value &cell : cells)
            reader.Next(cell);
        for (const LoadTarget &t : targets) {
            const TRowReader::Value &v = cells[static_cast<size_t>(t.source)];
            switch (v.kind) {
            case TRowReader::Null:
                store.PushNull(t.column);
                continue;
            case TRowReader::Integer:
                if (t.type == ftInteger && v.integer >= std::numeric_limits<int>::min()
                    && v.integer <= std::numeric_limits<int>::max()) {
                    store.PushInteger(t.column, v.integer);
                    continue;
                }
                pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Float:
                if (t.type == ftFloat)
                    store.PushFloat(t.column, v.real);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Boolean:
                if (t.type == ftBoolean)
                    store.PushBoolean(t.column, v.boolean);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Text:
                if (t.type == ftString || t.type == ftWideString)
                    store.PushUtf8(t.column, v.utf8, v.length);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Other:
                if (v.other.typeId() == QMetaType::UnknownType)
                    store.PushNull(t.column);
                else if (!pushPlain(store, t, v.other))
                    pushConverted(store, t, v.other);
                continue;
            }
        }
    }
    store.EndRows(static_cast<quint32>(rowCount));
    store.TrimTexts();
    return store;
}

void TClientDataSet::afterOpening()
{
    m_log.clear();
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
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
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
    rebuildRange();
    dataChanged();
    setPosition(0);
    m_bof = m_eof = true;
    fetchCurrent();
    notify(Notice::DataSet);
    notifyDetails();
}

// --- change log ---------------------------------------------------------------------------------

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
    if (m_log.empty())
        return 0;
    if (!m_remote || m_providerName.isEmpty())
        throw EDatabaseError(dsmsg::NoProvider(displayName()));
    QStringList names;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_column[i] >= 0)
            names << m_fieldList[i]->FieldName();
    QList<TDeltaRecord> delta;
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
        delta << d;
    }
    const TApplyResult result = m_remote->ApplyUpdates(m_providerName, delta, MaxErrors);
    // Past MaxErrors the server rolled everything back; an error count without the failed
    // records named leaves no way to tell which went through, so all stay logged as well.
    const bool rolledBack = MaxErrors >= 0 && result.ErrorCount > MaxErrors;
    const bool unknown = result.ErrorCount > 0 && result.FailedRecords.isEmpty();
    if (!rolledBack && !unknown) {
        std::vector<LogEntry> kept;
        for (int i = 0; i < static_cast<int>(m_log.size()); ++i)
            if (result.FailedRecords.contains(i))
                kept.push_back(m_log[static_cast<size_t>(i)]);
        m_log = std::move(kept);
    }
    return result.ErrorCount;
}

void TClientDataSet::CancelUpdates()
{
    CheckActive();
    Cancel();
    if (m_log.empty())
        return;
    const quint32 current = m_position >= 0 ? view()[m_position] : 0;
    const bool hadCurrent = m_position >= 0;
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        switch (it->kind) {
        case TDeltaRecord::Insert: m_store.SetAlive(it->row, false); break;
        case TDeltaRecord::Modify: restoreRow(it->row, it->old); break;
        case TDeltaRecord::Delete:
            m_store.SetAlive(it->row, true);
            restoreRow(it->row, it->old);
            break;
        }
    }
    m_log.clear();
    sortOrder();
    rebuildRange();
    dataChanged();
    const int at = hadCurrent && m_store.Alive(current) ? positionOf(current) : -1;
    setPosition(at >= 0 ? at : m_position);
    fetchCurrent();
    notify(Notice::DataSet);
    notifyDetails();
}

void TClientDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    if (!m_log.empty())
        throw EDatabaseError(dsmsg::PendingChanges(displayName()));
    fire(BeforeScroll);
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

    const TRemoteResult result = fetch();
    std::vector<int> columnOfField;
    bindFields(columnsOf(result.Fields), columnOfField);
    // A fresh store: the one in use stays whole should the new rows fail to load.
    m_store = result.Reader ? loadRows(RowStore(), *result.Reader, static_cast<int>(result.Fields.size()), columnOfField)
                            : loadRows(RowStore(), result.Rows, columnOfField);
    dataChanged();
    sortOrder();
    rebuildRange();

    int found = -1;
    const std::vector<quint32> &rows = view();
    for (int p = 0; p < static_cast<int>(rows.size()) && found < 0 && !wanted.isEmpty(); ++p) {
        bool same = true;
        for (size_t k = 0; k < identity.size() && same; ++k)
            same = m_store.CompareValue(rows[p], m_column[identity[k]], wanted.at(k), false) == 0
                   && m_store.IsNull(rows[p], m_column[identity[k]]) == !wanted.at(k).isValid();
        if (same)
            found = p;
    }
    setPosition(found >= 0 ? found : m_position);
    m_bof = m_eof = view().empty();
    fetchCurrent();
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterScroll);
}

// --- order and range ----------------------------------------------------------------------------

std::vector<TClientDataSet::KeyPart> TClientDataSet::resolveKeys(const QString &fields, bool caseInsensitive) const
{
    std::vector<KeyPart> keys;
    for (const QString &name : splitNames(fields)) {
        const TField *f = FieldByName(name);
        if (f->FieldKind() != fkData)
            throw EDatabaseError(dsmsg::NotIndexable(displayName(), name));
        keys.push_back({f->m_index, caseInsensitive});
    }
    return keys;
}

void TClientDataSet::applyIndex()
{
    std::vector<KeyPart> keys;
    if (!m_indexName.isEmpty()) {
        const auto it = std::find_if(m_indexDefs.begin(), m_indexDefs.end(), [this](const IndexDef &d) {
            return d.name.compare(m_indexName, Qt::CaseInsensitive) == 0;
        });
        if (it == m_indexDefs.end())
            throw EDatabaseError(dsmsg::IndexNotFound(displayName(), m_indexName));
        keys = resolveKeys(it->fields, it->options & ixCaseInsensitive);
    } else {
        keys = resolveKeys(m_indexFieldNames, false);
    }
    m_keys = std::move(keys);
    sortOrder();
    rebuildRange();
    dataChanged();
}

bool TClientDataSet::rowLess(quint32 a, quint32 b) const
{
    for (const KeyPart &k : m_keys) {
        const int c = m_store.Compare(a, b, m_column[k.column], k.caseInsensitive);
        if (c != 0)
            return c < 0;
    }
    return a < b;
}

void TClientDataSet::sortOrder()
{
    m_order.clear();
    m_order.reserve(m_store.RowCount());
    for (quint32 r = 0; r < m_store.RowCount(); ++r)
        if (m_store.Alive(r))
            m_order.push_back(r);
    if (!m_keys.empty())
        std::sort(m_order.begin(), m_order.end(), [this](quint32 a, quint32 b) { return rowLess(a, b); });
}

// Puts a posted row where the index wants it; without an index, where it was inserted. Returns
// its place in the order of all rows.
size_t TClientDataSet::placeRow(quint32 row)
{
    auto at = m_order.end();
    if (!m_keys.empty()) {
        at = std::upper_bound(m_order.begin(), m_order.end(), row,
                              [this](quint32 a, quint32 b) { return rowLess(a, b); });
    } else if (!m_ranged) {
        at = m_order.begin() + std::min<size_t>(static_cast<size_t>(m_insertPosition), m_order.size());
    } else {
        const std::vector<quint32> &v = m_range;
        if (m_insertPosition < static_cast<int>(v.size()))
            at = std::find(m_order.begin(), m_order.end(), v[static_cast<size_t>(m_insertPosition)]);
        else if (!v.empty())
            at = std::find(m_order.begin(), m_order.end(), v.back()) + 1;
    }
    return static_cast<size_t>(m_order.insert(at, row) - m_order.begin());
}

// Takes the current row out of the order; without a range its place is the cursor's.
void TClientDataSet::unplaceCurrent(quint32 row)
{
    if (!m_ranged && m_position >= 0 && m_order[static_cast<size_t>(m_position)] == row)
        m_order.erase(m_order.begin() + m_position);
    else
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
}

int TClientDataSet::positionOf(quint32 row) const
{
    const std::vector<quint32> &v = view();
    const auto it = std::find(v.begin(), v.end(), row);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

QVariantList TClientDataSet::masterKey() const
{
    const QStringList names = splitNames(m_masterFields);
    TClientDataSet *master = m_masterSource ? m_masterSource->DataSet() : nullptr;
    QVariantList key;
    for (const QString &name : names)
        key << (master && master->Active() && master->m_state != dsInactive ? master->FieldByName(name)->Value()
                                                                             : QVariant());
    return key;
}

// The detail shows the rows whose leading index fields (or, without an index, the fields named
// like the master's) equal the master's values; Null matches nothing.
void TClientDataSet::rebuildRange()
{
    m_range.clear();
    m_ranged = m_masterSource && !splitNames(m_masterFields).isEmpty() && Active();
    if (!m_ranged)
        return;
    m_rangeKey = masterKey();
    const qsizetype n = m_rangeKey.size();
    std::vector<KeyPart> link;
    if (static_cast<qsizetype>(m_keys.size()) >= n)
        link.assign(m_keys.begin(), m_keys.begin() + n);
    else
        link = resolveKeys(m_masterFields, false);
    QVariantList values;
    for (qsizetype k = 0; k < n; ++k) {
        if (!m_rangeKey.at(k).isValid())
            return;
        try {
            values << m_fieldList[static_cast<size_t>(link[k].column)]->Convert(m_rangeKey.at(k));
        } catch (const Exception &) {
            return; // a master value this field cannot hold matches no row
        }
    }
    const auto compare = [&](quint32 row) {
        for (qsizetype k = 0; k < n; ++k)
            if (const int c = m_store.CompareValue(row, m_column[link[k].column], values.at(k), link[k].caseInsensitive))
                return c;
        return 0;
    };
    const bool prefix = static_cast<qsizetype>(m_keys.size()) >= n;
    if (prefix) {
        const auto lo = std::partition_point(m_order.begin(), m_order.end(), [&](quint32 r) { return compare(r) < 0; });
        const auto hi = std::partition_point(lo, m_order.end(), [&](quint32 r) { return compare(r) == 0; });
        m_range.assign(lo, hi);
    } else {
        for (quint32 r : m_order)
            if (compare(r) == 0)
                m_range.push_back(r);
    }
}

void TClientDataSet::MasterChanged()
{
    if (!Active())
        return;
    const QVariantList key = masterKey();
    if (m_ranged && key == m_rangeKey)
        return;
    CheckBrowseMode();
    fire(BeforeScroll);
    rebuildRange();
    dataChanged();
    setPosition(0);
    m_bof = true;
    m_eof = view().empty();
    fetchCurrent();
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterScroll);
}

void TClientDataSet::SetMasterSource(TDataSource *source)
{
    if (source && source->DataSet() == this)
        throw EDatabaseError(dsmsg::CircularLink(displayName()));
    if (m_masterSource == source)
        return;
    if (Active())
        CheckBrowseMode();
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    m_masterSource = source;
    if (source)
        source->m_details.append(this);
    m_ranged = false;
    MasterChanged();
}

void TClientDataSet::SetMasterFields(const QString &names)
{
    if (Active())
        CheckBrowseMode();
    m_masterFields = names;
    m_ranged = false;
    MasterChanged();
}

void TClientDataSet::dataChanged()
{
    m_locateMaps.clear();
    m_lookupTables.clear();
    m_calcCache.clear();
}

// --- indexes ------------------------------------------------------------------------------------

void TClientDataSet::SetIndexFieldNames(const QString &names) { changeIndex(names, QString()); }

void TClientDataSet::SetIndexName(const QString &name) { changeIndex(QString(), name); }

// Re-sorts at once when open; a bad index leaves the previous one in force.
void TClientDataSet::changeIndex(const QString &fieldNames, const QString &indexName)
{
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = fieldNames;
    m_indexName = indexName;
    if (!Active())
        return;
    CheckBrowseMode();
    const quint32 current = m_position >= 0 ? view()[static_cast<size_t>(m_position)] : 0;
    const bool hadCurrent = m_position >= 0;
    try {
        applyIndex();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        throw;
    }
    setPosition(hadCurrent ? positionOf(current) : 0);
    fetchCurrent();
    notify(Notice::DataSet);
}

void TClientDataSet::AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options)
{
    if (Active())
        resolveKeys(Fields, false); // raises for a missing field
    else
        for (const QString &n : splitNames(Fields))
            if (!FindField(n) && !m_fieldList.empty())
                throw EDatabaseError(dsmsg::FieldNotFound(displayName(), n));
    if (splitNames(Fields).isEmpty())
        throw EDatabaseError(dsmsg::FieldNotFound(displayName(), Fields));
    m_indexDefs.removeIf([&](const IndexDef &d) { return d.name.compare(Name, Qt::CaseInsensitive) == 0; });
    m_indexDefs.append({Name, Fields, Options});
}

bool TClientDataSet::FindKey(const QVariantList &KeyValues)
{
    CheckActive();
    CheckBrowseMode();
    if (m_keys.empty())
        throw EDatabaseError(dsmsg::NoIndex(displayName()));
    const qsizetype n = std::min<qsizetype>(KeyValues.size(), static_cast<qsizetype>(m_keys.size()));
    QVariantList values;
    for (qsizetype k = 0; k < n; ++k) {
        const TField *f = m_fieldList[static_cast<size_t>(m_keys[k].column)];
        values << (f->DataType() == ftString || f->DataType() == ftWideString
                       ? (IsNullValue(KeyValues.at(k)) ? QVariant() : QVariant(KeyValues.at(k).toString()))
                       : f->Convert(KeyValues.at(k)));
    }
    const auto compare = [&](quint32 row) {
        for (qsizetype k = 0; k < n; ++k)
            if (const int c = m_store.CompareValue(row, m_column[m_keys[k].column], values.at(k), m_keys[k].caseInsensitive))
                return c;
        return 0;
    };
    const std::vector<quint32> &v = view();
    const auto it = std::partition_point(v.begin(), v.end(), [&](quint32 r) { return compare(r) < 0; });
    if (it == v.end() || compare(*it) != 0)
        return false;
    const int position = static_cast<int>(it - v.begin());
    scroll([&] {
        setPosition(position);
        m_bof = m_eof = false;
    });
    return true;
}

// --- the current record -------------------------------------------------------------------------

void TClientDataSet::setPosition(int position)
{
    const int n = static_cast<int>(view().size());
    m_position = n == 0 ? -1 : std::clamp(position, 0, n - 1);
}

void TClientDataSet::fetchCurrent()
{
    // Calculated values of other rows may rest on other sets; a move is a good time to forget them.
    m_calcCache.clear();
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

void TClientDataSet::recalc() { computeCalc(m_active, RecNo()); }

// Lookup fields first, then OnCalcFields with the buffer standing for the current record.
void TClientDataSet::computeCalc(std::vector<QVariant> &buffer, int recNo) const
{
    bool any = false;
    for (const TField *f : m_fieldList) {
        if (f->Lookup())
            buffer[static_cast<size_t>(f->m_index)] = lookupValue(f, buffer);
        else if (f->Calculated())
            buffer[static_cast<size_t>(f->m_index)] = QVariant();
        any = any || f->FieldKind() != fkData;
    }
    if (!any || !OnCalcFields)
        return;
    auto *self = const_cast<TClientDataSet *>(this);
    const TDataSetState state = m_state;
    const int savedRecNo = m_calcRecNo;
    std::swap(self->m_active, buffer);
    self->m_state = dsCalcFields;
    self->m_calcRecNo = recNo;
    ScopeExit restore{[&] {
        std::swap(self->m_active, buffer);
        self->m_state = state;
        self->m_calcRecNo = savedRecNo;
    }};
    OnCalcFields(self);
}

QVariant TClientDataSet::lookupValue(const TField *field, const std::vector<QVariant> &buffer) const
{
    const auto known = m_lookupKeys.constFind(field);
    const std::vector<const TField *> keys = known != m_lookupKeys.constEnd() ? *known : keyFieldList(field->KeyFields());
    QVariantList values;
    for (const TField *k : keys) {
        const QVariant &v = buffer[static_cast<size_t>(k->m_index)];
        if (!v.isValid())
            return QVariant();
        values << v;
    }
    if (field->LookupCache()) {
        const auto table = m_lookupCaches.constFind(field);
        return table == m_lookupCaches.constEnd() ? QVariant() : table->value(keyOf(keys, values, false));
    }
    TClientDataSet *source = field->LookupDataSet();
    if (!source || !source->Active())
        return QVariant();
    return source->Lookup(field->LookupKeyFields(), values.size() == 1 ? values.front() : QVariant(values),
                          field->LookupResultField());
}

// Lookup caches read the lookup set once, when this set opens; refreshes leave them alone.
void TClientDataSet::buildLookupCaches()
{
    m_lookupCaches.clear();
    m_lookupKeys.clear();
    for (const TField *f : m_fieldList) {
        if (!f->Lookup())
            continue;
        TClientDataSet *source = f->LookupDataSet();
        if (!source || splitNames(f->KeyFields()).isEmpty() || splitNames(f->LookupKeyFields()).isEmpty()
            || f->LookupResultField().isEmpty())
            throw EDatabaseError(dsmsg::LookupIncomplete(f->FieldName()));
        m_lookupKeys.insert(f, keyFieldList(f->KeyFields()));
        if (!f->LookupCache() || !source->Active())
            continue;
        m_lookupCaches.insert(f, source->lookupTable(f->LookupKeyFields(), f->LookupResultField()));
    }
}

TClientDataSet::LookupTable TClientDataSet::lookupTable(const QString &keyFields, const QString &resultField) const
{
    const std::vector<const TField *> keys = keyFieldList(keyFields);
    const TField *result = FieldByName(resultField);
    QString tableKey = QString::number(result->m_index);
    for (const TField *k : keys)
        tableKey += QLatin1Char(';') + QString::number(k->m_index);
    auto known = m_lookupTables.constFind(tableKey);
    if (known != m_lookupTables.constEnd())
        return *known; // shared, not copied: the holder keeps it when these rows change
    LookupTable table;
    const int n = static_cast<int>(view().size());
    table.reserve(n);
    for (int p = n - 1; p >= 0; --p) // the first row of a key wins
        table.insert(rowKey(p, keys, false), viewValue(p, result));
    m_lookupTables.insert(tableKey, table);
    return table;
}

template <class Move>
void TClientDataSet::scroll(Move move)
{
    CheckActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    move();
    fetchCurrent();
    notify(Notice::Scroll);
    notifyDetails();
    fire(AfterScroll);
}

void TClientDataSet::First()
{
    scroll([this] {
        setPosition(0);
        m_bof = true;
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
        if ((Distance > 0 && m_eof) || (Distance < 0 && m_bof))
            return;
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
    if (m_state == dsCalcFields)
        return m_calcRecNo;
    if (m_state == dsInsert)
        return -1;
    return m_position + 1;
}

void TClientDataSet::SetRecNo(int recNo)
{
    scroll([&] {
        setPosition(recNo - 1);
        m_bof = m_eof = false;
    });
}

int TClientDataSet::RecordCount() const { return Active() ? static_cast<int>(view().size()) : 0; }

// --- editing ------------------------------------------------------------------------------------

void TClientDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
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
    m_insertPosition = append ? static_cast<int>(view().size()) : std::max(m_position, 0);
    m_active.assign(m_fieldList.size(), QVariant());
    setState(dsInsert);
    m_bof = m_eof = false;
    m_inNewRecord = true;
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
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterInsert);
    fire(AfterScroll);
}

void TClientDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (view().empty()) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    m_editRow = view()[static_cast<size_t>(m_position)];
    setState(dsEdit);
    m_modified = false;
    notify(Notice::State);
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(dsmsg::NotEditing(displayName()));
    fire(BeforePost);
    for (const TField *f : m_fieldList)
        if (f->Required() && f->FieldKind() == fkData && !m_active[static_cast<size_t>(f->m_index)].isValid())
            throw EDatabaseError(dsmsg::Required(f->FieldName()));
    quint32 row;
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
    const int at = !m_ranged && placed < m_order.size() ? static_cast<int>(placed) : positionOf(row);
    setPosition(at >= 0 ? at : m_position);
    m_bof = m_eof = false;
    fetchCurrent();
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforeCancel);
    setState(dsBrowse);
    setPosition(m_position);
    fetchCurrent();
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (view().empty())
        throw EDatabaseError(dsmsg::EmptySet(displayName()));
    fire(BeforeDelete);
    fire(BeforeScroll);
    const quint32 row = view()[static_cast<size_t>(m_position)];
    const QVariantList old = rowValues(row);
    setState(dsBrowse); // a pending edit goes with the record
    m_store.SetAlive(row, false);
    unplaceCurrent(row);
    if (m_logChanges)
        logChange(TDeltaRecord::Delete, row, old);
    else
        std::erase_if(m_log, [row](const LogEntry &e) { return e.row == row; });
    rebuildRange();
    dataChanged();
    setPosition(m_position);
    m_bof = m_eof = view().empty();
    fetchCurrent();
    notify(Notice::State);
    notify(Notice::DataSet);
    notifyDetails();
    fire(AfterDelete);
    fire(AfterScroll);
}

// --- searching ----------------------------------------------------------------------------------

SearchKey TClientDataSet::rowKey(int position, const std::vector<const TField *> &fields, bool caseInsensitive) const
{
    const quint32 row = view()[static_cast<size_t>(position)];
    const int single = fields.size() == 1 ? m_column[static_cast<size_t>(fields.front()->m_index)] : -1;
    if (single >= 0 && RowStore::IsNumberType(fields.front()->DataType()) && !m_store.IsNull(row, single))
        return SearchKey{m_store.NumberKey(row, single), QString()};
    if (single < 0 && fields.size() == 1)
        return keyOf(fields, {viewValue(position, fields.front())}, caseInsensitive);
    SearchKey key;
    key.text.reserve(24);
    for (const TField *f : fields) {
        if (m_column[static_cast<size_t>(f->m_index)] >= 0)
            m_store.AppendKey(key.text, row, m_column[static_cast<size_t>(f->m_index)], caseInsensitive);
        else
            RowStore::AppendKey(key.text, viewValue(position, f), caseInsensitive);
    }
    return key;
}

QVariant TClientDataSet::viewValue(int position, const TField *field) const
{
    const quint32 row = view()[static_cast<size_t>(position)];
    const int column = m_column[static_cast<size_t>(field->m_index)];
    if (column >= 0)
        return m_store.Value(row, column);
    auto it = m_calcCache.find(row);
    if (it == m_calcCache.end()) {
        std::vector<QVariant> buffer(m_fieldList.size());
        for (size_t i = 0; i < m_fieldList.size(); ++i)
            if (m_column[i] >= 0)
                buffer[i] = m_store.Value(row, m_column[i]);
        computeCalc(buffer, position + 1);
        it = m_calcCache.insert(row, std::move(buffer));
    }
    return it->at(static_cast<size_t>(field->m_index));
}

// Finds the first row of the range with the given values through a hash map of the range,
// built at the first search and kept until the rows or the range change.
int TClientDataSet::locateRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const
{
    const std::vector<const TField *> fields = keyFieldList(keyFields);
    const bool listed = keyValues.typeId() == QMetaType::QVariantList;
    const QVariantList values = fields.size() == 1 && !(listed && keyValues.toList().size() == 1)
                                    ? QVariantList{keyValues}
                                    : keyValues.toList();
    if (values.size() != static_cast<qsizetype>(fields.size()))
        throw EDatabaseError(dsmsg::KeyCountMismatch(displayName(), keyFields));
    const bool caseInsensitive = options & loCaseInsensitive;
    QVariantList canonical;
    QString searchFields = caseInsensitive ? QStringLiteral("i") : QStringLiteral("s");
    for (size_t i = 0; i < fields.size(); ++i) {
        const TField *f = fields[i];
        const QVariant &v = values.at(static_cast<qsizetype>(i));
        const bool text = f->DataType() == ftString || f->DataType() == ftWideString;
        canonical << (IsNullValue(v) ? QVariant() : (text ? QVariant(v.toString()) : f->Convert(v)));
        searchFields += QLatin1Char(';') + QString::number(f->m_index);
    }
    const SearchKey key = keyOf(fields, canonical, caseInsensitive);
    const int n = static_cast<int>(view().size());
    if (n == 0)
        return -1;
    QHash<SearchKey, int> &map = m_locateMaps[searchFields];
    if (map.isEmpty()) {
        map.reserve(n);
        for (int p = n - 1; p >= 0; --p)
            map.insert(rowKey(p, fields, caseInsensitive), p);
    }
    return map.value(key, -1);
}

bool TClientDataSet::Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options)
{
    CheckActive();
    CheckBrowseMode();
    const int position = locateRow(KeyFields, KeyValues, Options);
    if (position < 0)
        return false;
    scroll([&] {
        setPosition(position);
        m_bof = m_eof = false;
    });
    return true;
}

QVariant TClientDataSet::Lookup(const QString &KeyFields, const QVariant &KeyValues, const QString &ResultFields,
                                TLocateOptions Options)
{
    CheckActive();
    const int position = locateRow(KeyFields, KeyValues, Options);
    const QStringList names = splitNames(ResultFields);
    QVariantList results;
    for (const QString &name : names) {
        const TField *f = FieldByName(name);
        results << (position < 0 ? QVariant() : viewValue(position, f));
    }
    if (position < 0)
        return QVariant();
    return results.size() == 1 ? results.front() : QVariant(results);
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
    return m_store.MemoryBytes() + (m_order.capacity() + m_range.capacity()) * sizeof(quint32);
}

// --- controls -----------------------------------------------------------------------------------

void TClientDataSet::DisableControls()
{
    if (m_disableCount++ == 0)
        m_stateWhenDisabled = m_state;
}

void TClientDataSet::EnableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_state != m_stateWhenDisabled)
        notify(Notice::State);
    notify(Notice::DataSet);
}

void TClientDataSet::notify(Notice notice, TField *field)
{
    if (m_disableCount > 0)
        return;
    const QList<QPointer<TDataSource>> sources = m_sources;
    for (const QPointer<TDataSource> &s : sources)
        if (s && s->Enabled())
            s->Emit(static_cast<int>(notice), field);
}

// Details follow the master whether or not its controls are disabled: they are data, not views.
void TClientDataSet::notifyDetails()
{
    const QList<QPointer<TDataSource>> sources = m_sources;
    for (const QPointer<TDataSource> &s : sources) {
        if (!s || !s->Enabled())
            continue;
        const QList<QPointer<TClientDataSet>> details = s->m_details;
        for (const QPointer<TClientDataSet> &d : details)
            if (d)
                d->MasterChanged();
    }
}
