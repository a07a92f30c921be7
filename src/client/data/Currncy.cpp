/*
 * Maps the stored currency choice to list names, abbreviations and the amount in words. Each
 * getter that depends on the choice reads the setting anew through GetSelCurrncy. Codes other than
 * 0 and 1 give empty text.
 */
#include "Currncy.h"

#include "SumToPropis.h"
#include "core/Utilities.h"
#include "platform/Exception.h"

namespace {
enum : std::uint8_t { kRouble = 0, kHryvnia = 1 };
}

const QStringList &TCurrncy::GetCurrencyNames()
{
    // The list is cleared before refilling, so repeated calls do not grow it; the returned
    // reference refers to the object's own member.
    FNames.clear();
    FNames << QStringLiteral("рубль") << QStringLiteral("гривна");
    return FNames;
}

QString TCurrncy::GetCurrAbbrev()
{
    switch (GetSelCurrncy()) {
    case kRouble:
        return QStringLiteral("руб");
    case kHryvnia:
        return QStringLiteral("грн");
    default:
        return QString();
    }
}

QString TCurrncy::GetKopAbbrev()
{
    const std::uint8_t selected = GetSelCurrncy();
    return selected == kRouble || selected == kHryvnia ? QStringLiteral("коп") : QString();
}

QString TCurrncy::SumInWords(Currency Value)
{
    switch (GetSelCurrncy()) {
    case kRouble:
        return SumToPropisRub(Value);
    case kHryvnia:
        return SumToPropisGrn(Value);
    default:
        return QString();
    }
}

std::uint8_t TCurrncy::GetSelCurrncy() const
{
    // Only the low byte of the stored number counts.
    const int stored = StrToInt(ReadSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"),
                                            QStringLiteral("0")));
    // Example: a stored 257 gives 1, hryvnia; a stored -1 gives 255, no currency.
    return std::uint8_t(stored & 0xFF);
}

std::shared_ptr<ICurrncy> NewCurrncy() { return std::make_shared<TCurrncy>(); }
