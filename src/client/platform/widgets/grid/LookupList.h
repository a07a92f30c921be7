#pragma once
// The list of a lookup editor: a model over the lookup data set itself, read row by row as the
// list scrolls, never copied. The rows follow the set's order or the order of a sorted list
// column, sorted only as far as they are looked at (LazyOrder); a prefix typed by the seller is
// found by a binary search in that order.

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <vector>

class LazyOrder;
class TClientDataSet;
class TDataSource;
class TField;

class LookupListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // listFields: the fields the list shows, in order; searchField: the one the seller types into;
    // sortField: the one the list is sorted by (ascending), or none for the set's own order.
    LookupListModel(TClientDataSet *dataSet, std::vector<TField *> listFields, TField *searchField, TField *sortField,
                    bool caseInsensitive, QObject *parent = nullptr);
    ~LookupListModel() override;

    // The first row, in list order, whose search text begins with `prefix` (without regard to case
    // when the list is case-insensitive); -1 for none.
    int FindPrefix(const QString &prefix) const;
    // The row whose search text equals `text` (the same rule); -1 for none.
    int FindText(const QString &text) const;
    // The row whose key field holds `key`; -1 for none.
    int FindKey(TField *keyField, const QVariant &key) const;
    QVariant KeyOf(int row, TField *keyField) const;
    QString SearchTextOf(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int position(int row) const; // in the set's range
    void renew();
    bool prefixOf(const QString &prefix, const QString &text) const;

    QPointer<TClientDataSet> m_dataSet;
    std::unique_ptr<TDataSource> m_source; // to hear that the set's rows changed
    std::vector<TField *> m_listFields;
    TField *m_searchField;
    TField *m_sortField;
    bool m_caseInsensitive;
    std::unique_ptr<LazyOrder> m_order; // none: the set's own order
    int m_rows = 0;
};
