#include "RequestHandler.h"

#include "Apply.h"
#include "Database.h"
#include "Providers.h"
#include "ResultStream.h"
#include "Schema.h"
#include "jet/Jet.h"
#include "protocol/DeltaReader.h"
#include "protocol/Error.h"
#include "protocol/Frame.h"
#include "protocol/RowCodec.h"

namespace dalsrv {

using namespace protocol;

namespace {

FieldType fieldType(jet::ColumnType type)
{
    switch (type) {
    case jet::ColumnType::Integer:
        return FieldType::Integer;
    case jet::ColumnType::Float:
        return FieldType::Float;
    case jet::ColumnType::Boolean:
        return FieldType::Boolean;
    case jet::ColumnType::DateTime:
        return FieldType::DateTime;
    case jet::ColumnType::String:
        break;
    }
    return FieldType::String;
}

// A column read straight from the provider's key column.
bool isKey(const Provider &provider, const jet::Column &column)
{
    return provider.key && column.originTable.compare(QLatin1String(provider.table), Qt::CaseInsensitive) == 0
        && column.originColumn.compare(QLatin1String(provider.key), Qt::CaseInsensitive) == 0;
}

QString syntaxMessage(const jet::SyntaxError &e)
{
    const QString position = QStringLiteral("position %1").arg(e.position());
    if (e.message().contains(position))
        return e.message();
    return QStringLiteral("%1 (at %2)").arg(e.message(), position);
}

// Compiles a statement of the workstation; it may name the shop's tables and views only.
std::shared_ptr<const jet::Plan> compile(const QString &sql)
{
    auto plan = jet::compileForSqlite(sql);
    jet::checkTables(*plan, isShopTable);
    return plan;
}

// A statement of a batch that changed another number of rows than the batch expected of it.
struct BatchConflict
{
    QString message;
};

}

QByteArray RequestHandler::handle(const Request &request, const FrameSink &sink)
{
    const QVariant id(request.id);
    const bool statementOp = request.op == QLatin1String(op::Open) || request.op == QLatin1String(op::Execute)
        || request.op == QLatin1String(op::Apply) || request.op == QLatin1String(op::Batch);
    if (!statementOp && request.op != QLatin1String(op::Request))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownOperation),
                                      QStringLiteral("unknown operation \"%1\"").arg(excerpt(request.op))));
    // Every operation goes through a provider: a server without the one named is not the server the
    // client looks for, also for the connection check.
    if (!findProvider(request.provider))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownProvider),
                                      request.provider.isEmpty()
                                          ? QStringLiteral("the request names no provider")
                                          : QStringLiteral("unknown provider \"%1\"").arg(excerpt(request.provider))));
    try {
        if (request.op == QLatin1String(op::Request))
            return dataReplyFrame(request.id, request.data);
        StatementDeadline deadline(m_db, m_statementTimeout);
        RequestTime time(m_db);
        if (request.op == QLatin1String(op::Open))
            return open(request, sink);
        if (request.op == QLatin1String(op::Execute))
            return encodeFrame(execute(request));
        if (request.op == QLatin1String(op::Batch))
            return encodeFrame(batch(request));
        return apply(request);
    } catch (const BatchConflict &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Conflict), e.message));
    } catch (const jet::SyntaxError &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Syntax), syntaxMessage(e)));
    } catch (const jet::ExecutionError &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Execution),
                                      interruptedMessage(e.message(), request.op == QLatin1String(op::Apply)
                                                                          ? QStringLiteral("the apply")
                                                                          : request.op == QLatin1String(op::Batch)
                                                                          ? QStringLiteral("the batch")
                                                                          : QStringLiteral("the statement"))));
    } catch (const ProtocolError &e) { // also a reply beyond the frame limit
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Protocol), e.message()));
    } catch (const std::exception &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Internal), QString::fromUtf8(e.what())));
    }
}

// A statement that was stopped says why, instead of SQLite's "interrupted" or "database is locked".
QString RequestHandler::interruptedMessage(const QString &message, const QString &what) const
{
    switch (m_db.interruption()) {
    case Interruption::None:
        break;
    case Interruption::Deadline:
        return QStringLiteral("%1 was stopped: it ran longer than the server's limit of %2 s")
            .arg(what).arg(double(m_statementTimeout.count()) / 1000.0);
    case Interruption::Stopping:
        return QStringLiteral("%1 was stopped: the server is stopping").arg(what);
    case Interruption::ClientGone:
        return QStringLiteral("%1 was stopped: the client has gone").arg(what);
    }
    return message;
}

