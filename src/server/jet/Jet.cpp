// Compilation of Jet statements for SQLite, with a cache of compiled plans keyed by the text:
// the workstation sends the same few statements over and over.

#include "Jet.h"

#include "Parser.h"
#include "SqliteEmitter.h"
#include "Tokenizer.h"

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

namespace {

// What a cached plan keeps in memory, near enough: its key text and the texts of the plan.
qsizetype planBytes(const QString &sql, const Plan &plan)
{
    qsizetype bytes = 256 + sql.size() * qsizetype(sizeof(QChar)) + plan.sql.size() + plan.valuesSql.size();
    for (const Plan::TableWrite &w : plan.writes)
        bytes += 64 + w.sql.size();
    for (const ColumnHint &h : plan.hints)
        bytes += 64 + h.sourceColumn.size() * qsizetype(sizeof(QChar));
    for (const TableName &t : plan.tables)
        bytes += 32 + t.name.size() * qsizetype(sizeof(QChar));
    return bytes;
}

}

std::shared_ptr<const Plan> compileForSqlite(const QString &sql)
{
    // Bounded by count and by bytes: texts made with Format vary, and a statement may be megabytes
    // long. The workstation's statements are a few hundred bytes; one far larger is not kept.
    constexpr qsizetype CacheEntries = 512;
    constexpr qsizetype CacheBytes = 8 * 1024 * 1024;
    constexpr qsizetype LargestKept = CacheBytes / 64;
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Plan>> cache;
    static qsizetype cachedBytes = 0;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.constFind(sql); it != cache.constEnd())
            return it.value();
    }
    auto plan = std::make_shared<const Plan>(emitSqlite(parse(sql)));
    const qsizetype bytes = planBytes(sql, *plan);
    if (bytes > LargestKept)
        return plan;
    std::lock_guard lock(mutex);
    if (cache.size() >= CacheEntries || cachedBytes + bytes > CacheBytes) {
        cache.clear();
        cachedBytes = 0;
    }
    if (!cache.contains(sql)) {
        cache.insert(sql, plan);
        cachedBytes += bytes;
    }
    return plan;
}

int parameterCount(const Plan &plan)
{
    return plan.parameterCount;
}

void checkTables(const Plan &plan, const std::function<bool(const QString &name)> &reachable)
{
    for (const TableName &t : plan.tables)
        if (!reachable(t.name))
            throw SyntaxError(QStringLiteral("Unknown table '%1'").arg(shownText(t.name)), t.position);
}

bool isQuery(const Plan &plan)
{
    return plan.kind == Plan::Query;
}

}
