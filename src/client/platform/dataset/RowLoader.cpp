#include "RowLoader.h"

#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/ClientDataSet.h"

#include <limits>

namespace {

// The type of a value read inline: QVariant::typeId() is a call into the library, and a large
// load makes it once per cell.
inline int typeOf(const QVariant &v) { return v.data_ptr().typeId(); }

bool isText(TFieldType type) { return type == ftString || type == ftWideString; }

} // namespace

TRowLoader::TRowLoader(QString setName, std::vector<TLoadTarget> targets)
    : m_setName(std::move(setName)), m_targets(std::move(targets))
{
}

void TRowLoader::setConverted(RowStore &store, quint32 row, const TLoadTarget &target, const QVariant &value) const
{
    QVariant canonical;
    try {
        canonical = target.field->Convert(value);
    } catch (const Exception &e) {
        throw EDatabaseError(dsmsg::BadColumnValue(m_setName, target.field->FieldName(), e.Message()));
    }
    store.SetValue(row, target.column, canonical);
}

namespace {

// Where one field's values go: its target and the cells and null flags of its column.
struct Slot
{
    TLoadTarget target;
    TFieldType type;
    quint64 *cells;
    quint8 *nulls;
};

// The cell of a value of the field's own type; false when it needs the field's conversion.
Q_ALWAYS_INLINE bool plainCell(RowStore &store, const Slot &slot, const TRowReader::Value &v, quint64 &cell)
{
    switch (v.kind) {
    case TRowReader::Integer:
        if (slot.type == ftInteger && v.integer >= std::numeric_limits<int>::min()
            && v.integer <= std::numeric_limits<int>::max()) {
            cell = RowStore::IntegerCell(v.integer);
            return true;
        }
        if (slot.type == ftFloat) {
            cell = RowStore::FloatCell(static_cast<double>(v.integer));
            return true;
        }
        return false;
    case TRowReader::Float:
        cell = RowStore::FloatCell(v.real);
        return slot.type == ftFloat;
    case TRowReader::Boolean:
        cell = v.boolean ? 1 : 0;
        return slot.type == ftBoolean;
    case TRowReader::Text:
        if (!isText(slot.type))
            return false;
        cell = store.AppendUtf8(slot.target.column, v.utf8, v.length);
        return true;
    case TRowReader::Chars:
        if (!isText(slot.type))
            return false;
        cell = store.AppendChars(slot.target.column, v.chars, v.length);
        return true;
    case TRowReader::Other: {
        // A local wall-clock time is stored as it stands.
        const QVariant &other = v.OtherValue();
        if (slot.type != ftDateTime || typeOf(other) != QMetaType::QDateTime)
            return false;
        const auto *dateTime = static_cast<const QDateTime *>(other.constData());
        if (dateTime->timeSpec() != Qt::LocalTime || !dateTime->isValid())
            return false;
        cell = RowStore::DateTimeCell(*dateTime);
        return true;
    }
    case TRowReader::Null:
        break;
    }
    return false;
}

} // namespace

TVariantRows::TVariantRows(const QList<QVariantList> &rows, QString setName)
    : m_rows(rows), m_setName(std::move(setName))
{
}

void TVariantRows::ReadRow(int width, Value *values)
{
    const QVariantList &row = m_rows.at(++m_row);
    if (row.size() < width)
        throw EDatabaseError(dsmsg::MissingValues(m_setName, m_row));
    // Each row is a block of its own: the blocks of rows ahead are asked for before they are needed,
    // so the reads overlap instead of stalling one row at a time.
    constexpr qsizetype Ahead = 8;
    if (m_row + Ahead < m_rows.size()) {
        const char *ahead = reinterpret_cast<const char *>(m_rows.at(m_row + Ahead).constData());
        for (qsizetype b = 0; b < width * qsizetype(sizeof(QVariant)); b += 64)
            __builtin_prefetch(ahead + b);
    }
    const QVariant *next = row.constData();
    for (int c = 0; c < width; ++c) {
        const QVariant &v = next[c];
        Value &value = values[c];
        const void *p = v.constData();
        switch (typeOf(v)) {
        case QMetaType::UnknownType:
            value.kind = Null;
            break;
        case QMetaType::Int:
            value.kind = Integer;
            value.integer = *static_cast<const int *>(p);
            break;
        case QMetaType::LongLong:
            value.kind = Integer;
            value.integer = *static_cast<const qint64 *>(p);
            break;
        case QMetaType::Double:
            value.kind = Float;
            value.real = *static_cast<const double *>(p);
            break;
        case QMetaType::Bool:
            value.kind = Boolean;
            value.boolean = *static_cast<const bool *>(p);
            break;
        case QMetaType::QString:
            value.kind = Chars;
            value.chars = static_cast<const QString *>(p)->constData();
            value.length = static_cast<const QString *>(p)->size();
            break;
        default:
            value.kind = Other;
            value.otherRef = &v;
            break;
        }
    }
}

qsizetype TVariantRows::NextPart()
{
    if (m_given)
        return 0;
    m_given = true;
    return m_rows.size();
}

RowStore TRowLoader::Load(RowStore store, TRowReader &reader, int width) const
{
    std::vector<TFieldType> types;
    for (const TLoadTarget &t : m_targets)
        types.push_back(t.field->DataType());
    store.Reset(types);
    std::vector<Slot> outputs;
    for (const TLoadTarget &t : m_targets)
        outputs.push_back({t, t.field->DataType(), nullptr, nullptr});
    std::vector<TRowReader::Value> values(static_cast<size_t>(width));
    // Each part goes in as it arrives; the reader's parts before it are gone by then, so the rows
    // are held once, in the store.
    for (qsizetype count = reader.NextPart(); count > 0; count = reader.NextPart()) {
        const qsizetype first = store.RowCount();
        store.GrowRows(static_cast<size_t>(count));
        for (Slot &slot : outputs) { // growing may have moved the columns
            slot.cells = store.Cells(slot.target.column);
            slot.nulls = store.Nulls(slot.target.column);
        }
        for (qsizetype r = first; r < first + count; ++r) {
            reader.ReadRow(width, values.data());
            for (const Slot &slot : outputs) {
                const TRowReader::Value &v = values[static_cast<size_t>(slot.target.source)];
                quint64 cell = 0;
                const bool null = v.kind == TRowReader::Null
                                  || (v.kind == TRowReader::Other && typeOf(v.OtherValue()) == QMetaType::UnknownType);
                const bool plain = null || plainCell(store, slot, v, cell);
                slot.cells[r] = cell;
                slot.nulls[r] = null ? 1 : 0;
                if (!plain) {
                    slot.nulls[r] = 1; // SetValue reads the cell it replaces
                    setConverted(store, static_cast<quint32>(r), slot.target,
                                 v.kind == TRowReader::Other ? v.OtherValue() : v.ToVariant());
                }
            }
        }
        store.EndRows(static_cast<quint32>(count));
    }
    store.Trim();
    return store;
}
