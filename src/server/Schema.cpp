#include "Schema.h"

#include "Database.h"
#include "DemoData.h"

#include <QStringList>

#include <cstdio>

namespace dalsrv {

namespace {

// Declared types tell the SQL front end the column kinds: INTEGER, DOUBLE, VARCHAR(n), DATETIME
// (stored as text) and BOOLEAN (-1/0). Text compares and sorts case-insensitively through JET.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Person ("
    " idprsn INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name VARCHAR(50) COLLATE JET)",

    "CREATE TABLE IF NOT EXISTS Rekvizit ("
    " idr INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name VARCHAR(100) COLLATE JET,"
    " nik VARCHAR(50) COLLATE JET,"
    " special INTEGER)",

    "CREATE TABLE IF NOT EXISTS Edizm ("
    " ided INTEGER PRIMARY KEY AUTOINCREMENT,"
    " ed VARCHAR(10) COLLATE JET)",

    "CREATE TABLE IF NOT EXISTS Goods ("
    " idgoods INTEGER PRIMARY KEY AUTOINCREMENT,"
    " mark VARCHAR(255) COLLATE JET,"
    " ided INTEGER,"
    " price DOUBLE,"
    " hidden BOOLEAN NOT NULL DEFAULT 0,"
    " rest1 DOUBLE NOT NULL DEFAULT 0,"
    " zak DOUBLE,"
    " catnomer VARCHAR(50) COLLATE JET)",

    "CREATE TABLE IF NOT EXISTS Sales ("
    " idsl INTEGER PRIMARY KEY AUTOINCREMENT,"
    " idprsn INTEGER,"
    " idpokup INTEGER NOT NULL DEFAULT 0,"
    " saledata DATETIME,"
    " saletime DATETIME,"
    " idkind INTEGER,"
    " done BOOLEAN NOT NULL DEFAULT 0,"
    " revision INTEGER NOT NULL DEFAULT 0)",

    "CREATE INDEX IF NOT EXISTS SalesByDay ON Sales(saledata, idprsn)",

    // Journal rows outlive their document: they are the record of the stock moves.
    "CREATE TABLE IF NOT EXISTS Journal ("
    " idoper INTEGER PRIMARY KEY AUTOINCREMENT,"
    " idsl INTEGER,"
    " idgoods INTEGER,"
    " idnakl INTEGER,"
    " amount DOUBLE,"
    " price DOUBLE,"
    " zak DOUBLE,"
    " catnomer VARCHAR(50) COLLATE JET,"
    " saletime DATETIME,"
    " frest DOUBLE)",

    "CREATE INDEX IF NOT EXISTS JournalBySale ON Journal(idsl)",

    "CREATE TABLE IF NOT EXISTS Naklad ("
    " idnakl INTEGER PRIMARY KEY AUTOINCREMENT,"
    " data DATETIME,"
    " idow INTEGER,"
    " otkogo INTEGER,"
    " komu INTEGER,"
    " idk INTEGER,"
    " done BOOLEAN NOT NULL DEFAULT 0,"
    " idprsn INTEGER)",

    "CREATE INDEX IF NOT EXISTS NakladByDay ON Naklad(data, idprsn)",

    "CREATE VIEW IF NOT EXISTS SrvrTime AS SELECT dalsrv_servertime() AS servertime",

    // The rows of a document; deleting a document's rows here deletes them from Journal.
    "CREATE VIEW IF NOT EXISTS SaleDetail AS"
    " SELECT idoper, idsl, idgoods, idnakl, amount, price FROM Journal",

    "CREATE TRIGGER IF NOT EXISTS SaleDetailDelete INSTEAD OF DELETE ON SaleDetail"
    " BEGIN DELETE FROM Journal WHERE idoper = OLD.idoper; END",

    // What the server did to this file beyond the schema (the demo seeding).
    "CREATE TABLE IF NOT EXISTS DalsrvInfo (name TEXT PRIMARY KEY, value TEXT)",

