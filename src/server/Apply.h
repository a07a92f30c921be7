#pragma once
// Applies a client's change log to one table in one transaction. Inserts write the columns the record
// carries except the key, which the server gives. Modifies and deletes find the row by its key and
// every original value the record carries, so a row another client changed in the meantime is an
// error for that record and is never overwritten. When the errors exceed maxErrors (-1: no limit)
// everything is rolled back.

#include "protocol/Messages.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace protocol { class DeltaReader; }

namespace dalsrv {

class Database;

struct ApplyOutcome
{
    int errors = 0;
    QStringList messages; // of the first protocol::MaxApplyMessages errors
    QList<int> failed; // indexes of the records not applied; every index after a rollback
    QList<std::optional<qint64>> keys; // per record: the key an applied insert was given; none after a rollback
};

// Throws DatabaseError when the transaction itself cannot be run (busy, I/O) or its statements were
// stopped (Database::interruption()), ProtocolError for a malformed record; nothing is kept then.
// `beforeCommit` sees the outcome before the transaction ends: what it throws rolls the apply back,
// so an answer that cannot be given leaves nothing applied.
// A `token` names the apply: an apply kept under it is kept with its outcome, in the same
// transaction, and an apply sent again under the same token applies nothing and has that outcome.
ApplyOutcome applyDelta(Database &db, const QString &table, const QString &key, protocol::DeltaReader &delta,
                        int maxErrors, const std::function<void(const ApplyOutcome &)> &beforeCommit = {},
                        const QString &token = {});
ApplyOutcome applyDelta(Database &db, const QString &table, const QString &key,
                        const QList<protocol::DeltaRecord> &delta, int maxErrors);

}
