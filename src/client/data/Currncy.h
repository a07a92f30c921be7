#pragma once
// The shop's currency as the user chose it in the preferences (rouble or hryvnia): its names for the
// preferences list, the abbreviations of the unit and of its hundredth, and an amount in words.
// Every call that depends on the choice reads the setting anew; make a new object for each use.

#include "platform/Currency.h"

#include <QStringList>
#include <cstdint>
#include <memory>

class ICurrncy
{
public:
    virtual ~ICurrncy() = default;
    // "рубль", "гривна": the position in the list is the value the preferences store.
    virtual const QStringList &GetCurrencyNames() = 0;
    virtual QString GetCurrAbbrev() = 0;
    virtual QString GetKopAbbrev() = 0;
    virtual QString SumInWords(Currency Value) = 0;
};

class TCurrncy : public ICurrncy
{
public:
    const QStringList &GetCurrencyNames() override;
    QString GetCurrAbbrev() override;
    QString GetKopAbbrev() override;
    QString SumInWords(Currency Value) override;

private:
    // 0 rouble, 1 hryvnia, anything else no currency. A stored text that is not a whole number
    // raises EConvertError.
    std::uint8_t GetSelCurrncy() const;

    QStringList FNames;
};

std::shared_ptr<ICurrncy> NewCurrncy();
