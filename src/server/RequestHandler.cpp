#include "RequestHandler.h"

#include "Apply.h"
#include "Database.h"
#include "Providers.h"
#include "jet/Jet.h"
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

}

QByteArray RequestHandler::handle(const Request &request)
{
    const QVariant id(request.id);
    const bool statementOp = request.op == QLatin1String(op::Open) || request.op == QLatin1String(op::Execute)
        || request.op == QLatin1String(op::Apply);
    if (!statementOp && request.op != QLatin1String(op::Request))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownOperation),
                                      QStringLiteral("unknown operation \"%1\"").arg(request.op)));
    // Every operation goes through a provider: a server without the one named is not the server the
    // client looks for, also for the connection check.
    if (!findProvider(request.provider))
        return encodeFrame(errorReply(id, QLatin1String(errorclass::UnknownProvider),
                                      request.provider.isEmpty()
                                          ? QStringLiteral("the request names no provider")
                                          : QStringLiteral("unknown provider \"%1\"").arg(request.provider)));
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
    } catch (const ProtocolError &e) { // also a result beyond the frame limit
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Protocol), e.message()));
    } catch (const std::exception &e) {
        return encodeFrame(errorReply(id, QLatin1String(errorclass::Internal), QString::fromUtf8(e.what())));
    }
}

namespace {

// Writes the rows of a query as they are read: no variant per value, texts stay in UTF-8.
class CborRows : public jet::RowVisitor
{
public:
    void beginRow(int columnCount) override
    {
        ++count;
        protocol::cbor::appendArrayHead(items, quint64(columnCount));
    }
    void null() override { protocol::cbor::appendNull(items); }
    void integer(qint64 value) override { protocol::cbor::appendInteger(items, value); }
    void real(double value) override { protocol::cbor::appendDouble(items, value); }
    void boolean(bool value) override { protocol::cbor::appendBool(items, value); }
    void text(const char *utf8, int length) override { protocol::cbor::appendUtf8(items, utf8, length); }
    void dateTime(const QDateTime &value) override { protocol::cbor::appendValue(items, QVariant(value)); }

    qint64 count = 0;
    QByteArray items;
};

}

QByteArray RequestHandler::open(const Request &request)
{
    const auto plan = jet::compileForSqlite(request.sql);
    if (!jet::isQuery(*plan))
        throw jet::ExecutionError(QStringLiteral("the statement returns no rows; send it with execute"));
    Transaction tx(m_db, Transaction::Deferred); // one snapshot for the whole result
    CborRows rows;
    const QList<jet::Column> columns = jet::executeQuery(m_db.handle(), *plan, request.params, rows);
    tx.commit();
    const Provider *provider = findProvider(request.provider);
    QList<FieldInfo> fields;
    fields.reserve(columns.size());
    for (const jet::Column &c : columns)
        fields.append({c.name, fieldType(c.type), c.size, isKey(*provider, c)});
    return openReplyFrame(request.id, fields, rows.count, rows.items);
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
    if (!provider->applies)
        return errorReply(QVariant(request.id), QLatin1String(errorclass::UnknownOperation),
                          QStringLiteral("provider \"%1\" does not apply updates").arg(request.provider));
    const ApplyOutcome outcome = applyDelta(m_db, QLatin1String(provider->table), QLatin1String(provider->key),
                                            request.delta, request.maxErrors);
    return applyReply(request.id, outcome.errors, outcome.messages, outcome.failed);
}

}