    // The outcomes of the applies kept, by the token their till gave them: an apply whose answer
    // was lost on the way is sent again under its token, and is not applied twice. Kept two days.
    "CREATE TABLE IF NOT EXISTS DalsrvApplies (token TEXT PRIMARY KEY, outcome TEXT NOT NULL, at TEXT NOT NULL)",
    "DELETE FROM DalsrvApplies WHERE at < datetime('now', '-2 days')",
};

// A paid document is closed for good: its rows moved the stock and went into the day's invoice, its
// time and buyer are on the goods check. A second till of the seller may still show it open and save
// rows, write the invoice or pay it again; the database refuses each such change inside the statement
// that makes it (an apply's record, a statement of the workstation, a row of an update over a join,
// the delete through SaleDetail), so no path goes around the rule and the statement's transaction
// keeps none of its other writes. Deleting a document stays allowed: the start-up purge removes paid
// documents of earlier days, and their rows stay as the record of the stock moves. Done is Jet's
// Boolean: paid when not 0; Null is open.
const char kPaidRows[] = "Документ уже оплачен: его строки нельзя изменить";
const char kPaidDocument[] = "Документ уже оплачен";

// A row belongs to a document: one written for a document that another till has deleted (or a
// purge has removed) would be sold under none.
const char kNoDocument[] = "Документ удалён: в него нельзя записать строки";

// A row whose stock has moved (it is linked to the day's invoice) is the record of that move: it
// stays as it moved until its document is paid. Only a payment cut short by an older version of the
// system leaves such rows in an open document; paying it again completes it.
const char kMovedRow[] = "Строки документа уже проведены по складу: их нельзя изменить или удалить, документ можно только оплатить";

// Each trigger refuses with its message in place of %1.
struct Rule
{
    const char *sql;
    const char *message;
};

const Rule kDocumentRowRules[] = {
    {"CREATE TRIGGER IF NOT EXISTS PaidDocumentRowInsert BEFORE INSERT ON Journal"
     " WHEN (SELECT done FROM Sales WHERE idsl = NEW.idsl) <> 0"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kPaidRows},

    // Into a paid document or out of one, as well as within it.
    {"CREATE TRIGGER IF NOT EXISTS PaidDocumentRowUpdate BEFORE UPDATE ON Journal"
     " WHEN (SELECT done FROM Sales WHERE idsl = OLD.idsl) <> 0 OR (SELECT done FROM Sales WHERE idsl = NEW.idsl) <> 0"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kPaidRows},

    {"CREATE TRIGGER IF NOT EXISTS PaidDocumentRowDelete BEFORE DELETE ON Journal"
     " WHEN (SELECT done FROM Sales WHERE idsl = OLD.idsl) <> 0"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kPaidRows},

    // Nothing changes a document after its payment, the payment least of all: a second one would
    // move its time.
    {"CREATE TRIGGER IF NOT EXISTS PaidDocumentUpdate BEFORE UPDATE ON Sales"
     " WHEN OLD.done <> 0"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kPaidDocument},

    {"CREATE TRIGGER IF NOT EXISTS MissingDocumentRowInsert BEFORE INSERT ON Journal"
     " WHEN NOT EXISTS (SELECT 1 FROM Sales WHERE idsl = NEW.idsl)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kNoDocument},

    {"CREATE TRIGGER IF NOT EXISTS MissingDocumentRowUpdate BEFORE UPDATE ON Journal"
     " WHEN NOT EXISTS (SELECT 1 FROM Sales WHERE idsl = NEW.idsl)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kNoDocument},

    // Of an open document: a paid one's rows are refused by the rules above.
    {"CREATE TRIGGER IF NOT EXISTS MovedRowUpdate BEFORE UPDATE OF idsl, idgoods, amount, price ON Journal"
     " WHEN OLD.idnakl IS NOT NULL AND EXISTS (SELECT 1 FROM Sales WHERE idsl = OLD.idsl AND IFNULL(done, 0) = 0)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kMovedRow},

    {"CREATE TRIGGER IF NOT EXISTS MovedRowDelete BEFORE DELETE ON Journal"
     " WHEN OLD.idnakl IS NOT NULL AND EXISTS (SELECT 1 FROM Sales WHERE idsl = OLD.idsl AND IFNULL(done, 0) = 0)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kMovedRow},
};

// A document's revision counts the changes of what it sells (its rows' goods, quantities and prices,
// rows added and removed), so that a payment takes exactly the rows whose sum the seller confirmed:
// it names the revision it saw, and a document changed at another till since then is not paid. The
// stock move of the payment changes none of these columns.
const char *const kRevisionRules[] = {
    "CREATE TRIGGER IF NOT EXISTS DocumentRowAdded AFTER INSERT ON Journal"
    " BEGIN UPDATE Sales SET revision = revision + 1 WHERE idsl = NEW.idsl; END",

    "CREATE TRIGGER IF NOT EXISTS DocumentRowChanged AFTER UPDATE OF idsl, idgoods, amount, price ON Journal"
    " BEGIN UPDATE Sales SET revision = revision + 1 WHERE idsl IN (OLD.idsl, NEW.idsl); END",

    "CREATE TRIGGER IF NOT EXISTS DocumentRowRemoved AFTER DELETE ON Journal"
    " BEGIN UPDATE Sales SET revision = revision + 1 WHERE idsl = OLD.idsl; END",
};

// Only goods of the list are sold: a row of a goods that does not exist or is hidden (the tills never
// list hidden goods), or of no goods at all, has no name on the check, no place in the invoice and no
// stock to move. The rule holds for a row written and for a row's goods changed; the rows of goods
// hidden later stay as they were stored. Hidden is Jet's Boolean: listed when 0.
const char kNotForSale[] = "Товара нет в списке товаров: строку с ним нельзя сохранить";
const Rule kGoodsRules[] = {
    {"CREATE TRIGGER IF NOT EXISTS GoodsRowInsert BEFORE INSERT ON Journal"
     " WHEN NOT EXISTS (SELECT 1 FROM Goods WHERE idgoods = NEW.idgoods AND hidden = 0)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kNotForSale},
    {"CREATE TRIGGER IF NOT EXISTS GoodsRowUpdate BEFORE UPDATE OF idgoods ON Journal"
     " WHEN NEW.idgoods IS NOT OLD.idgoods AND NOT EXISTS (SELECT 1 FROM Goods WHERE idgoods = NEW.idgoods AND hidden = 0)"
     " BEGIN SELECT RAISE(ABORT, '%1'); END",
     kNotForSale},
};

// The tables and views the workstation's statements name.
const char *const kShopTables[] = {"Person", "Rekvizit", "Edizm", "Goods", "Sales",
                                   "Journal", "Naklad", "SrvrTime", "SaleDetail"};

// A shop invoice is one per day, owner, pair of counterparties, kind, state and seller: two tills of
// one seller that both find none and both insert one make the second insert fail, and that till then
// finds the first one's invoice. A database made before the rule may hold invoices that share their
// key; they are kept as they are, and the rule holds for the invoices made after them.
void createInvoiceKey(Database &db)
{
    Statement exists(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'NakladKey'"));
    exists.step();
    if (exists.columnInt(0) > 0)
        return;
    Statement shared(db, QStringLiteral(
        "SELECT max(last) FROM (SELECT max(idnakl) AS last FROM Naklad"
        " WHERE data IS NOT NULL AND idow IS NOT NULL AND otkogo IS NOT NULL AND komu IS NOT NULL"
        " AND idk IS NOT NULL AND done IS NOT NULL AND idprsn IS NOT NULL"
        " GROUP BY data, idow, otkogo, komu, idk, done, idprsn HAVING count(*) > 1)"));
    shared.step();
    const qint64 lastShared = shared.columnInt(0);
    QString sql = QStringLiteral("CREATE UNIQUE INDEX NakladKey ON Naklad(data, idow, otkogo, komu, idk, done, idprsn)");
    if (lastShared > 0) {
        sql += QStringLiteral(" WHERE idnakl > %1").arg(lastShared);
        std::fprintf(stderr, "dalsrv: invoices up to idnakl %lld share their keys; each invoice after them has a key of its own\n",
                     qlonglong(lastShared));
    }
    db.exec(sql);
}

// A database made before documents had a revision gets the column; its documents start at 0.
void addRevision(Database &db)
{
    Statement column(db, QStringLiteral("SELECT count(*) FROM pragma_table_info('Sales') WHERE name = 'revision'"));
    column.step();
    if (column.columnInt(0) == 0)
        db.exec(QStringLiteral("ALTER TABLE Sales ADD COLUMN revision INTEGER NOT NULL DEFAULT 0"));
}

bool isDemo(Database &db)
{
    Statement marker(db, QStringLiteral("SELECT count(*) FROM DalsrvInfo WHERE name = 'demo'"));
    marker.step();
    return marker.columnInt(0) > 0;
}

bool alreadySeeded(Database &db)
{
    Statement marker(db, QStringLiteral("SELECT count(*) FROM DalsrvInfo WHERE name = 'demo'"));
    marker.step();
    if (marker.columnInt(0) > 0)
        return true;
    Statement rows(db, QStringLiteral("SELECT (SELECT count(*) FROM Goods) + (SELECT count(*) FROM Person)"));
    rows.step();
    return rows.columnInt(0) > 0;
}

}

void createSchema(Database &db)
{
    Transaction tx(db, Transaction::Immediate);
    for (const char *sql : kSchema)
        db.exec(QString::fromUtf8(sql));
    // Also on a database made before the rules.
    addRevision(db);
    const auto install = [&db](const auto &rules) {
        for (const Rule &rule : rules)
            db.exec(QString::fromUtf8(rule.sql).arg(QString::fromUtf8(rule.message)));
    };
    install(kDocumentRowRules);
    install(kGoodsRules);
    for (const char *rule : kRevisionRules)
        db.exec(QString::fromUtf8(rule));
    createInvoiceKey(db);
    tx.commit();
}

bool isShopTable(const QString &name)
{
    for (const char *table : kShopTables)
        if (name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool seedDemo(Database &db, const QDate &today)
{
    Transaction tx(db, Transaction::Immediate);
    const bool fresh = !alreadySeeded(db);
    if (fresh) {
        seedDemoData(db);
        db.exec(QStringLiteral("INSERT INTO DalsrvInfo(name, value) VALUES('demo', datetime('now'))"));
    }
    // Every start of the demo gives its seller a working day to look at.
    if (fresh || isDemo(db))
        seedDemoDay(db, today);
    tx.commit();
    return fresh;
}

void generateCatalogue(Database &db, int count)
{
    Transaction tx(db, Transaction::Immediate);
    addCatalogue(db, count, false);
    tx.commit();
}

}
