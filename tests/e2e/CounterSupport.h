#pragma once
// What the counter scenarios share: reading the server's rows, typing into a till, answering its
// windows, and reading what the buyer was shown or printed.

#include "ShopFixture.h"
#include "TillProcess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest>

#include <memory>

namespace counter {

using testenv::ShopFixture;
using testenv::TillProcess;

inline const QString kBadFloat = QStringLiteral("',' - неверное значение с плавающей точкой");
inline const QString kConnectionLost = QStringLiteral(
    "QMessageBox Нет связи с базой данных|Потеряна связь с базой данных.\\n\\nЗакройте программу. Восстановите связь и снова "
    "запустите программу.");
inline const QString kCloseWithoutRows = QStringLiteral(
    "QMessageBox Строки не сохранены|Набранные строки документов не сохранены на сервере.\\nЗакрыть программу без их "
    "сохранения?");

// A started shop server with the small shop in it; none when it did not start.
std::unique_ptr<ShopFixture> startSmallShop();

// The goods rows of the server's documents, each as "goods x quantity", in the order they came.
QStringList journalRows(ShopFixture &shop, const QVariant &idsl = {});

// Types what a seller types into the goods rows: "|" stands for Enter.
bool typeRows(TillProcess &till, const QString &typed);

// Starts the till; empty when it runs, else why not with what it said.
QString started(TillProcess &till);

// Starts the till, makes a new sale and types its rows; empty when all went, else what the till said.
QString startedWithANewSale(TillProcess &till, const QString &typed);

// Modal windows that came up after the ones a test answered: none is expected.
QStringList moreModals(TillProcess &till, int waitMs = 400);

// An open document of the seller Анна today with its goods rows (goods, quantity, price); its id.
QVariant addOpenDocument(ShopFixture &shop, int kind, const QList<QVariantList> &rows);

// What the server holds of a document and of the stock: its rows, paid mark, time and buyer, and
// the rest of every goods item.
QVariantList serverState(ShopFixture &shop, const QVariant &idsl);

// A money figure as the till shows or prints it ("1 234,56", "718,53 руб", "итого     578,13"): its
// last number, in kopecks; -1 when there is none.
qint64 kopecksOf(const QString &shown);

// A goods check as printed: the sum of each row, the total and the amount in words.
struct PrintedCheck
{
    QList<qint64> rows; // kopecks
    qint64 total = -1;
    QString words;
};

// Reads the check of a PDF back; `goods` are the names of its rows' goods.
PrintedCheck readCheck(const QString &pdf, const QStringList &goods);

// A footer figure of the till's window: of a goods rows' column by its field, or "cash".
QString footerFigure(TillProcess &till, const QString &name);

// The goods check the till printed last: its files are numbered from 1 as it prints them.
QString lastCheck(const QString &folder);

}

// The next modal window the till shows, compared with the expected one; the till's transcript goes
// with a failure.
#define EXPECT_MODAL(till, expected)                                                                         \
    do {                                                                                                     \
        const QString shown = (till).nextModal().value_or(QStringLiteral("(nothing)"));                        \
        QVERIFY2(shown == (expected), qPrintable(QStringLiteral("shown: %1\nexpected: %2\n%3")                  \
                                                     .arg(shown, expected, (till).transcript())));             \
    } while (false)

#define VERIFY_EMPTY(failure)                                                                                \
    do {                                                                                                     \
        const QString why = (failure);                                                                       \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                            \
    } while (false)
