#pragma once
// The shop's database: tables, views, demo data and the large catalogue of the benchmarks.

#include <QString>

class QDate;

namespace dalsrv {

class Database;

// Creates every table, view and index that is missing; leaves existing data alone.
void createSchema(Database &db);
// True for a table or view of the shop, which the workstation's statements may name; the server's
// own tables and SQLite's are none of them.
bool isShopTable(const QString &name);
// Seeds a small shop (sellers, units, a few hundred goods, traders, buyers) unless the database was
// seeded before or already holds goods or sellers; returns whether it seeded. A demo database also
// gets today's documents of its first seller when he has none today (see seedDemoDay).
bool seedDemo(Database &db, const QDate &today);
// Adds `count` goods with generated names, prices and stock (units are added when missing).
void generateCatalogue(Database &db, int count);

}
