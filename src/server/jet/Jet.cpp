// Compilation of Jet statements for SQLite, with a cache of compiled plans keyed by the text:
// the workstation sends the same few statements over and over.

#include "Jet.h"

#include "Parser.h"
#include "SqliteEmitter.h"

#include <QHash>

#include <mutex>

namespace jet {

SyntaxError::SyntaxError(const QString &message, int position)
    : std::runtime_error(QStringLiteral("%1 at position %2").arg(message, QString::number(position)).toStdString()),
      m_message(QStringLiteral("%1 at position %2").arg(message, QString::number(position))),
      m_position(position)
{
}

ExecutionError::ExecutionError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

std::shared_ptr<const Plan> compileForSqlite(const QString &sql)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Plan>> cache;
    constexpr qsizetype cacheLimit = 512;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.constFind(sql); it != cache.constEnd())
            return it.value();
    }
    auto plan = std::make_shared<const Plan>(emitSqlite(parse(sql)));
    std::lock_guard lock(mutex);
    if (cache.size() >= cacheLimit) // texts made with Format vary; keep the cache bounded
        cache.clear();
    cache.insert(sql, plan);
    return plan;
}

int parameterCount(const Plan &plan)
{
    return plan.parameterCount;
}

bool isQuery(const Plan &plan)
{
    return plan.kind == Plan::Query;
}

}
