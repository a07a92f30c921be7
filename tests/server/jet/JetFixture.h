#pragma once
// A small shop database in memory with the tables the workstation's statements name, and helpers
// that render results as text so that tests compare whole answers at once.

#include "server/jet/Jet.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QString>

#include <memory>

namespace jetfixture {

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

// "Today" of every fixture: the server clock stands still at this moment.
QDateTime clockNow();

// An in-memory database with the Jet extensions, the schema and, when seeded, the sample shop.
Database open(bool seeded = true);

// Runs plain SQLite text (set-up and checks), failing the test on an error.
void exec(sqlite3 *db, const QString &sql);
// First column of the first row of a plain SQLite query, as text ("NULL" for Null).
QString scalar(sqlite3 *db, const QString &sql);

// Runs a Jet statement through compileForSqlite and execute.
jet::Result run(sqlite3 *db, const QString &sql, const QVariantList &params = {});

// "a|b; c|d": values joined by |, rows by "; ", Null as NULL, date-times with milliseconds.
QString rows(const jet::Result &result);
// "name:Type[:size], ..."
QString columns(const jet::Result &result);

}
