#pragma once
// Content of the demo shop and of generated catalogues; the caller holds the transaction.

namespace dalsrv {

class Database;

void seedDemoData(Database &db);
// Adds `count` goods. Demo goods get short shop names; a generated catalogue numbers its names.
void addCatalogue(Database &db, int count, bool demoNames);

}
