#pragma once
// The ten providers the workstation's client data sets are bound to. Each opens and executes the
// statements it is sent; two of them also apply change logs to their table.

#include <QString>

namespace dalsrv {

struct Provider
{
    const char *name;
    const char *table; // table an apply writes to; nullptr when the provider applies nothing
    const char *key;   // key column of that table, given by the server on insert
};

// nullptr for a name that is not a provider.
const Provider *findProvider(const QString &name);

}
