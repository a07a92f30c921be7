/*
 * Serves a lookup list straight from the data set: position() maps each list row to a set record,
 * either as it stands or through a LazyOrder by the sort field that renew() builds. renew() runs
 * again, inside a model reset, each time the source reports DataSetChanged, so the row count and
 * the order are rebuilt together with the rows. Searches read the search field's text row by row
 * in list order, while FindKey asks the set for the record and turns its position into a list
 * rank.
 */
#include "LookupList.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/grid/LazyOrder.h"

#include "collation/Collation.h"

#include <algorithm>

LookupListModel::LookupListModel(TClientDataSet *dataSet, std::vector<TField *> listFields, TField *searchField,
                                 TField *sortField, bool caseInsensitive, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_source(std::make_unique<TDataSource>()),
      m_listFields(std::move(listFields)), m_searchField(searchField), m_sortField(sortField),
      m_caseInsensitive(caseInsensitive)
{
    m_source->SetDataSet(dataSet);
    connect(m_source.get(), &TDataSource::DataSetChanged, this, [this] {
        beginResetModel();
        renew();
        endResetModel();
    });
    renew();
}

LookupListModel::~LookupListModel() = default;

void LookupListModel::renew()
{
    const bool open = m_dataSet && m_dataSet->Active();
    m_rows = open ? m_dataSet->RecordCount() : 0;
    // The old order is dropped first: it belongs to the previous row count, and an unsorted list
    // or a closed set keeps none.
    m_order.reset();
    if (open && m_sortField) {
        // Equal names keep the set's order: the position decides between them.
        m_order = std::make_unique<LazyOrder>(m_rows, [set = m_dataSet.data(), field = m_sortField,
                                                       caseInsensitive = m_caseInsensitive](int a, int b) {
            const int c = set->CompareRows(a, b, field, caseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
    }
}

int LookupListModel::position(int row) const
{
    // No range check here: KeyOf checks its row first, and the other callers pass rows below
    // m_rows.
    return m_order ? m_order->At(row) : row;
}

QString LookupListModel::SearchTextOf(int row) const
{
    return m_searchField ? m_searchField->Text(m_dataSet->RecordValue(position(row), m_searchField), false) : QString();
}

QVariant LookupListModel::KeyOf(int row, TField *keyField) const
{
    return row >= 0 && row < m_rows && keyField ? m_dataSet->RecordValue(position(row), keyField) : QVariant();
}

bool LookupListModel::prefixOf(const QString &prefix, const QString &text) const
{
    return text.startsWith(prefix, m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

int LookupListModel::FindPrefix(const QString &prefix) const
{
    if (prefix.isEmpty() || m_rows == 0)
        return -1;
    if (m_sortField && m_sortField == m_searchField) {
        // Sorted by what is typed: the names that begin with the same letters as the prefix (ё as е)
        // make one block; the first of them that begins with the prefix exactly is the one.
        const auto letters = [&](int row) {
            return collation::compare(QStringView(SearchTextOf(row)).left(prefix.size()), prefix,
                                      collation::Strength::Letters);
        };
        // A lower bound over the list: lo ends at the first row whose leading prefix.size()
        // letters do not compare below the prefix, e.g. rows "ab", "ac", "ad", "b" with the prefix
        // "ac" give lo = 1.
        int lo = 0, hi = m_rows;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (letters(mid) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The block is walked while the letters still compare equal, and prefixOf, with its case
        // rule, picks the exact match.
        for (int row = lo; row < m_rows && letters(row) == 0; ++row)
            if (prefixOf(prefix, SearchTextOf(row)))
                return row;
        return -1;
    }
    // Unsorted, or sorted by another field: a linear scan in list order.
    for (int row = 0; row < m_rows; ++row)
        if (prefixOf(prefix, SearchTextOf(row)))
            return row;
    return -1;
}

int LookupListModel::FindText(const QString &text) const
{
    const int row = FindPrefix(text);
    if (row < 0)
        return -1;
    // Rows that begin with the text and have its length are equal to it.
    for (int r = row; r < m_rows && prefixOf(text, SearchTextOf(r)); ++r)
        if (SearchTextOf(r).size() == text.size())
            return r;
    return -1;
}

int LookupListModel::FindKey(TField *keyField, const QVariant &key) const
{
    // A null key or an empty list answers -1 without asking the set.
    if (!keyField || IsNullValue(key) || m_rows == 0)
        return -1;
    int found = -1;
    try {
        found = m_dataSet->IndexOf(keyField->FieldName(), key);
    } catch (const Exception &) {
        return -1; // a value the key field cannot hold is in no row
    }
    // The set's position becomes a list rank: RankOf compares the record with every other one in
    // one pass, then settles that rank.
    return found < 0 || !m_order ? found : m_order->RankOf(found);
}

int LookupListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int LookupListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_listFields.size());
}

QVariant LookupListModel::data(const QModelIndex &index, int role) const
{
    // A closed set shows empty cells, and every role but the display role is empty.
    if (role != Qt::DisplayRole || !m_dataSet || !m_dataSet->Active())
        return QVariant();
    const TField *field = m_listFields[static_cast<size_t>(index.column())];
    return field->Text(m_dataSet->RecordValue(position(index.row()), field), true);
}
