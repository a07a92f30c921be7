/*
 * Helpers shared by the counter end-to-end scenarios, which drive a till process and check what
 * the shop server and the printed checks hold afterwards. The ShopFixture side reads and writes
 * the server's Sales, Journal and Goods tables directly. The TillProcess side sends it text
 * commands ("keys", "key Return", "action …") and reads back its modal windows and footer.
 * Failures come back as the till's failure text followed by its transcript, so a scenario can put
 * them straight into its report.
 */
#include "CounterSupport.h"

#include "PdfTools.h"

#include <QDir>
#include <QRegularExpression>

namespace counter {

std::unique_ptr<ShopFixture> startSmallShop()
{
    auto shop = std::make_unique<ShopFixture>();
    // A server that did not start gives no fixture at all, and the shop is not seeded.
    if (!shop->start())
        return nullptr;
    shop->seedSmallShop();
    return shop;
}

QStringList journalRows(ShopFixture &shop, const QVariant &idsl)
{
    QStringList rows;
    // An invalid idsl means all documents. A valid one binds as the single parameter, so the two
    // queries always get matching parameter lists.
    const QString sql = idsl.isValid()
                            ? QStringLiteral("SELECT idgoods, amount FROM Journal WHERE idsl = ? ORDER BY idoper")
                            : QStringLiteral("SELECT idgoods, amount FROM Journal ORDER BY idoper");
    for (const QVariantList &row : shop.rows(sql, idsl.isValid() ? QVariantList{idsl} : QVariantList{}))
        rows << QStringLiteral("%1 x %2").arg(row.at(0).toInt()).arg(row.at(1).toDouble());
    return rows;
}

// Parts are typed with Enter between them, not after the last. "12|3" types "12", Return, "3";
// "12|" types "12" then Return; an empty string types nothing and succeeds. Empty parts are
// skipped, so "||" gives two Returns.
bool typeRows(TillProcess &till, const QString &typed)
{
    const QStringList parts = typed.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].isEmpty() && !till.run(QStringLiteral("keys ") + parts[i]))
            return false;
        if (i + 1 < parts.size() && !till.run(QStringLiteral("key Return")))
            return false;
    }
    return true;
}


QString started(TillProcess &till)
{
    return till.start() ? QString() : till.failure() + QLatin1Char('\n') + till.transcript();
}

QString startedWithANewSale(TillProcess &till, const QString &typed)
{
    if (QString failure = started(till); !failure.isEmpty())
        return failure;
    if (!till.run(QStringLiteral("action actNewSale")) || !typeRows(till, typed))
        return till.failure() + QLatin1Char('\n') + till.transcript();
    return {};
}

QStringList moreModals(TillProcess &till, int waitMs)
{
    QTest::qWait(waitMs);
    QStringList shown;
    // Once the wait is over, the queue is drained with no timeout. The till's "none" answer is
    // skipped, so only real windows are listed.
    while (const std::optional<QString> modal = till.nextModal(0))
        if (*modal != QLatin1String("none"))
            shown << *modal;
    return shown;
}

QVariant addOpenDocument(ShopFixture &shop, int kind, const QList<QVariantList> &rows)
{
    shop.exec(QStringLiteral("INSERT INTO Sales(idprsn, idpokup, saledata, saletime, idkind, done) VALUES (1, 0, ?, ?, ?, 0)"),
              {QDate::currentDate().startOfDay(), QDateTime(QDate(1899, 12, 30), QTime(9, 0)), kind});
    // The new document's id is taken as the highest idsl once the insert is done. Its rows are
    // then written with that id. Each entry of rows must hold goods, quantity and price at
    // positions 0, 1 and 2.
    const QVariant idsl = shop.scalar(QStringLiteral("SELECT max(idsl) FROM Sales"));
    for (const QVariantList &row : rows)
        shop.exec(QStringLiteral("INSERT INTO Journal(idsl, idgoods, amount, price) VALUES (?, ?, ?, ?)"),
                  {idsl, row.at(0), row.at(1), row.at(2)});
    return idsl;
}

QVariantList serverState(ShopFixture &shop, const QVariant &idsl)
{
    QVariantList stock;
    for (const QVariantList &goods : shop.rows(QStringLiteral("SELECT idgoods, rest1 FROM Goods ORDER BY idgoods")))
        stock.append(QVariant(goods));
    return {journalRows(shop, idsl),
            shop.rows(QStringLiteral("SELECT done, saletime, idpokup FROM Sales WHERE idsl = ?"), {idsl}).value(0), stock};
}

qint64 kopecksOf(const QString &shown)
{
    // Groups of three digits apart by one blank; columns are further apart.
    static const QRegularExpression figure(QStringLiteral("(-?[0-9]{1,3}(?:[ \\x{00A0}][0-9]{3})*),([0-9]{2})(?![0-9])"));
    // Only the last figure in the text counts. In "2 x 100,00 200,00" the result is 20000.
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = figure.globalMatch(shown); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return -1;
    QString whole = last.captured(1);
    whole.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    const qint64 units = whole.toLongLong();
    // The sign is applied to the kopecks as well. "1 234,56" gives 1234*100+56 = 123456. "-12,50"
    // gives -1200-50 = -1250. "-0,50" gives -50 because the sign is read from the text, not from
    // units. The lookahead keeps a third decimal digit from matching.
    return units * 100 + (whole.startsWith(QLatin1Char('-')) ? -1 : 1) * last.captured(2).toLongLong();
}



PrintedCheck readCheck(const QString &pdf, const QStringList &goods)
{
    PrintedCheck check;
    for (const QString &line : testenv::PdfLayoutText(pdf).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        // A line starting with a goods name is read as a row sum, even if it also holds the total
        // label. The total is read from the label onward, so figures before it on the line are
        // ignored.
        if (std::any_of(goods.begin(), goods.end(), [&](const QString &name) { return text.startsWith(name); }))
            check.rows << kopecksOf(text);
        else if (text.contains(QStringLiteral("Итого:")))
            check.total = kopecksOf(text.mid(text.indexOf(QStringLiteral("Итого:"))));
        else if (text.contains(QStringLiteral("Всего на сумму ")))
            check.words = text.mid(text.indexOf(QStringLiteral("Всего на сумму ")) + 15);
    }
    return check;
}

QString footerFigure(TillProcess &till, const QString &name)
{
    for (const QString &line : till.read(QStringLiteral("footer"), QStringLiteral("footer ")))
        for (const QString &figure : line.split(QLatin1Char('|')))
            if (figure.startsWith(name + QLatin1Char('=')))
                return figure.mid(name.size() + 1);
    return {};
}

QString lastCheck(const QString &folder)
{
    QString last;
    int highest = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
        // The number is the last "-"-separated part of the base name. Names whose last part is not
        // a positive number never win, and an empty string comes back when no file qualifies.
        const int number = file.completeBaseName().section(QLatin1Char('-'), -1).toInt();
        if (number > highest) {
            highest = number;
            last = file.filePath();
        }
    }
    return last;
}

}
