#pragma once
// Small helpers shared by the data-set tests: fields made in code and rows added through the
// editing interface, as the program's own code does it.

#include "platform/dataset/ClientDataSet.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

template <class F>
F *addField(TClientDataSet &ds, const QString &name, int size = 0, TFieldKind kind = fkData)
{
    auto field = std::make_unique<F>();
    field->SetFieldName(name);
    field->SetFieldKind(kind);
    if (size > 0)
        field->SetSize(size);
    return ds.AddField(std::move(field));
}

// Makes the field a lookup of `result` in `lookupSet`, matching `key` of both sets, through a cache.
inline void makeCachedLookup(TField *field, TClientDataSet *lookupSet, const QString &key, const QString &result)
{
    field->SetLookupDataSet(lookupSet);
    field->SetKeyFields(key);
    field->SetLookupKeyFields(key);
    field->SetLookupResultField(result);
    field->SetLookupCache(true);
}

inline void appendRow(TClientDataSet &ds, const QVariantList &values)
{
    ds.Append();
    for (int i = 0; i < values.size(); ++i)
        ds.Fields()[static_cast<size_t>(i)]->SetValue(values[i]);
    ds.Post();
}

// goods: idgoods, mark (text 40), price (0.00), amount, with the given rows; change log merged.
inline std::unique_ptr<TClientDataSet> makeGoods(const QList<QVariantList> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("cdstGoods"));
    addField<TIntegerField>(*ds, QStringLiteral("idgoods"));
    addField<TStringField>(*ds, QStringLiteral("mark"), 40);
    addField<TFloatField>(*ds, QStringLiteral("price"))->SetDisplayFormat(QStringLiteral("0.00"));
    addField<TFloatField>(*ds, QStringLiteral("amount"));
    ds->CreateDataSet();
    ds->SetLogChanges(false);
    for (const QVariantList &row : rows)
        appendRow(*ds, row);
    ds->SetLogChanges(true);
    ds->First();
    return ds;
}

// The values of one field down the current range, the cursor left on the first record.
inline QVariantList column(TClientDataSet &ds, const QString &field)
{
    QVariantList values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values << ds.FieldByName(field)->Value();
    ds.First();
    return values;
}
