// Stand-in while the SQL front end is not part of the build: every statement is refused with a
// syntax error; the JET collation exists so the schema can be created.

#include "jet/Jet.h"

#include <QString>
#include <sqlite3.h>

namespace jet {

class Plan
{
};

SyntaxError::SyntaxError(const QString &message, int position)
    : std::runtime_error(message.toStdString()), m_message(message), m_position(position) {}
ExecutionError::ExecutionError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

std::shared_ptr<const Plan> compileForSqlite(const QString &)
{
    throw SyntaxError(QStringLiteral("the SQL front end is not available"), 1);
}

int parameterCount(const Plan &) { return 0; }
bool isQuery(const Plan &) { return false; }

void registerSqliteExtensions(sqlite3 *db, std::function<QDateTime()>)
{
    sqlite3_create_collation(db, "JET", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        return QString::fromUtf8(static_cast<const char *>(a), n1)
            .compare(QString::fromUtf8(static_cast<const char *>(b), n2), Qt::CaseInsensitive);
    });
}

Result execute(sqlite3 *, const Plan &, const QVariantList &) { return {}; }

}