QByteArray RequestHandler::open(const Request &request, const FrameSink &sink)
{
    const auto plan = compile(request.sql);
    if (!jet::isQuery(*plan))
        throw jet::ExecutionError(QStringLiteral("the statement returns no rows; send it with execute"));
    const Provider *provider = findProvider(request.provider);
    const auto fieldsOf = [provider](const QList<jet::Column> &columns) {
        QList<FieldInfo> fields;
        fields.reserve(columns.size());
        for (const jet::Column &c : columns)
            fields.append({c.name, fieldType(c.type), c.size, isKey(*provider, c)});
        return fields;
    };
    // Waiting for the client to take the rows read so far is not the statement's work.
    const auto send = [this, &sink](const QByteArray &frame) {
        DeadlinePause pause(m_db);
        return sink(frame);
    };
    Transaction tx(m_db, Transaction::Deferred); // one snapshot for the whole result
    ResultStream rows(request.id, fieldsOf, send);
    const QList<jet::Column> columns = jet::executeQuery(m_db.handle(), *plan, request.params, rows);
    tx.commit();
    return rows.finish(columns);
}

QCborMap RequestHandler::execute(const Request &request)
{
    const auto plan = compile(request.sql);
    if (jet::isQuery(*plan)) { // counted, never built
        Transaction tx(m_db, Transaction::Deferred);
        const qint64 count = jet::countRows(m_db.handle(), *plan, request.params);
        tx.commit();
        return executeReply(request.id, count);
    }
    // Take the write lock at once: a read lock upgraded later could fail on a busy database.
    Transaction tx(m_db, Transaction::Immediate);
    const jet::Result result = jet::execute(m_db.handle(), *plan, request.params);
    tx.commit();
    return executeReply(request.id, result.rowsAffected);
}

// Every statement is compiled before any runs, so a statement outside the dialect keeps the batch
// from starting. They run in order in one write transaction: a failure, a stop or a count other than
// a statement expects rolls back what the ones before it did.
QCborMap RequestHandler::batch(const Request &request)
{
    QList<std::shared_ptr<const jet::Plan>> plans;
    plans.reserve(request.statements.size());
    for (qsizetype i = 0; i < request.statements.size(); ++i) {
        try {
            plans.append(compile(request.statements[i].sql));
        } catch (const jet::SyntaxError &e) {
            throw jet::SyntaxError(QStringLiteral("statement %1 of the batch: %2").arg(i + 1).arg(syntaxMessage(e)),
                                   e.position());
        }
    }
    QList<qint64> counts;
    counts.reserve(plans.size());
    Transaction tx(m_db, Transaction::Immediate);
    for (qsizetype i = 0; i < plans.size(); ++i) {
        if (i > 0)
            m_db.checkStop();
        const BatchStatement &statement = request.statements[i];
        const qint64 count = jet::isQuery(*plans[i]) ? jet::countRows(m_db.handle(), *plans[i], statement.params)
                                                      : jet::execute(m_db.handle(), *plans[i], statement.params).rowsAffected;
        if (statement.rows && count != *statement.rows)
            throw BatchConflict{QStringLiteral("statement %1 of the batch came to %2 rows where %3 were expected: the "
                                               "rows were changed meanwhile, and nothing of the batch was kept")
                                    .arg(i + 1).arg(count).arg(*statement.rows)};
        counts.append(count);
    }
    tx.commit();
    return batchReply(request.id, counts);
}

QByteArray RequestHandler::apply(const Request &request)
{
    const Provider *provider = findProvider(request.provider);
    if (!provider->applies)
        return encodeFrame(errorReply(QVariant(request.id), QLatin1String(errorclass::UnknownOperation),
                                      QStringLiteral("provider \"%1\" does not apply updates").arg(request.provider)));
    // The answer is written before the commit: an apply that is kept is always answered as kept.
    QByteArray reply;
    DeltaReader delta = DeltaReader::of(request);
    applyDelta(m_db, QLatin1String(provider->table), QLatin1String(provider->key), delta, request.maxErrors,
               [&](const ApplyOutcome &outcome) {
                   reply = applyReplyFrame(request.id, outcome.errors, outcome.messages, outcome.failed, outcome.keys);
               },
               request.token);
    return reply;
}

}
