#pragma once
// Content of the demo shop and of generated catalogues; the caller holds the transaction.

class QDate;

namespace dalsrv {

class Database;

void seedDemoData(Database &db);
// Today's documents of the demo seller (the first by name), when he has none today: a paid sale, a
// paid return and an open sale of three rows, the open one last.
void seedDemoDay(Database &db, const QDate &today);
// Adds `count` goods. Demo goods get short shop names; a generated catalogue numbers its names.
void addCatalogue(Database &db, int count, bool demoNames);

}
