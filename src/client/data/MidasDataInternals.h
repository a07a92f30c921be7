#pragma once
// Helpers the units of the data object share; not for its users.

#include "platform/dataset/ClientDataSet.h"

#include <QString>
#include <QTime>
#include <QVariant>

namespace midas {

// The search over the goods table; the two %s are the lower and the upper price.
inline const QString kFindSql = QStringLiteral(
    "select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest from Goods where (not hidden) and "
    "([idgoods] & \"\" Like :ID) and (mark Like :mark) and (((price >=(%s - 0.01)) and (price<=(%s + 0.01))) or "
    "IsNull(price))");

inline bool isNull(const QVariant &v) { return IsNullValue(v); }

// The first field of the first row of an open set; Null when the set has no row.
QVariant firstValue(TClientDataSet &dataSet);

// The user's long time format without a time-zone part ("14:05:09").
QString longTime(const QTime &time);

}
