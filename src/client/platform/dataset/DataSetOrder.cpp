// Order and range of a client data set: indexes keep the rows sorted at all times, and a detail
// set shows only the rows of its master's current record.

#include "ClientDataSet.h"

#include "platform/dataset/DataSetInternals.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/TextSort.h"

#include <algorithm>
#include <numeric>

using dsinternal::splitNames;

// Turns a ';'-separated field list into index key parts. Each part holds the field's index, which
// is mapped later through m_column, and the same case option applies to every part.
std::vector<TClientDataSet::KeyPart> TClientDataSet::resolveKeys(const QString &fields, bool caseInsensitive) const
{
    std::vector<KeyPart> keys;
    for (const QString &name : splitNames(fields)) {
        const TField *f = FieldByName(name);
        // Only stored data fields can be sorted in the row store, so calculated and lookup fields
        // are refused here.
        if (f->FieldKind() != fkData)
            throw EDatabaseError(dsmsg::NotIndexable(displayName(), name));
        keys.push_back({f->m_index, caseInsensitive});
    }
    return keys;
}

// Recomputes the keys, then the order, then the range. Keys are built in a local first, so a
// failed lookup throws before m_keys or m_order change. rebuildRange must follow sortOrder because
// it searches the new m_order. dataChanged drops caches that hold positions in the old view.
void TClientDataSet::applyIndex()
{
    std::vector<KeyPart> keys;
    // A named index wins over m_indexFieldNames. Its name is matched without regard to case.
    if (!m_indexName.isEmpty()) {
        const auto it = std::find_if(m_indexDefs.begin(), m_indexDefs.end(), [this](const IndexDef &d) {
            return d.name.compare(m_indexName, Qt::CaseInsensitive) == 0;
        });
        if (it == m_indexDefs.end())
            throw EDatabaseError(dsmsg::IndexNotFound(displayName(), m_indexName));
        keys = resolveKeys(it->fields, it->options & ixCaseInsensitive);
    } else {
        // With no names, resolveKeys yields no keys and the rows keep their storage order.
        keys = resolveKeys(m_indexFieldNames, false);
    }
    m_keys = std::move(keys);
    sortOrder();
    rebuildRange();
    dataChanged();
}

// Compares two stored rows key part by key part; the first difference decides. Equal keys fall
// back to the row number, which makes the order strict and total. For example, with a City index,
// rows 3 and 7 that both hold "Oslo" sort as 3 before 7.
bool TClientDataSet::rowLess(quint32 a, quint32 b) const
{
    for (const KeyPart &k : m_keys) {
        const int c = m_store.Compare(a, b, m_column[k.column], k.caseInsensitive);
        if (c != 0)
            return c < 0;
    }
    return a < b;
}

// Rebuilds the full order from the live rows in store order. Deleted rows are skipped, so m_order
// holds only rows that can be shown.
void TClientDataSet::sortOrder()
{
    m_order.clear();
    m_order.reserve(m_store.RowCount());
    for (quint32 r = 0; r < m_store.RowCount(); ++r)
        if (m_store.Alive(r))
            m_order.push_back(r);
    if (m_keys.empty())
        return;
    // SortRows gets the first key's column along with the full rowLess comparison. The projection
    // is the identity because m_order already holds row numbers.
    SortRows(m_store, m_column[static_cast<size_t>(m_keys.front().column)], m_order.data(),
             m_order.data() + m_order.size(), [](quint32 row) { return row; },
             [this](quint32 a, quint32 b) { return rowLess(a, b); });
}

