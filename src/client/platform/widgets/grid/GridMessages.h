#pragma once
// Texts of the grid that the seller sees, in one place: its failure box, its question before a
// record is deleted, what an empty view shows, and its own failures.

#include <QString>

namespace gridmsg {

inline QString ErrorCaption() { return QStringLiteral("Ошибка"); }
inline QString ConfirmationCaption() { return QStringLiteral("Подтверждение"); }
inline QString DeleteRecord() { return QStringLiteral("Удалить запись?"); }
inline QString NoData() { return QStringLiteral("<нет данных>"); }
inline QString ColumnWithoutField() { return QStringLiteral("Столбец не связан с полем"); }
inline QString NotInList() { return QStringLiteral("Значения '%1' нет в списке"); }

}
