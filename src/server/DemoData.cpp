/*
 * Seeds a demo shop and can generate larger catalogues. A catalogue walks a fixed product table
 * times a fixed variant table, with prices and stock drawn from a fixed-seed generator, so each
 * run builds the same goods. seedDemoData writes the sellers, the counterparties and a 320-item
 * catalogue. seedDemoDay then adds one day's documents for the first seller by name. Units come
 * from Edizm and are inserted only when missing, so the catalogue can link each item to a unit id.
 */
#include "DemoData.h"

#include "Database.h"

#include <QHash>
#include <QStringList>

namespace dalsrv {

namespace {

struct Product
{
    const char *name;
    const char *unit;
    double price;
};

// Every unit a product in kProducts names is in this list, so units.value in addCatalogue always
// finds an id.
const char *const kUnits[] = {"шт", "кг", "л", "м", "уп"};

const Product kProducts[] = {
    {"Молоко 3,2%", "л", 89.90},        {"Кефир 2,5%", "л", 79.50},         {"Сметана 20%", "уп", 115.00},
    {"Творог 9%", "уп", 149.00},        {"Масло сливочное", "уп", 199.00},  {"Сыр Российский", "кг", 689.00},
    {"Хлеб ржаной", "шт", 52.00},       {"Батон нарезной", "шт", 48.00},    {"Сахар-песок", "кг", 79.00},
    {"Соль поваренная", "уп", 25.00},   {"Мука пшеничная", "кг", 62.00},    {"Крупа гречневая", "кг", 98.00},
    {"Рис круглозёрный", "кг", 105.00}, {"Макароны рожки", "уп", 79.00},    {"Яйца куриные С1", "уп", 119.00},
    {"Чай чёрный листовой", "уп", 159.00}, {"Кофе молотый", "уп", 389.00}, {"Масло подсолнечное", "л", 139.00},
    {"Картофель", "кг", 39.00},         {"Лук репчатый", "кг", 35.00},      {"Морковь", "кг", 42.00},
    {"Яблоки", "кг", 129.00},           {"Бананы", "кг", 119.00},           {"Колбаса докторская", "кг", 549.00},
    {"Сосиски молочные", "кг", 429.00}, {"Курица охлаждённая", "кг", 279.00}, {"Вода минеральная", "л", 55.00},
    {"Сок яблочный", "л", 119.00},      {"Шоколад молочный", "шт", 99.00},  {"Печенье овсяное", "уп", 89.00},
    {"Мыло туалетное", "шт", 59.00},    {"Порошок стиральный", "уп", 349.00}, {"Паста зубная", "шт", 149.00},
    {"Бумага туалетная", "уп", 189.00}, {"Верёвка бельевая", "м", 15.00},  {"Плёнка пищевая", "м", 4.50},
    {"Кабель ПВС 2х0,75", "м", 38.00},  {"Лента клейкая", "шт", 69.00},    {"Спички", "уп", 12.00},
    {"Свеча хозяйственная", "шт", 18.00},
};

struct Variant
{
    const char *suffix;
    double factor;
};

// The factor scales the product's base price. With 40 products and 8 variants, 320 goods give each
// product–variant pair exactly once.
const Variant kVariants[] = {
    {"", 1.00},           {" «Эконом»", 0.80},   {" «Премиум»", 1.40},       {" фермерский", 1.25},
    {" «Северный»", 0.95}, {" «Золотая марка»", 1.30}, {" «Мечта хозяйки»", 1.10}, {" «Светлый путь»", 1.05},
};

// A small deterministic generator, so every demo database is the same shop.
quint32 nextRandom(quint32 &state)
{
    // A linear congruential step that wraps modulo 2^32 through unsigned overflow; only the upper
    // 24 bits are returned.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Maps each unit text to its ided. Existing rows are read first, so calling this again inserts
// nothing new.
QHash<QString, qint64> ensureUnits(Database &db)
{
    QHash<QString, qint64> ids;
    {
        Statement read(db, QStringLiteral("SELECT ided, ed FROM Edizm"));
        while (read.step())
            ids.insert(read.column(1).toString(), read.columnInt(0));
    }
    Statement insert(db, QStringLiteral("INSERT INTO Edizm(ed) VALUES(?)"));
    for (const char *unit : kUnits) {
        const QString ed = QString::fromUtf8(unit);
        if (ids.contains(ed))
            continue;
        insert.bind(1, ed);
        insert.run();
        ids.insert(ed, db.lastInsertId());
    }
    return ids;
}

}

void addCatalogue(Database &db, int count, bool demoNames)
{
    const QHash<QString, qint64> units = ensureUnits(db);
    Statement insert(db, QStringLiteral("INSERT INTO Goods(mark, ided, price, hidden, rest1, zak, catnomer) "
                                        "VALUES(?, ?, ?, ?, ?, ?, ?)"));
    const int productCount = int(std::size(kProducts));
    const int variantCount = int(std::size(kVariants));
    // The seed restarts on every call, so two catalogues of the same count get the same prices and
    // stock.
    quint32 random = 20241212u;
    for (int i = 0; i < count; ++i) {
        const Product &p = kProducts[i % productCount];
        // The product cycles fastest. For example, i = 45 gives product 5 with variant 1, since 45
        // / 40 = 1.
        const Variant &v = kVariants[(i / productCount) % variantCount];
        QString mark = QString::fromUtf8(p.name) + QString::fromUtf8(v.suffix);
        if (!demoNames)
            mark += QStringLiteral(" арт. %1").arg(i + 1);
        // Base × factor × a random 0.90–1.10, rounded to cents; for example 89.90 × 1.00 × 0.90 =
        // 80.91. Purchase price (zak) below is 72% of that, also rounded to cents.
        const double price = qRound64(p.price * v.factor * (0.9 + (nextRandom(random) % 21) / 100.0) * 100) / 100.0;
        const bool isKg = qstrcmp(p.unit, "кг") == 0 || qstrcmp(p.unit, "м") == 0;
        // Goods measured in кг or м get a stock of 0.00–49.99 in hundredths; all others get a
        // whole 0–119. Each item draws twice, price then stock, which keeps the sequence fixed.
        const double rest = isKg ? (nextRandom(random) % 5000) / 100.0 : double(nextRandom(random) % 120);
        // In the demo catalogue, hidden is set where i % 53 == 52: items 52, 105, 158, 211, 264
        // and 317, six of 320.
        insert.bindAll({mark, units.value(QString::fromUtf8(p.unit)),
                        // One demo item has no price yet: the search always shows such goods.
                        demoNames && i == 7 ? QVariant() : QVariant(price),
                        QVariant(demoNames && i % 53 == 52), rest, qRound64(price * 72) / 100.0,
                        QStringLiteral("КН-%1").arg(10000 + i)});
        insert.run();
    }
}

namespace {

struct DemoRow
{
    qint64 goods;
    double amount;
};

// One document of the demo seller with its rows; a paid one is written into its day's invoice and
// moves its stock, as the workstation's payment does.
void addDemoDocument(Database &db, qint64 seller, const QDate &day, const QTime &time, int kind, bool paid,
                     const QList<DemoRow> &rows)
{
    const QDateTime midnight(day, QTime(0, 0));
    // Only the time of day counts here; it sits on the fixed zero day, and the date travels
    // separately as midnight.
    const QDateTime at(QDate(1899, 12, 30), time);
    // Born open, as at the counter: the rows of a paid document can no longer be written.
    Statement sale(db, QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) "
                                      "VALUES(?, 0, ?, ?, ?, 0)"));
    sale.bindAll({seller, midnight, at, kind});
    sale.run();
    const qint64 idsl = db.lastInsertId();
    QVariant idnakl;
    if (paid) {
        // A sale goes from the shop (1) to nobody in particular; a return comes back to the shop.
        Statement naklad(db, QStringLiteral("INSERT INTO Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                            "VALUES(?, 1, ?, ?, ?, ?, ?)"));
        // The invoice is recorded as already done, and kind 6 swaps the from and to parties.
        naklad.bindAll({midnight, kind == 6 ? 0 : 1, kind == 6 ? 1 : 0, kind, true, seller});
        naklad.run();
        idnakl = db.lastInsertId();
    }
    // A sale lowers stock and a return raises it. For example, paid kind 2 with amount 2 on stock
    // 10 leaves 8.
    const double sign = kind == 6 ? 1 : -1;
    for (const DemoRow &row : rows) {
        // A row whose goods id does not exist is skipped without a journal line.
        Statement goods(db, QStringLiteral("SELECT price, rest1, zak, catnomer FROM Goods WHERE idgoods = ?"));
        goods.bind(1, row.goods);
        if (!goods.step())
            continue;
        const QVariant price = goods.column(0), zak = goods.column(2), catnomer = goods.column(3);
        const double rest = goods.column(1).toDouble() + (paid ? sign * row.amount : 0);
        Statement journal(db, QStringLiteral("INSERT INTO Journal(idsl, idgoods, idnakl, amount, price, zak, catnomer, "
                                             "saletime, frest) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // An unpaid document's rows carry no invoice, zak, catalogue number, time or stock after
        // the move; a missing price is stored as 0.
        journal.bindAll({idsl, row.goods, idnakl, row.amount, price.isValid() ? price : QVariant(0.0),
                         paid ? zak : QVariant(), paid ? catnomer : QVariant(), paid ? QVariant(at) : QVariant(),
                         paid ? QVariant(rest) : QVariant()});
        journal.run();
        if (paid) {
            Statement move(db, QStringLiteral("UPDATE Goods SET rest1 = ? WHERE idgoods = ?"));
            move.bindAll({rest, row.goods});
            move.run();
        }
    }
    if (paid) {
        // Marked done only after every row and stock move is written.
        Statement pay(db, QStringLiteral("UPDATE Sales SET done = ? WHERE idsl = ?"));
        pay.bindAll({true, idsl});
        pay.run();
    }
}

} // namespace

void seedDemoDay(Database &db, const QDate &today)
{
    Statement seller(db, QStringLiteral("SELECT idprsn FROM Person ORDER BY name LIMIT 1"));
    if (!seller.step())
        return;
    const qint64 idprsn = seller.columnInt(0);
    // Skips the whole day when the seller already has any document dated today, so a second call
    // on the same day adds nothing.
    Statement existing(db, QStringLiteral("SELECT count(*) FROM Sales WHERE idprsn = ? AND saledata = ?"));
    existing.bindAll({idprsn, QDateTime(today, QTime(0, 0))});
    existing.step();
    if (existing.columnInt(0) > 0)
        return;
    addDemoDocument(db, idprsn, today, QTime(9, 12, 5), 2, true, {{1, 2}, {5, 1}, {9, 0.5}});
    addDemoDocument(db, idprsn, today, QTime(10, 40, 0), 6, true, {{3, 1}});
    addDemoDocument(db, idprsn, today, QTime(11, 5, 30), 2, false, {{2, 1}, {4, 3}, {6, 1.25}});
}

void seedDemoData(Database &db)
{
    Statement person(db, QStringLiteral("INSERT INTO Person(name) VALUES(?)"));
    for (const char *name : {"Иванова Мария", "Петров Сергей", "Сидоренко Ольга", "Ковалёв Дмитрий"}) {
        person.bind(1, QString::fromUtf8(name));
        person.run();
    }

    // Counterparty 1 is the shop itself: invoices move goods from it and back to it.
    Statement rekvizit(db, QStringLiteral("INSERT INTO Rekvizit(name, nik, special) VALUES(?, ?, ?)"));
    // The first five rows get special 1, the last five special 3.
    const struct
    {
        const char *name;
        const char *nik;
        int special;
    } parties[] = {
        {"Магазин «Ромашка»", "Магазин", 1},
        {"ООО «Молочный двор»", "Молочный двор", 1},
        {"ИП Кузнецов А. В.", "Кузнецов", 1},
        {"ООО «Хлебозавод № 3»", "Хлебозавод", 1},
        {"ЗАО «Бытхим»", "Бытхим", 1},
        {"Смирнов Алексей Петрович", "Смирнов", 3},
        {"ООО «Кафе Уют»", "Кафе Уют", 3},
        {"Школа № 12", "Школа 12", 3},
        {"Фёдоров Игорь Николаевич", "Фёдоров", 3},
        {"ИП Абрамова Е. С.", "Абрамова", 3},
    };
    for (const auto &p : parties) {
        rekvizit.bindAll({QString::fromUtf8(p.name), QString::fromUtf8(p.nik), p.special});
        rekvizit.run();
    }

    addCatalogue(db, 320, true);
}

}
