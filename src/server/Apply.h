#pragma once
// Applies a client's change log to one table in one transaction. Inserts write the columns the record
// carries except the key, which the server gives. Modifies and deletes find the row by its key and
// every original value the record carries, so a row another client changed in the meantime is an
// error for that record and is never overwritten. When the errors exceed maxErrors (-1: no limit)
// everything is rolled back.

#include "protocol/Messages.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace dalsrv {

class Database;

struct ApplyOutcome
{
    int errors = 0;
    QStringList messages;
    QList<int> failed; // indexes of the records not applied; every index after a rollback
    QVariantList keys; // per record: the key an applied insert was given, Null for any other
};

// Throws DatabaseError when the transaction itself cannot be run (busy, I/O) or its statements were
// stopped (Database::interruption()).
ApplyOutcome applyDelta(Database &db, const QString &table, const QString &key,
                        const QList<protocol::DeltaRecord> &delta, int maxErrors);

}
