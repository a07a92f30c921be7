#pragma once
// An amount of money written out in words, as the goods check prints it after its total:
// "двадцать один рубль 22 копейки".

#include "platform/Currency.h"

#include <QString>

QString SumToPropisRub(Currency Value);
QString SumToPropisGrn(Currency Value);

// An amount as it is read out: its sign, the whole units and the kopecks (0 to 99), after the one
// rounding to kopecks of Currency::RoundedToKopecks; a fraction from ,995 on is carried into the
// whole units.
struct AmountParts
{
    bool negative = false;
    quint64 whole = 0;
    int kopecks = 0;
};
AmountParts splitAmount(Currency value);
