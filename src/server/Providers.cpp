#include "Providers.h"

namespace dalsrv {

namespace {
const Provider kProviders[] = {
    {"provSelect", nullptr, nullptr}, {"provExecute", nullptr, nullptr}, {"provPerson", nullptr, nullptr},
    {"provTrader", nullptr, nullptr}, {"provPokup", nullptr, nullptr},   {"provGoods", nullptr, nullptr},
    {"provEdizm", nullptr, nullptr},  {"provFind", nullptr, nullptr},    {"provSales", "Sales", "idsl"},
    {"provDetails", "Journal", "idoper"},
};
}

const Provider *findProvider(const QString &name)
{
    for (const Provider &p : kProviders)
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

}
