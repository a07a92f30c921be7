#pragma once
// The ten providers the workstation's client data sets are bound to. Each opens and executes the
// statements it is sent; two of them also apply change logs to their table.

#include <QString>

namespace dalsrv {

struct Provider
{
    const char *name;
    // The table whose key identifies the provider's rows, and that key column: an open reply marks
    // the fields read from it, so a client's refresh finds a record again. nullptr for a provider
    // of free queries.
    const char *table;
    const char *key; // given by the server on insert
    bool applies;    // takes change logs for that table
};

// nullptr for a name that is not a provider.
const Provider *findProvider(const QString &name);

}
