// Calculated and lookup fields of a client data set: computed for the current record when it is
// fetched and after a field of it changes, and for any other row on demand (kept until the rows
// change or the cursor moves); lookup caches take the lookup set's rows once, when this set opens.

#include "ClientDataSet.h"

#include "platform/dataset/DataSetInternals.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/LookupCache.h"

#include <algorithm>

using dsinternal::keyOf;
using dsinternal::splitNames;

namespace {

// Restores a data set's state when computing fields of another record is done or fails.
template <class Restore>
struct ScopeExit
{
    Restore restore;
    // The destructor runs the callable however the scope ends, so an OnCalcFields handler that
    // throws still gets its buffer, state and record number put back.
    ~ScopeExit() { restore(); }
};
// This deduction guide lets `ScopeExit restore{lambda}` take the lambda's own type without naming
// it.
template <class Restore>
ScopeExit(Restore) -> ScopeExit<Restore>;

} // namespace

// The current record's buffer is computed under its 1-based record number from RecNo().
void TClientDataSet::recalc() { computeCalc(m_active, RecNo()); }

// Lookup fields first, then OnCalcFields with the buffer standing for the current record.
void TClientDataSet::computeCalc(std::vector<QVariant> &buffer, int recNo) const
{
    // Set when any field is not a data field; if every field is a data field, OnCalcFields is
    // never called. The loop still runs first so lookup and calculated slots are settled.
    bool any = false;
    for (const TField *f : m_fieldList) {
        // Lookups are filled before the handler runs so OnCalcFields can read them. Calculated
        // slots start as Null, so a handler that skips a field leaves it Null.
        if (f->Lookup())
            buffer[static_cast<size_t>(f->m_index)] = lookupValue(f, buffer);
        else if (f->Calculated())
            buffer[static_cast<size_t>(f->m_index)] = QVariant();
        any = any || f->FieldKind() != fkData;
    }
    if (!any || !OnCalcFields)
        return;
    // The method is const, but for the handler's run it makes `buffer` the active record. Swapping
    // (rather than copying) means the handler's writes land in `buffer` once it is swapped back.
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

// This returns Null when any key value is Null, when a cached lookup finds no binding or no row,
// or when the lookup set is missing or closed.
QVariant TClientDataSet::lookupValue(const TField *field, const std::vector<QVariant> &buffer) const
{
    const auto known = m_lookupKeys.constFind(field);
    // Key fields come from the list buildLookupCaches kept. Otherwise they are resolved again from
    // KeyFields().
    const std::vector<const TField *> keys = known != m_lookupKeys.constEnd() ? *known : keyFieldList(field->KeyFields());
    QVariantList values;
    for (const TField *k : keys) {
        const QVariant &v = buffer[static_cast<size_t>(k->m_index)];
        if (!v.isValid())
            return QVariant();
        values << v;
    }
    if (field->LookupCache()) {
        const auto binding = m_lookupCaches.constFind(field);
        if (binding == m_lookupCaches.constEnd())
            return QVariant();
        const qint64 row = binding->cache->Find(keyOf(keys, values, false));
        // Find gives a negative row when the key is absent.
        return row < 0 ? QVariant() : binding->cache->Value(static_cast<quint32>(row), binding->column);
    }
    TClientDataSet *source = field->LookupDataSet();
    if (!source || !source->Active())
        return QVariant();
    // One key passes its value as is. Several keys, e.g. "A;B", pass a QVariantList of both
    // values.
    return source->Lookup(field->LookupKeyFields(), values.size() == 1 ? values.front() : QVariant(values),
                          field->LookupResultField());
}

void TClientDataSet::buildLookupCaches()
{
    // This runs when the set opens. A lookup field that lacks its data set, key fields, lookup
    // keys or result field stops the open with LookupIncomplete.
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
        // Key fields are kept for every lookup field. A cache binding exists only when LookupCache
        // is set and the source was active at this moment; otherwise lookupValue queries the
        // source each time or gets Null.
        if (!f->LookupCache() || !source->Active())
            continue;
        LookupBinding binding;
        binding.cache = source->lookupCache(f->LookupKeyFields(), f->LookupResultField(), binding.column);
        m_lookupCaches.insert(f, std::move(binding));
    }
}

std::shared_ptr<const TLookupCache> TClientDataSet::lookupCache(const QString &keyFields, const QString &resultField,
                                                                int &resultColumn) const
{
    const std::vector<const TField *> keys = keyFieldList(keyFields);
    const TField *result = FieldByName(resultField);
    const auto stored = [this](const TField *f) { return m_column[static_cast<size_t>(f->m_index)] >= 0; };
    const bool allStored = stored(result) && std::all_of(keys.begin(), keys.end(), stored);
    // Over stored columns the cache reads these rows and serves any result field; a computed key or
    // result is worked out once into rows of the cache's own, which then serve that result alone.
    QString tableKey = allStored ? QStringLiteral("s") : QStringLiteral("c") + QString::number(result->m_index);
    for (const TField *k : keys)
        tableKey += QLatin1Char(';') + QString::number(k->m_index);
    // This is a reference into the table, so assigning `cache` below stores it for later callers.
    std::shared_ptr<const TLookupCache> &cache = m_lookupTables[tableKey];
    if (allStored) {
        resultColumn = m_column[static_cast<size_t>(result->m_index)];
        if (!cache) {
            std::vector<int> keyColumns;
            for (const TField *k : keys)
                keyColumns.push_back(m_column[static_cast<size_t>(k->m_index)]);
            cache = std::make_shared<const TLookupCache>(m_store, std::move(keyColumns), view());
        }
        return cache;
    }
    // In a cache of its own rows, keys fill columns 0..n-1 and the result comes last. For example,
    // two keys put the result in column 2.
    resultColumn = static_cast<int>(keys.size());
    if (!cache) {
        std::vector<TFieldType> types;
        std::vector<int> keyColumns;
        for (const TField *k : keys) {
            keyColumns.push_back(static_cast<int>(types.size()));
            types.push_back(k->DataType());
        }
        types.push_back(result->DataType());
        RowStore rows;
        rows.Reset(types);
        // The cache holds the rows of view() in their current order, with computed values worked
        // out per row through viewValue.
        const int n = static_cast<int>(view().size());
        std::vector<quint32> order;
        for (int p = 0; p < n; ++p) {
            const quint32 row = rows.AddRow();
            for (size_t k = 0; k < keys.size(); ++k)
                rows.SetValue(row, static_cast<int>(k), viewValue(p, keys[k]));
            rows.SetValue(row, resultColumn, viewValue(p, result));
            order.push_back(row);
        }
        cache = std::make_shared<const TLookupCache>(std::move(rows), std::move(keyColumns), order);
    }
    return cache;
}

// Stored fields read the store directly. Other fields are computed once per row and kept in
// m_calcCache.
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
        // The buffer starts with only stored values. The record number is 1-based, so position 0
        // is computed as record 1.
        computeCalc(buffer, position + 1);
        it = m_calcCache.insert(row, std::move(buffer));
    }
    return it->at(static_cast<size_t>(field->m_index));
}
