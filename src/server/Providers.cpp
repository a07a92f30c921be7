/*
 * Holds the fixed table of the server's providers and looks one up by name.
 */
#include "Providers.h"

namespace dalsrv {

namespace {
const Provider kProviders[] = {
    {"provSelect", nullptr, nullptr, false},
    {"provExecute", nullptr, nullptr, false},
    {"provPerson", "Person", "idprsn", false},
    {"provTrader", "Rekvizit", "idr", false},
    {"provPokup", "Rekvizit", "idr", false},
    {"provGoods", "Goods", "idgoods", false},
    {"provEdizm", "Goods", "idgoods", false}, // one unit per goods item
    {"provFind", "Goods", "idgoods", false},
    {"provSales", "Sales", "idsl", true},
    {"provDetails", "Journal", "idoper", true},
};
}

// A linear, case-sensitive search; the pointer returned refers to the static table and stays valid
// for the program's life.
const Provider *findProvider(const QString &name)
{
    for (const Provider &p : kProviders)
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

}
