/*
 * Finds the ":name" parameters of a command text and keeps their values, looked up by name for
 * setting and listed by occurrence for sending. ParseSQL rebuilds the list through ParamNamesInSql
 * and remembers each occurrence, and Values walks those occurrences so a name used twice sends its
 * value twice.
 */
#include "Params.h"

#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DataSetMessages.h"

QStringList ParamNamesInSql(const QString &sql)
{
    QStringList names;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside quotes or brackets every character is skipped until the closing one, so ':x' in a
        // literal makes no parameter.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char(':')) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')))
                ++end;
            // A colon not followed by a name character gives nothing; "a = :p OR b = :p" gives "p"
            // twice.
            if (end > i + 1)
                names << sql.mid(i + 1, end - i - 1);
            i = end - 1;
        }
    }
    return names;
}

TParam *TParams::FindParam(const QString &name) const
{
    // Linear scan; the first match wins.
    for (const auto &p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    if (TParam *p = FindParam(name))
        return *p;
    throw EDatabaseError(dsmsg::ParamNotFound(name));
}

TParam &TParams::CreateParam(const QString &name)
{
    // No check for an existing name, so a duplicate is simply added at the end.
    m_items.push_back(std::make_unique<TParam>(name));
    return *m_items.back();
}

void TParams::ParseSQL(const QString &sql)
{
    std::vector<std::unique_ptr<TParam>> old = std::move(m_items);
    // Leaves the list empty whatever the move left in it.
    m_items.clear();
    m_occurrences = ParamNamesInSql(sql);
    for (const QString &name : std::as_const(m_occurrences)) {
        // Each name gets one parameter, in order of its first appearance.
        if (FindParam(name))
            continue;
        TParam &param = CreateParam(name);
        // A value survives only when the new text still names its parameter; with several old
        // matches the last one wins.
        for (const auto &p : old)
            if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
                param.SetValue(p->Value());
    }
}

QVariantList TParams::Values() const
{
    QVariantList values;
    // With no names parsed, e.g. parameters only made by CreateParam, the list order is what is
    // sent.
    if (m_occurrences.isEmpty()) {
        for (const auto &p : m_items)
            values << p->Value();
        return values;
    }
    for (const QString &name : m_occurrences) {
        const TParam *p = FindParam(name);
        // For ":a, :b, :a" this gives a, b, a; a name without a parameter sends Null.
        values << (p ? p->Value() : QVariant());
    }
    return values;
}
