#pragma once
// Texts in the shop's order of texts, each before the next, for the tests of both programs: a
// blank, signs, digits, Latin, then Cyrillic in the alphabets of Russian, Ukrainian and
// Belarusian. No two of them are equal without regard to case.

#include <QStringList>

namespace testenv {

inline QStringList textsInOrder()
{
    return {
        QStringLiteral(" я"),        // a blank before everything
        QStringLiteral("#1"),        // signs before digits
        QStringLiteral("1 кг"),      // a blank before any other character
        QStringLiteral("10"),
        QStringLiteral("2"),         // digit by digit, not by value
        QStringLiteral("apple"),
        QStringLiteral("Apple pie"), // the beginning of a text before the whole
        QStringLiteral("applesauce"),
        QStringLiteral("Cafe"),
        QStringLiteral("café"),      // é with e, after the plain letter
        QStringLiteral("CAFES"),
        QStringLiteral("zebra"),     // Latin before Cyrillic
        QStringLiteral("Абрикос"),
        QStringLiteral("гора"),
        QStringLiteral("Ґанок"),     // ґ after г
        QStringLiteral("дом"),
        QStringLiteral("ёа"),        // ё counts as е: "ёа" before "еб"
        QStringLiteral("еб"),
        QStringLiteral("Ёж"),
        QStringLiteral("ежевика"),
        QStringLiteral("Елка"),
        QStringLiteral("ёлка"),      // after the same word with е
        QStringLiteral("ель"),
        QStringLiteral("єнот"),      // є after е
        QStringLiteral("Жук"),
        QStringLiteral("индик"),
        QStringLiteral("іній"),      // и і ї й
        QStringLiteral("Їжак"),
        QStringLiteral("йод"),
        QStringLiteral("кит"),
        QStringLiteral("уж"),
        QStringLiteral("ўа"),        // ў after у, long before я
        QStringLiteral("фара"),
        QStringLiteral("ЯБЛОКО"),
        QStringLiteral("яя"),
    };
}

}
