// Searching a client data set: Locate and Lookup through a hash map of the range, built at the
// first search and kept until the rows or the range change.

#include "ClientDataSet.h"

#include "platform/dataset/DataSetInternals.h"
#include "platform/dataset/DataSetMessages.h"

using dsinternal::splitNames;

// Builds the hash key for a search. A single numeric field with a non-Null value uses the numeric
// form. Everything else, including a Null number, appends each value to the text form.
SearchKey dsinternal::keyOf(const std::vector<const TField *> &fields, const QVariantList &values, bool caseInsensitive)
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

std::vector<const TField *> TClientDataSet::keyFieldList(const QString &names) const
{
    std::vector<const TField *> list;
    for (const QString &n : splitNames(names))
        list.push_back(FieldByName(n));
    if (list.empty())
        throw EDatabaseError(dsmsg::FieldNotFound(displayName(), names));
    return list;
}

// Must give the same key as keyOf for equal values. A stored non-Null number uses the numeric
// form. A single unstored field goes through keyOf. Any other case appends stored or read values
// in field order, so a Null number takes the text path here too.
SearchKey TClientDataSet::rowKey(int position, const std::vector<const TField *> &fields, bool caseInsensitive) const
{
    const quint32 row = view()[static_cast<size_t>(position)];
    const int single = fields.size() == 1 ? m_column[static_cast<size_t>(fields.front()->m_index)] : -1;
    if (single >= 0 && RowStore::IsNumberType(fields.front()->DataType()) && !m_store.IsNull(row, single))
        return SearchKey{m_store.NumberKey(row, single), QString()};
    if (single < 0 && fields.size() == 1)
        return dsinternal::keyOf(fields, {viewValue(position, fields.front())}, caseInsensitive);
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

int TClientDataSet::locateRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const
{
    const std::vector<const TField *> fields = keyFieldList(keyFields);
    const bool listed = keyValues.typeId() == QMetaType::QVariantList;
    // For one field, the whole value is the key unless it is a one-element list. QVariantList{5}
    // is unwrapped to 5, while a plain 5 is used as is. For several fields, a list with exactly
    // one value per field is required.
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
        // Values are converted as the stored ones are, so "5" finds the integer 5. Conversion
        // errors raise before the empty-set check.
        canonical << (IsNullValue(v) ? QVariant() : (text ? QVariant(v.toString()) : f->Convert(v)));
        // The map name records the case option and the field indexes, for example "s;2;5". Each
        // field set and case combination gets its own map.
        searchFields += QLatin1Char(';') + QString::number(f->m_index);
    }
    const SearchKey key = dsinternal::keyOf(fields, canonical, caseInsensitive);
    const int n = static_cast<int>(view().size());
    // Returning before the map is built keeps an empty map meaning "not built yet".
    if (n == 0)
        return -1;
    QHash<SearchKey, int> &map = m_locateMaps[searchFields];
    if (map.isEmpty()) {
        map.reserve(n);
        // Filled from the last position to the first, so for a duplicate key the lowest position
        // overwrites the others. If rows 1 and 4 share a key, 1 is found.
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
    moveTo(position);
    return true;
}

// Finds the position like Locate but does not move the cursor or require browse mode.
int TClientDataSet::IndexOf(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options) const
{
    CheckActive();
    return locateRow(KeyFields, KeyValues, Options);
}

QVariant TClientDataSet::Lookup(const QString &KeyFields, const QVariant &KeyValues, const QString &ResultFields,
                                TLocateOptions Options)
{
    CheckActive();
    const int position = locateRow(KeyFields, KeyValues, Options);
    std::vector<const TField *> fields;
    // The result field names are resolved before the miss check, so a bad name raises even when no
    // row matches.
    for (const QString &name : splitNames(ResultFields))
        fields.push_back(FieldByName(name));
    if (position < 0)
        return QVariant();
    QVariantList results;
    for (const TField *f : fields)
        results << viewValue(position, f);
    // A single result field gives its value alone; several give a list in the order they were
    // named.
    return results.size() == 1 ? results.front() : QVariant(results);
}
