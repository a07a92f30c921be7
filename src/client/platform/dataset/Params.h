#pragma once
// Parameters of a command text. ":name" in the text makes a parameter; the values travel to the
// server by position, one per occurrence in the text.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TParam
{
public:
    explicit TParam(const QString &name) : m_name(name) {}
    const QString &Name() const { return m_name; }
    const QVariant &Value() const { return m_value; }
    void SetValue(const QVariant &value) { m_value = value; }
    bool IsNull() const { return !m_value.isValid(); }
    void Clear() { m_value = QVariant(); }
    int AsInteger() const { return m_value.toInt(); }
    void SetAsInteger(int value) { m_value = value; }
    double AsFloat() const { return m_value.toDouble(); }
    void SetAsFloat(double value) { m_value = value; }
    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString &value) { m_value = value; }
    bool AsBoolean() const { return m_value.toBool(); }
    void SetAsBoolean(bool value) { m_value = value; }
    QDateTime AsDateTime() const { return m_value.toDateTime(); }
    void SetAsDateTime(const QDateTime &value) { m_value = value; }

private:
    QString m_name;
    QVariant m_value;
};

class TParams
{
public:
    TParams() = default;
    TParams(const TParams &) = delete;
    TParams &operator=(const TParams &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TParam &operator[](int index) { return *m_items.at(static_cast<size_t>(index)); }
    const TParam &operator[](int index) const { return *m_items.at(static_cast<size_t>(index)); }
    TParam &Items(int index) { return (*this)[index]; }
    TParam *FindParam(const QString &name) const; // names compared without regard to case
    TParam &ParamByName(const QString &name) const; // raises EDatabaseError naming it
    TParam &CreateParam(const QString &name);
    void Clear() { m_items.clear(); }

    // Replaces the list by the parameters of `sql`, keeping the values of those that stay.
    void ParseSQL(const QString &sql);
    // The values to send, one per ":name" in the text in order of appearance; without names in
    // the text, the parameters in list order.
    QVariantList Values() const;

private:
    std::vector<std::unique_ptr<TParam>> m_items;
    QStringList m_occurrences;
};

// The ":name" parameters of a statement in order of appearance (quoted text is skipped).
QStringList ParamNamesInSql(const QString &sql);
