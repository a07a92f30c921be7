/*
 * Builds the in-memory shop that the Jet tests run against, and turns results into text. open
 * creates a database, registers the Jet functions and collation with a clock that stands still,
 * then runs the schema and, if asked, the sample rows. exec and scalar speak plain SQLite for
 * set-up and checks, while run sends a statement through the Jet compiler. rows and columns
 * flatten a Result into one string, so a test compares a whole answer in a single QCOMPARE.
 */
#include "JetFixture.h"

#include <QStringList>
#include <QTest>

namespace jetfixture {

namespace {

// Columns of names and codes use the JET collation, which exists only after
// registerSqliteExtensions has run on the connection, so this text must be executed after that
// call.
const char *schema = R"(
CREATE TABLE Person (idprsn INTEGER PRIMARY KEY, name VARCHAR(50) COLLATE JET);
CREATE TABLE Rekvizit (idr INTEGER PRIMARY KEY, name VARCHAR(100) COLLATE JET, nik VARCHAR(40) COLLATE JET,
                       special INTEGER);
CREATE TABLE Edizm (ided INTEGER PRIMARY KEY, ed VARCHAR(10) COLLATE JET);
CREATE TABLE Goods (idgoods INTEGER PRIMARY KEY, mark VARCHAR(100) COLLATE JET, ided INTEGER, price REAL,
                    hidden BOOLEAN, rest1 REAL, zak REAL, catnomer VARCHAR(30) COLLATE JET);
CREATE TABLE Sales (idsl INTEGER PRIMARY KEY, idprsn INTEGER, idpokup INTEGER, saledata DATETIME,
                    saletime DATETIME, idkind INTEGER, done BOOLEAN);
CREATE TABLE Journal (idoper INTEGER PRIMARY KEY, idsl INTEGER, idgoods INTEGER, idnakl INTEGER, amount REAL,
                      price REAL, zak REAL, catnomer VARCHAR(30) COLLATE JET, saletime DATETIME, frest REAL);
CREATE TABLE Naklad (idnakl INTEGER PRIMARY KEY, data DATETIME, idow INTEGER, otkogo INTEGER, komu INTEGER,
                     idk INTEGER, done BOOLEAN, idprsn INTEGER);
CREATE VIEW SrvrTime AS SELECT jet_now() AS servertime;
CREATE VIEW SaleDetail AS SELECT idoper, idsl FROM Journal;
CREATE TRIGGER SaleDetailDelete INSTEAD OF DELETE ON SaleDetail
BEGIN DELETE FROM Journal WHERE idoper = old.idoper; END;
)";

// The values pick edge cases: names with surrounding blanks, lower case and ё, a Null price and a
// Null hidden flag, booleans stored as -1 and 0, a sale whose done is Null, and one sale and one
// Naklad dated a day before the rest.
const char *sample = R"(
INSERT INTO Person VALUES (1, '  Сидоров '), (2, 'анна'), (3, 'Борис'), (4, 'ёжиков'), (5, 'Елена');
INSERT INTO Rekvizit VALUES (1, 'ООО Ромашка ', 'ромашка', 1), (2, 'ао Берёзка', 'берёзка', 1),
  (3, 'Zeta', 'zeta', 1), (5, 'Иванов И.И.', 'Иванов', 3), (6, 'Петров П.П.', 'петров', 3),
  (7, 'Ёлкин Е.Е.', 'Ёлкин', 3), (8, 'Агеев', 'агеев', 3);
INSERT INTO Edizm VALUES (1, 'шт'), (2, 'кг'), (3, 'л');
INSERT INTO Goods VALUES
  (1, 'Молоко 3,2%', 3, 45.5, 0, 10, 30, 'M-1'),
  (2, 'молоток', 1, 250, 0, 5, 180, 'T-2'),
  (12, 'Гвозди', 2, NULL, 0, 100, 1.5, NULL),
  (120, 'Краска белая', 3, 12.5, 0, 7, 9, 'K-120'),
  (121, 'КРАСКА синяя', 3, 12.49, -1, 7, 9, 'K-121'),
  (125, 'Ёлочная игрушка', 1, 12.51, 0, 3, 8, 'E-125'),
  (130, 'ёмкость', 1, 12.52, NULL, 4, 6, 'E-130');
INSERT INTO Sales VALUES
  (1, 1, 0, '2026-03-14 00:00:00.000', '2026-03-14 09:00:00.000', 2, -1),
  (2, 1, 0, '2026-03-14 00:00:00.000', '2026-03-14 09:10:00.000', 6, -1),
  (3, 1, 0, '2026-03-14 00:00:00.000', '2026-03-14 09:20:00.000', 2, 0),
  (4, 1, 5, '2026-03-14 00:00:00.000', '2026-03-14 09:30:00.000', 2, -1),
  (5, 2, 0, '2026-03-14 00:00:00.000', '2026-03-14 09:40:00.000', 2, -1),
  (6, 1, 0, '2026-03-13 00:00:00.000', '2026-03-13 18:00:00.000', 2, -1),
  (7, 1, 0, '2026-03-14 00:00:00.000', '2026-03-14 09:50:00.000', 7, NULL);
INSERT INTO Journal (idoper, idsl, idgoods, idnakl, amount, price) VALUES
  (1, 1, 1, 0, 2, 10), (2, 1, 2, 0, 1, 5.5), (3, 2, 1, 0, 1, 10), (4, 3, 1, 0, 3, 10), (5, 3, 2, 0, 1, 250),
  (6, 3, 1, 0, 2, 10), (7, 4, 1, 0, 1, 100), (8, 5, 1, 0, 1, 7), (9, 6, 1, 0, 1, 1000);
INSERT INTO Naklad VALUES
  (1, '2026-03-14 00:00:00.000', 1, 1, 0, 2, -1, 1),
  (2, '2026-03-13 00:00:00.000', 1, 1, 0, 2, -1, 1),
  (3, '2026-03-14 00:00:00.000', 1, 1, 5, 2, -1, 1),
  (4, '2026-03-14 00:00:00.000', 1, 1, 0, 2, 0, 2);
)";

