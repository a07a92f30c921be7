// The goods search of the data object: the statement over the goods table, its order and clearing.

#include "MidasData.h"

#include "core/Utilities.h"
#include "data/MidasDataInternals.h"
#include "platform/Currency.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"

using midas::isNull;
using midas::kFindSql;

namespace {

// A currency value in full, with a point and no trailing zeros ("12.5", "-0.0001"): exact, where a
// double would round.
QString currencyText(Currency value)
{
    // Works on the raw scaled integer rather than a double, so every stored digit is kept. At a
    // scale of 10000, raw 125000 gives 12 and fraction 5000, padded to "5000" and trimmed to "5",
    // which reads "12.5".
    const qint64 raw = value.Raw();
    // The negation is done in unsigned arithmetic, which wraps by definition, so even the most
    // negative raw value gets its true magnitude.
    const quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    QString text = QString::number(magnitude / Currency::Scale);
    if (const quint64 fraction = magnitude % Currency::Scale) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    // The sign goes on last, so a value between -1 and 0 still reads "-0.0001".
    return raw < 0 ? QLatin1Char('-') + text : text;
}

// True for the integer and character types, which PriceToSql writes as integer text with no
// decimals.
bool isIntegral(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Char16:
    case QMetaType::Char32:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PriceToSql(const QVariant &Price)
{
    const QMetaType type = Price.metaType();
    if (type == QMetaType::fromType<Currency>())
        return currencyText(Price.value<Currency>());
    // Unsigned long types go through toULongLong, so values above the signed 64-bit range do not
    // come out negative.
    if (isIntegral(type))
        return type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong
                   ? QString::number(Price.toULongLong())
                   : QString::number(Price.toLongLong());
    if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Gives fifteen significant digits in the current locale with no group separators. A
        // locale with a decimal comma has that comma turned into the point the statement needs.
        QString text = locale.toString(Price.toDouble(), 'g', 15);
        const int comma = text.indexOf(QLatin1Char(','));
        if (comma >= 0)
            text[comma] = QLatin1Char('.');
        return text;
    }
    // Any other type gives the same text that Find puts into both bounds when nothing is sought.
    return QStringLiteral("-1000000");
}

void TMidasData::ResetFindParams()
{
    cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("%%"));
    cdstFind->ParamByName(QStringLiteral("mark")).SetAsString(QStringLiteral("%%"));
}

void TMidasData::Find(const QVariant &Id, const QVariant &Mark, const QVariant &Price)
{
    const auto givenText = [](const QVariant &v) { return !isNull(v) && v.toString() != QString(); };
    const bool given = givenText(Id) || givenText(Mark) || !isNull(Price);
    if (given) {
        if (isNull(Price)) {
            // With no price, the statement's two bounds take 0 and 10000000. A given price fills
            // both bounds with the same text.
            cdstFind->SetCommandText(Format(kFindSql, {QStringLiteral("0"), QStringLiteral("10000000")}));
        } else {
            const QString s = PriceToSql(Price);
            cdstFind->SetCommandText(Format(kFindSql, {s, s}));
        }
        // Both patterns go back to "%%" first, so a criterion left out of this call does not keep
        // the previous call's text.
        ResetFindParams();
        // An id matches from its start, while a mark matches anywhere in the name.
        if (!isNull(Id))
            cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(Id.toString() + QLatin1Char('%'));
        if (!isNull(Mark))
            cdstFind->ParamByName(QStringLiteral("mark"))
                .SetAsString(QLatin1Char('%') + Mark.toString() + QLatin1Char('%'));
    } else {
        cdstFind->SetCommandText(Format(kFindSql, {QStringLiteral("-1000000"), QStringLiteral("-1000000")}));
        cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("Foo"));
        cdstFind->ParamByName(QStringLiteral("mark")).SetAsString(QStringLiteral("Foo"));
    }
    Reopen(*cdstFind);
    if (cdstFind->RecordCount() > 0)
        SendCommand(cmdFoundGoods);
}

void TMidasData::ClearFind() { cdstFind->Close(); }

void TMidasData::SetFindOrder(const QString &FieldName) { cdstFind->SetIndexFieldNames(FieldName); }

