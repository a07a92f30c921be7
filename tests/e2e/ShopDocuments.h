#pragma once
// Documents and their rows written straight into a test shop's database.

#include "ShopFixture.h"

#include <QDateTime>

namespace testenv {

// A document of today (the workstation's date) at `time`; `done` as the server stores True (-1).
inline void addDocument(ShopFixture &shop, int idsl, int idprsn, const QVariant &idkind, int idpokup, bool done,
                        const QVariant &time = QDateTime(QDate(1899, 12, 30), QTime(14, 5, 9)))
{
    shop.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {idsl, idprsn, idpokup, QDate::currentDate().startOfDay(), time, idkind, done ? -1 : 0});
}

// A journal row of a document; an invalid amount or price is stored as Null.
inline void addRow(ShopFixture &shop, int idoper, int idsl, int idgoods, const QVariant &amount, const QVariant &price)
{
    shop.exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES (?, ?, ?, ?, ?)"),
              {idoper, idsl, idgoods, amount, price});
}

}