// Spells a value so that equal answers give equal text; an invalid QVariant counts as Null, like a
// null one.
QString render(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::Double:
        // Twelve significant digits keep prices such as 12.49 exact while hiding binary noise: 0.1
        // + 0.2, held as 0.30000000000000004, prints as 0.3.
        return QString::number(v.toDouble(), 'g', 12);
    default:
        return v.toString();
    }
}

}

QDateTime clockNow()
{
    // A constant moment, so anything derived from the server clock gives the same answer on every
    // run.
    return QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30, 456));
}

Database open(bool seeded)
{
    sqlite3 *raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        qFatal("cannot open an in-memory database");
    // The handle is owned before the schema runs, so the connection is still closed when exec
    // throws.
    Database db(raw);
    jet::registerSqliteExtensions(raw, [] { return clockNow(); });
    exec(raw, QString::fromUtf8(schema));
    if (seeded)
        exec(raw, QString::fromUtf8(sample));
    return db;
}

void exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        // qFail only records the failure; the throw then leaves the caller, so no further step
        // runs on a database that is not as expected.
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        throw std::runtime_error(message.toStdString());
    }
}

QString scalar(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    // A statement that fails to prepare leaves stmt null, which skips the step and gives "no row";
    // finalizing a null statement does nothing.
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    QString value = QStringLiteral("no row");
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        value = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                    ? QStringLiteral("NULL")
                    : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return value;
}

jet::Result run(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    // A syntax error leaves as the jet::SyntaxError that compileForSqlite throws.
    return jet::execute(db, *jet::compileForSqlite(sql), params);
}

QString rows(const jet::Result &result)
{
    QStringList out;
    for (const QVariantList &row : result.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells.append(render(v));
        out.append(cells.join(u'|'));
    }
    // Two rows of two columns give "1|a; 2|b"; a result with no rows gives the empty string.
    return out.join(QStringLiteral("; "));
}

QString columns(const jet::Result &result)
{
    // Indexed by the numeric value of the column type, so the order of these names must follow the
    // order of jet's column types.
    static const char *names[] = {"Integer", "Float", "String", "Boolean", "DateTime"};
    QStringList out;
    for (const jet::Column &c : result.columns) {
        QString text = c.name + u':' + QLatin1String(names[int(c.type)]);
        // A size of zero adds nothing, giving just "name:Type".
        if (c.size > 0)
            text += u':' + QString::number(c.size);
        out.append(text);
    }
    return out.join(QStringLiteral(", "));
}

}
