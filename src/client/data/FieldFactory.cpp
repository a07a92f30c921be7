/*
 * Builds persistent fields for a client data set. One template names, labels and kinds a new field
 * and hands it to the set, and a second adds size and display width for text fields. The public
 * creators only pick the field class, kind and display format. The Add creators are the Create
 * ones with the kind fixed, and the lookup creator turns a string field into a lookup one
 * afterwards.
 */
#include "FieldFactory.h"

#include <memory>

namespace {

// Display width given to every float and integer field.
constexpr int NumberDisplayWidth = 10;

// The settings every creator makes: names, label and kind; the set takes the field over.
template <class F>
F *createField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind)
{
    // The field is built under a unique_ptr and moved into AddField, so the set owns it and the
    // caller gets back a pointer it must not delete.
    auto field = std::make_unique<F>();
    // The component name joins the set's name and the field name, while the label and the field
    // name are the bare name.
    field->SetName(DataSet->Name() + FieldName);
    field->SetDisplayLabel(FieldName);
    field->SetFieldName(FieldName);
    field->SetFieldKind(FieldKind);
    return DataSet->AddField(std::move(field));
}

template <class F>
F *createTextField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind, int Size,
                   int DisplayWidth)
{
    F *field = createField<F>(DataSet, FieldName, FieldKind);
    field->SetSize(Size);
    // A zero width falls back to the size: Size 30 with DisplayWidth 0 shows 30 wide, while
    // DisplayWidth 12 shows 12.
    field->SetDisplayWidth(DisplayWidth == 0 ? Size : DisplayWidth);
    return field;
}

} // namespace

TFloatField *CreateFloatField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind,
                              const QString &DisplayFormat)
{
    TFloatField *field = createField<TFloatField>(DataSet, FieldName, FieldKind);
    field->SetDisplayWidth(NumberDisplayWidth);
    field->SetDisplayFormat(DisplayFormat);
    return field;
}

TFloatField *AddFloatField(TClientDataSet *DataSet, const QString &FieldName)
{
    // "0.00" always shows two decimals, so 5 reads 5.00.
    return CreateFloatField(DataSet, FieldName, fkData, QStringLiteral("0.00"));
}

TFloatField *AddCalcFloatField(TClientDataSet *DataSet, const QString &FieldName)
{
    return CreateFloatField(DataSet, FieldName, fkCalculated, QStringLiteral("0.00"));
}

TFloatField *AddAmountField(TClientDataSet *DataSet, const QString &FieldName)
{
    // "0.###" shows up to three decimals and drops trailing zeros: 1.5 reads 1.5, and 0.1234 reads
    // 0.123.
    return CreateFloatField(DataSet, FieldName, fkData, QStringLiteral("0.###"));
}

TStringField *CreateStringField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind, int Size,
                                int DisplayWidth)
{
    return createTextField<TStringField>(DataSet, FieldName, FieldKind, Size, DisplayWidth);
}

TStringField *AddStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth)
{
    return CreateStringField(DataSet, FieldName, fkData, Size, DisplayWidth);
}

TStringField *AddCalcStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth)
{
    return CreateStringField(DataSet, FieldName, fkCalculated, Size, DisplayWidth);
}

TWideStringField *CreateWideStringField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind,
                                        int Size, int DisplayWidth)
{
    return createTextField<TWideStringField>(DataSet, FieldName, FieldKind, Size, DisplayWidth);
}

TWideStringField *AddWideStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth)
{
    return CreateWideStringField(DataSet, FieldName, fkData, Size, DisplayWidth);
}

TStringField *AddLookupField(TClientDataSet *DataSet, TClientDataSet *LookupDataSet, const QString &FieldName,
                             const QString &KeyFields, const QString &LookupKeyFields,
                             const QString &LookupResultField, int Size, int DisplayWidth)
{
    // Made as a data string field first, so size and width follow the text rules, then switched to
    // fkLookup.
    TStringField *field = AddStringField(DataSet, FieldName, Size, DisplayWidth);
    field->SetFieldKind(fkLookup);
    field->SetLookupDataSet(LookupDataSet);
    field->SetKeyFields(KeyFields);
    field->SetLookupKeyFields(LookupKeyFields);
    field->SetLookupResultField(LookupResultField);
    field->SetLookupCache(true);
    return field;
}

TIntegerField *CreateIntegerField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind)
{
    TIntegerField *field = createField<TIntegerField>(DataSet, FieldName, FieldKind);
    field->SetDisplayWidth(NumberDisplayWidth);
    return field;
}

TIntegerField *AddIntegerField(TClientDataSet *DataSet, const QString &FieldName)
{
    return CreateIntegerField(DataSet, FieldName, fkData);
}

TDateTimeField *AddDateTimeField(TClientDataSet *DataSet, const QString &FieldName)
{
    // Date-time and boolean fields get no width or format, only the settings createField makes.
    return createField<TDateTimeField>(DataSet, FieldName, fkData);
}

TBooleanField *AddBooleanField(TClientDataSet *DataSet, const QString &FieldName)
{
    return createField<TBooleanField>(DataSet, FieldName, fkData);
}
