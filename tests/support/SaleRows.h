#pragma once
// The sale rows of one document built in memory the way the data object builds them: the goods name
// looked up by its code, the quantity ("0.###"), the price ("0.00") and the calculated row sum in
// whole kopecks, Null when the quantity or the price is missing or the sum is beyond what money
// states. Header only: the user links rz_data.

#include "data/FieldFactory.h"
#include "data/SaleSums.h"

#include <QList>
#include <QVariant>

namespace testenv {

struct SaleRow
{
    QString mark;
    QVariant amount;
    QVariant price;
};
using SaleRowList = QList<SaleRow>;

class SaleRows
{
public:
    explicit SaleRows(const SaleRowList &rows)
    {
        const QString idgoods = QStringLiteral("idgoods");
        m_goods.SetName(QStringLiteral("cdstGoods"));
        AddIntegerField(&m_goods, idgoods);
        AddWideStringField(&m_goods, QStringLiteral("mark"), 255, 255);
        m_goods.CreateDataSet();
        for (int i = 0; i < rows.size(); ++i)
            append(m_goods, {i + 1, rows[i].mark});

        m_details.SetName(QStringLiteral("cdstDetails"));
        AddIntegerField(&m_details, idgoods);
        AddLookupField(&m_details, &m_goods, QStringLiteral("mark"), idgoods, idgoods, QStringLiteral("mark"), 255, 255);
        AddAmountField(&m_details, QStringLiteral("amount"));
        AddFloatField(&m_details, QStringLiteral("price"));
        AddCalcFloatField(&m_details, QStringLiteral("onsum"));
        m_details.OnCalcFields = [](TClientDataSet *d) {
            TField *price = d->FieldByName(QStringLiteral("price"));
            TField *amount = d->FieldByName(QStringLiteral("amount"));
            TField *onsum = d->FieldByName(QStringLiteral("onsum"));
            const std::optional<Currency> sum = ShownRowSum(*price, *amount, price->Value(), amount->Value());
            if (sum)
                onsum->SetAsFloat(sum->ToDouble());
            else
                onsum->Clear();
        };
        m_details.CreateDataSet();
        for (int i = 0; i < rows.size(); ++i)
            append(m_details, {i + 1, QVariant(), rows[i].amount, rows[i].price});
        m_details.First();
        m_source.SetDataSet(&m_details);
    }
    SaleRows(const SaleRows &) = delete;
    SaleRows &operator=(const SaleRows &) = delete;

    TDataSource *source() { return &m_source; }
    TClientDataSet &details() { return m_details; }

private:
    // Lookup fields take no value of their own: they follow their key.
    static void append(TClientDataSet &set, const QVariantList &values)
    {
        set.Append();
        for (int i = 0; i < values.size(); ++i)
            if (!set.Fields()[size_t(i)]->Lookup())
                set.Fields()[size_t(i)]->SetValue(values[i]);
        set.Post();
    }

    TClientDataSet m_goods;
    TClientDataSet m_details;
    TDataSource m_source;
};

}
