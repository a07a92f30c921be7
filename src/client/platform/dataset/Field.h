#pragma once
// Fields of a client data set. A field belongs to one data set, which owns it; its value is the
// value of the data set's current record. Null is an invalid QVariant.

#include "platform/Currency.h"
#include "platform/dataset/DataSetTypes.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

class TField
{
public:
    virtual ~TField() = default;
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TFieldType DataType() const { return m_type; }
    TClientDataSet *DataSet() const { return m_dataSet; }
    int Index() const { return m_index; } // position in the data set's field list

    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    const QString &Name() const { return m_name; } // component name, e.g. "cdstDetailsamount"
    void SetName(const QString &name) { m_name = name; }
    TFieldKind FieldKind() const { return m_kind; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return m_kind == fkCalculated; }
    bool Lookup() const { return m_kind == fkLookup; }

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    int DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : DefaultDisplayWidth(); }
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format);
    int Size() const { return m_size; } // characters of a string field; 0 = unlimited
    void SetSize(int size);
    // Part of the row's identity on the server; Refresh finds the current record again by these.
    bool InKey() const { return m_inKey; }

    // Lookup definition: this set's KeyFields matched against LookupKeyFields of LookupDataSet give
    // LookupResultField. With LookupCache the pairs are read once, when this field's set opens.
    TClientDataSet *LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TClientDataSet *dataSet);
    const QString &KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &names) { m_keyFields = names; }
    const QString &LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &names) { m_lookupKeyFields = names; }
    const QString &LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &name) { m_lookupResultField = name; }
    bool LookupCache() const { return m_lookupCache; }
    void SetLookupCache(bool on) { m_lookupCache = on; }

    // The current record's value. Writing needs the set in edit or insert state (calculated
    // fields: while their values are computed). Writing a lookup field writes its key field.
    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const { return !Value().isValid(); }
    void Clear() { SetValue(QVariant()); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    QString AsString() const { return Text(Value(), false); }
    void SetAsString(const QString &value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value) { SetValue(value); }
    // The value as a control shows it: through DisplayFormat under the user's locale.
    QString DisplayText() const { return Text(Value(), true); }
    // The same for any value of this field's type (a grid's cell that is not the current record).
    QString Text(const QVariant &value, bool display) const;
    // A number as its figure states it, exactly: rounded to the decimals the display format shows
    // (at most four; four without a format, none for an integer field). Totals add these, so a
    // total is the sum of the figures its rows show. Raises as VarToDouble and Currency do.
    Currency FigureAmount(const QVariant &value) const;
    // A number as the display format shows it, back as a number: rounded to the decimals the format
    // shows, as the figure rounds (0,0005 under "0.###" gives 0,001). Unchanged without a format.
    double ShownValue(double value) const;

    // Turns a value into this field's type (Null stays Null); raises when it does not fit.
    virtual QVariant Convert(const QVariant &value) const = 0;

    TFieldNotifyEvent OnChange;
    // Runs before a value written to a data field stays in the record (not for values read from the
    // server or computed), with the record already showing it: the handler may change the value (the
    // one that stays) or raise to refuse it, and the record is then as it was.
    TFieldValidateEvent OnValidate;

protected:
    explicit TField(TFieldType type) : m_type(type) {}
    virtual int DefaultDisplayWidth() const { return 10; }
    virtual QString TextOf(const QVariant &value, bool display) const;
    [[noreturn]] void RaiseMismatch(const QVariant &value) const;

private:
    friend class TClientDataSet;
    TFieldType m_type;
    TClientDataSet *m_dataSet = nullptr;
    int m_index = -1;
    bool m_dynamic = false; // made by the set from its data; freed when the set closes
    QString m_fieldName;
    QString m_name;
    QString m_displayLabel;
    QString m_displayFormat;
    int m_formatDecimals = -1; // of m_displayFormat; -1 without one
    int m_displayWidth = 0;
    int m_size = 0;
    TFieldKind m_kind = fkData;
    bool m_inKey = false;
    QPointer<TClientDataSet> m_lookupDataSet;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    bool m_lookupCache = false;
};

class TIntegerField : public TField
{
public:
    TIntegerField() : TField(ftInteger) {}
    QVariant Convert(const QVariant &value) const override;

protected:
    QString TextOf(const QVariant &value, bool display) const override;
};

class TFloatField : public TField
{
public:
    TFloatField() : TField(ftFloat) {}
    QVariant Convert(const QVariant &value) const override;

protected:
    QString TextOf(const QVariant &value, bool display) const override;
};

class TStringField : public TField
{
public:
    TStringField() : TField(ftString) { SetSize(20); }
    QVariant Convert(const QVariant &value) const override;

protected:
    explicit TStringField(TFieldType type) : TField(type) { SetSize(20); }
    int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};

class TWideStringField : public TStringField
{
public:
    TWideStringField() : TStringField(ftWideString) {}
};

class TDateTimeField : public TField
{
public:
    TDateTimeField() : TField(ftDateTime) {}
    QVariant Convert(const QVariant &value) const override;

protected:
    int DefaultDisplayWidth() const override { return 18; }
    QString TextOf(const QVariant &value, bool display) const override;
};

class TBooleanField : public TField
{
public:
    TBooleanField() : TField(ftBoolean) {}
    QVariant Convert(const QVariant &value) const override;

protected:
    int DefaultDisplayWidth() const override { return 5; }
    QString TextOf(const QVariant &value, bool display) const override;
};
