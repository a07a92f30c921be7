#pragma once
// Creators of persistent fields. Each makes a field of its class owned by the data set, named
// after the set and the field ("cdstDetailsamount"), labelled with the field name, and appends it
// to the set's fields. The data set must be closed.

#include "platform/dataset/ClientDataSet.h"

#include <QString>

TFloatField *CreateFloatField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind,
                              const QString &DisplayFormat);
TFloatField *AddFloatField(TClientDataSet *DataSet, const QString &FieldName);     // "0.00"
TFloatField *AddCalcFloatField(TClientDataSet *DataSet, const QString &FieldName); // calculated, "0.00"
TFloatField *AddAmountField(TClientDataSet *DataSet, const QString &FieldName);    // "0.###"

// DisplayWidth 0 means the size.
TStringField *CreateStringField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind, int Size,
                                int DisplayWidth);
TStringField *AddStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth);
TStringField *AddCalcStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth);
TWideStringField *CreateWideStringField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind,
                                        int Size, int DisplayWidth);
TWideStringField *AddWideStringField(TClientDataSet *DataSet, const QString &FieldName, int Size, int DisplayWidth);
// A string field showing LookupResultField of the LookupDataSet row whose LookupKeyFields equal
// this set's KeyFields, read from a cache built when the set opens.
TStringField *AddLookupField(TClientDataSet *DataSet, TClientDataSet *LookupDataSet, const QString &FieldName,
                             const QString &KeyFields, const QString &LookupKeyFields,
                             const QString &LookupResultField, int Size, int DisplayWidth);

TIntegerField *CreateIntegerField(TClientDataSet *DataSet, const QString &FieldName, TFieldKind FieldKind);
TIntegerField *AddIntegerField(TClientDataSet *DataSet, const QString &FieldName);
TDateTimeField *AddDateTimeField(TClientDataSet *DataSet, const QString &FieldName);
TBooleanField *AddBooleanField(TClientDataSet *DataSet, const QString &FieldName);
