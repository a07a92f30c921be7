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

void TRowLoader::pushConverted(RowStore &store, const TLoadTarget &target, const QVariant &value) const
{
    QVariant canonical;
    try {
        canonical = target.field->Convert(value);
    } catch (const Exception &e) {
        throw EDatabaseError(dsmsg::BadColumnValue(m_setName, target.field->FieldName(), e.Message()));
    }
    store.PushValue(target.column, canonical);
}

RowStore TRowLoader::Load(RowStore store, TRowReader &reader, int width) const
{
    std::vector<TFieldType> types;
    for (const TLoadTarget &t : m_targets)
        types.push_back(t.field->DataType());
    store.Reset(types);
    const qsizetype rowCount = reader.RowCount();
    store.Reserve(static_cast<size_t>(rowCount));
    std::vector<TRowReader::Value> cells(static_cast<size_t>(width));
    for (qsizetype r = 0; r < rowCount; ++r) {
        reader.BeginRow(width);
        for (TRowReader::Value &cell : cells)
            reader.Next(cell);
        for (const TLoadTarget &t : m_targets) {
            const TRowReader::Value &v = cells[static_cast<size_t>(t.source)];
            const TFieldType type = t.field->DataType();
            switch (v.kind) {
            case TRowReader::Null:
                store.PushNull(t.column);
                continue;
            case TRowReader::Integer:
                if (type == ftInteger && v.integer >= std::numeric_limits<int>::min()
                    && v.integer <= std::numeric_limits<int>::max())
                    store.PushInteger(t.column, v.integer);
                else if (type == ftFloat)
                    store.PushFloat(t.column, static_cast<double>(v.integer));
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Float:
                if (type == ftFloat)
                    store.PushFloat(t.column, v.real);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Boolean:
                if (type == ftBoolean)
                    store.PushBoolean(t.column, v.boolean);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Text:
                if (isText(type))
                    store.PushUtf8(t.column, v.utf8, v.length);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Chars:
                if (isText(type))
                    store.PushChars(t.column, v.chars, v.length);
                else
                    pushConverted(store, t, v.ToVariant());
                continue;
            case TRowReader::Other:
                if (typeOf(v.other) == QMetaType::UnknownType) {
                    store.PushNull(t.column);
                } else if (type == ftDateTime && typeOf(v.other) == QMetaType::QDateTime) {
                    // A local wall-clock time is stored as it stands.
                    const auto *dt = static_cast<const QDateTime *>(v.other.constData());
                    if (dt->timeSpec() == Qt::LocalTime && dt->isValid())
                        store.PushDateTime(t.column, *dt);
                    else
                        pushConverted(store, t, v.other);
                } else {
                    pushConverted(store, t, v.other);
                }
                continue;
            }
        }
    }
    store.EndRows(static_cast<quint32>(rowCount));
    store.TrimTexts();
    return store;
}

TVariantRows::TVariantRows(const QList<QVariantList> &rows, QString setName)
    : m_rows(rows), m_setName(std::move(setName))
{
}

void TVariantRows::BeginRow(int width)
{
    const QVariantList &row = m_rows.at(++m_row);
    if (row.size() < width)
        throw EDatabaseError(dsmsg::MissingValues(m_setName, m_row));
    m_next = row.constData();
}

void TVariantRows::Next(Value &value)
{
    const QVariant &v = *m_next++;
    const void *p = v.constData();
    switch (typeOf(v)) {
    case QMetaType::UnknownType:
        value.kind = Null;
        return;
    case QMetaType::Int:
        value.kind = Integer;
        value.integer = *static_cast<const int *>(p);
        return;
    case QMetaType::LongLong:
        value.kind = Integer;
        value.integer = *static_cast<const qint64 *>(p);
        return;
    case QMetaType::Double:
        value.kind = Float;
        value.real = *static_cast<const double *>(p);
        return;
    case QMetaType::Bool:
        value.kind = Boolean;
        value.boolean = *static_cast<const bool *>(p);
        return;
    case QMetaType::QString:
        value.kind = Chars;
        value.chars = static_cast<const QString *>(p)->constData();
        value.length = static_cast<const QString *>(p)->size();
        return;
    default:
        value.kind = Other;
        value.other = v;
        return;
    }
}
