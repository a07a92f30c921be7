#include "RequestHandler.h"

#include "Apply.h"
#include "Database.h"
#include "Providers.h"
#include "jet/Jet.h"
#include "protocol/Error.h"
#include "protocol/Frame.h"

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

QString syntaxMessage(const jet::SyntaxError &e)
{
    const QString position = QStringLiteral("position %1").arg(e.position());
    if (e.message().contains(position))
        return e.message();
    return QStringLiteral("%1 (at %2)").arg(e.message(), position);
}

}

QByteArray RequestHandler::handle(const Request &request)
{
    const QVariant id(request.id);
    const bool statementOp = request.op == QLatin1String(op::Open) || request.op == QLatin1String(op::Execute)
        || request.op == QLatin1String(op::Apply);
    if (!statementOp && request.op != QLatin1String(op::Request))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownOperation),
                                      QStringLiteral("unknown operation \"%1\"").arg(request.op)));
    if ((statementOp || !request.provider.isEmpty()) && !findProvider(request.provider))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownProvider),
                                      QStringLiteral("unknown provider \"%1\"").arg(request.provider)));
    try {
        if (request.op == QLatin1String(op::Open))
            return open(request);
        if (request.op == QLatin1String(op::Execute))
            return encodeFrame(execute(request));
        if (request.op == QLatin1String(op::Apply))
            return encodeFrame(apply(request));
        return dataReplyFrame(request.id, request.data);
    } catch (const jet::SyntaxError &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Syntax), syntaxMessage(e)));
    } catch (const jet::ExecutionError &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Execution), e.message()));
    } catch (const DatabaseError &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Execution), e.message()));
    } catch (const ProtocolError &e) { // also a result beyond the frame limit
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Protocol), e.message()));
    } catch (const std::exception &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Internal), QString::fromUtf8(e.what())));
    }
}

QByteArray RequestHandler::open(const Request &request)
{
    const auto plan = jet::compileForSqlite(request.sql);
    if (!jet::isQuery(*plan))
        throw jet::ExecutionError(QStringLiteral("the statement returns no rows; send it with execute"));
    Transaction tx(m_db, Transaction::Deferred); // one snapshot for the whole result
    m_lastRows.clear();
    jet::Result result = jet::execute(m_db.handle(), *plan, request.params);
    tx.commit();
    QList<FieldInfo> fields;
    fields.reserve(result.columns.size());
    for (const jet::Column &c : result.columns)
        fields.append({c.name, fieldType(c.type), c.size});
    QByteArray frame = openReplyFrame(request.id, fields, result.rows);
    // A large result takes a while to free: do it after the reply has gone out.
    m_lastRows = std::move(result.rows);
    return frame;
}

QCborMap RequestHandler::execute(const Request &request)
{
    const auto plan = jet::compileForSqlite(request.sql);
    // Take the write lock at once: a read lock upgraded later could fail on a busy database.
    Transaction tx(m_db, jet::isQuery(*plan) ? Transaction::Deferred : Transaction::Immediate);
    const jet::Result result = jet::execute(m_db.handle(), *plan, request.params);
    tx.commit();
    return executeReply(request.id, result.rowsAffected);
}

QCborMap RequestHandler::apply(const Request &request)
{
    const Provider *provider = findProvider(request.provider);
    if (!provider->table)
        return errorReply(QVariant(request.id), QLatin1String(errorclass::UnknownOperation),
                          QStringLiteral("provider \"%1\" does not apply updates").arg(request.provider));
    const ApplyOutcome outcome = applyDelta(m_db, QLatin1String(provider->table), QLatin1String(provider->key),
                                            request.delta, request.maxErrors);
    return applyReply(request.id, outcome.errors, outcome.messages, outcome.failed);
}

}