// Puts a posted row where the index wants it; without an index, where it was inserted. Returns
// its place in the order of all rows.
size_t TClientDataSet::placeRow(quint32 row)
{
    // The row must not be in m_order yet. With an index, upper_bound relies on m_order being
    // sorted by rowLess.
    auto at = m_order.end();
    if (!m_keys.empty()) {
        at = std::upper_bound(m_order.begin(), m_order.end(), row,
                              [this](quint32 a, quint32 b) { return rowLess(a, b); });
    } else if (!m_ranged) {
        // m_insertPosition counts in the full order here. It is clamped, so position 5 among 3
        // rows inserts at index 3, the end.
        at = m_order.begin() + std::min<size_t>(static_cast<size_t>(m_insertPosition), m_order.size());
    } else {
        // In a range, m_insertPosition counts within the range. The row goes before the range row
        // at that position, or just after the range's last row. If the range is empty, at stays at
        // the end of the order.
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
    // Without a range the view is m_order itself, so the cursor indexes it directly. Otherwise, or
    // if the cursor is elsewhere, the row is searched for and must be present.
    if (!m_ranged && m_position >= 0 && m_order[static_cast<size_t>(m_position)] == row)
        m_order.erase(m_order.begin() + m_position);
    else
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
}

// Searches the visible rows linearly. It returns -1 for a row that is outside the range or no
// longer listed.
int TClientDataSet::positionOf(quint32 row) const
{
    const std::vector<quint32> &v = view();
    const auto it = std::find(v.begin(), v.end(), row);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// Returns one value per master field name, in the same order. Every value is invalid when there is
// no master or the master is closed. The list size stays the same, so rebuildRange then shows no
// rows.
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
    // A detail is ranged only with a master source, at least one master field name and an open
    // set. Otherwise the view is the whole m_order.
    m_ranged = m_masterSource && !splitNames(m_masterFields).isEmpty() && Active();
    if (!m_ranged)
        return;
    // m_rangeKey is stored before any early return, so MasterChanged can still skip a repeat of
    // the same master values.
    m_rangeKey = masterKey();
    const qsizetype n = m_rangeKey.size();
    std::vector<KeyPart> link;
    // If the index has at least n parts, its first n parts link to the master. Otherwise the
    // detail's fields with the master field names are used, case-sensitively.
    if (static_cast<qsizetype>(m_keys.size()) >= n)
        link.assign(m_keys.begin(), m_keys.begin() + n);
    else
        link = resolveKeys(m_masterFields, false);
    QVariantList values;
    for (qsizetype k = 0; k < n; ++k) {
        // A Null master value leaves the range empty while m_ranged stays true, so the detail
        // shows nothing.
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
    // m_order is sorted by m_keys, so rows whose first n keys match lie next to each other. Two
    // binary searches find them. Example: with an index on Country;City and master Country "FR",
    // lo is the first row with Country at least "FR" and hi is the first row past "FR".
    if (prefix) {
        const auto lo = std::partition_point(m_order.begin(), m_order.end(), [&](quint32 r) { return compare(r) < 0; });
        const auto hi = std::partition_point(lo, m_order.end(), [&](quint32 r) { return compare(r) == 0; });
        m_range.assign(lo, hi);
    } else {
        // Without a matching index prefix, a linear scan keeps the matching rows in m_order's
        // order.
        for (quint32 r : m_order)
            if (compare(r) == 0)
                m_range.push_back(r);
    }
}

// Called when the master's current values may have changed. It rebuilds the range only when the
// master key differs from the last one, or when m_ranged was cleared.
void TClientDataSet::MasterChanged()
{
    if (!Active())
        return;
    const QVariantList key = masterKey();
    if (m_ranged && key == m_rangeKey)
        return;
    // The browse-mode check runs before BeforeScroll and before the range changes. The cursor then
    // moves to the first row: bof is set, eof is set only if the view is empty, and the current
    // record is fetched before observers hear the reset.
    CheckBrowseMode();
    fire(BeforeScroll);
    rebuildRange();
    dataChanged();
    setPosition(0);
    m_bof = true;
    m_eof = view().empty();
    fetchCurrent();
    notifyReset();
    fire(AfterScroll);
}

void TClientDataSet::SetMasterSource(TDataSource *source)
{
    // Only a direct self-link is refused here. The set's own master source cannot be itself.
    if (source && source->DataSet() == this)
        throw EDatabaseError(dsmsg::CircularLink(displayName()));
    if (m_masterSource == source)
        return;
    if (Active())
        CheckBrowseMode();
    // The source's m_details list is kept in step, so the old master no longer calls MasterChanged
    // on this set and the new one does.
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    m_masterSource = source;
    if (source)
        source->m_details.append(this);
    // Clearing m_ranged makes MasterChanged rebuild the range even if the master values look the
    // same.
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

// Drops every cache derived from the current view. Each is rebuilt on its next use. Call it
// whenever rows, order or range change, or positions held in these caches go stale.
void TClientDataSet::dataChanged()
{
    m_orderings.clear();
    m_locateMaps.clear();
    m_lookupTables.clear();
    m_calcCache.clear();
}

// a and b are positions in the view. A stored field is compared inside the row store. A calculated
// or lookup field is read with viewValue, and an invalid value sorts first: invalid against valid
// gives -1, and two invalid values give 0.
int TClientDataSet::CompareRows(int a, int b, const TField *field, bool caseInsensitive) const
{
    const std::vector<quint32> &rows = view();
    const int column = m_column[static_cast<size_t>(field->m_index)];
    if (column >= 0)
        return m_store.Compare(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)], column, caseInsensitive);
    const QVariant x = viewValue(a, field), y = viewValue(b, field);
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid() ? 0 : (x.isValid() ? 1 : -1);
    if (field->DataType() == ftString || field->DataType() == ftWideString)
        return CompareText(x.toString(), y.toString(), caseInsensitive);
    const QPartialOrdering order = QVariant::compare(x, y);
    // Values that QVariant cannot order count as equal (0).
    return order == QPartialOrdering::Less ? -1 : (order == QPartialOrdering::Greater ? 1 : 0);
}

std::shared_ptr<const std::vector<int>> TClientDataSet::OrderOf(const TField *field, bool caseInsensitive) const
{
    // The cache key is the field index plus the case option, so field 4 compared
    // case-insensitively is stored under "4i".
    const QString key = QString::number(field->m_index) + (caseInsensitive ? QLatin1Char('i') : QLatin1Char('s'));
    if (const auto known = m_orderings.constFind(key); known != m_orderings.constEnd())
        return *known;
    const std::vector<quint32> &rows = view();
    // The result is a permutation of view positions sorted by the field. It is held through a
    // shared pointer to const, so a caller keeps a valid order after dataChanged clears the cache.
    auto order = std::make_shared<std::vector<int>>(rows.size());
    std::iota(order->begin(), order->end(), 0);
    const int column = m_column[static_cast<size_t>(field->m_index)];
    if (column >= 0) {
        // Equal values keep their order in the set: the position decides between them.
        const auto less = [&](int a, int b) {
            const int c = m_store.Compare(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)], column, caseInsensitive);
            return c != 0 ? c < 0 : a < b;
        };
        // Rows that already come in this order (a query ordered by the field) need no sort.
        if (!std::is_sorted(order->begin(), order->end(), less))
            SortRows(m_store, column, order->data(), order->data() + order->size(),
                     [&](int position) { return rows[static_cast<size_t>(position)]; }, less);
    } else {
        // Calculated and lookup values: each read once, then sorted.
        std::vector<QVariant> values(rows.size());
        for (size_t p = 0; p < rows.size(); ++p)
            values[p] = viewValue(static_cast<int>(p), field);
        std::stable_sort(order->begin(), order->end(), [&](int a, int b) {
            const QVariant &x = values[static_cast<size_t>(a)], &y = values[static_cast<size_t>(b)];
            // Invalid values go first, and stable_sort keeps the view order among equal values.
            if (!x.isValid() || !y.isValid())
                return !x.isValid() && y.isValid();
            if (field->DataType() == ftString || field->DataType() == ftWideString)
                return CompareText(x.toString(), y.toString(), caseInsensitive) < 0;
            return QVariant::compare(x, y) == QPartialOrdering::Less;
        });
    }
    m_orderings.insert(key, order);
    return order;
}

// --- indexes ------------------------------------------------------------------------------------

void TClientDataSet::SetIndexFieldNames(const QString &names) { changeIndex(names, QString()); }

void TClientDataSet::SetIndexName(const QString &name) { changeIndex(QString(), name); }

// Re-sorts at once when open; a bad index leaves the previous one in force.
void TClientDataSet::changeIndex(const QString &fieldNames, const QString &indexName)
{
    // The old names are saved so a failed applyIndex can restore them. Setting one kind of index
    // clears the other, so only one is ever in force.
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = fieldNames;
    m_indexName = indexName;
    if (!Active())
        return;
    CheckBrowseMode();
    // The current row is remembered by its store row number, not its position, so the cursor can
    // follow it to its new place after the re-sort.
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
    notify(TDataNotice::Reset);
}

void TClientDataSet::AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options)
{
    // While closed, names are checked only if fields are already defined. A set without fields
    // accepts any names, to be checked once it opens.
    if (Active())
        resolveKeys(Fields, false); // raises for a missing field
    else
        for (const QString &n : splitNames(Fields))
            if (!FindField(n) && !m_fieldList.empty())
                throw EDatabaseError(dsmsg::FieldNotFound(displayName(), n));
    if (splitNames(Fields).isEmpty())
        throw EDatabaseError(dsmsg::FieldNotFound(displayName(), Fields));
    // Adding an index under an existing name replaces that definition, with names compared
    // case-insensitively.
    m_indexDefs.removeIf([&](const IndexDef &d) { return d.name.compare(Name, Qt::CaseInsensitive) == 0; });
    m_indexDefs.append({Name, Fields, Options});
}

bool TClientDataSet::FindKey(const QVariantList &KeyValues)
{
    CheckActive();
    CheckBrowseMode();
    if (m_keys.empty())
        throw EDatabaseError(dsmsg::NoIndex(displayName()));
    // Only as many values as both the caller and the index have are used. Fewer values search by a
    // leading part of the key, and extra values are ignored.
    const qsizetype n = std::min<qsizetype>(KeyValues.size(), static_cast<qsizetype>(m_keys.size()));
    QVariantList values;
    for (qsizetype k = 0; k < n; ++k) {
        const TField *f = m_fieldList[static_cast<size_t>(m_keys[k].column)];
        // Text keys stay as given, turned into strings; a Null value becomes invalid. Any other
        // type is converted to the field's type so it compares like stored values.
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
    // The view follows index order, since a range is an ordered slice or filter of m_order. A
    // binary search therefore finds the first matching row, or it shows there is none.
    const auto it = std::partition_point(v.begin(), v.end(), [&](quint32 r) { return compare(r) < 0; });
    if (it == v.end() || compare(*it) != 0)
        return false;
    moveTo(static_cast<int>(it - v.begin()));
    return true;
}
