/*
 * Builds the user-facing texts of the data-set engine's errors, each a small inline function that
 * fills a fixed Russian template with names and numbers. The calling code passes the result to
 * EDatabaseError. The messages fall into groups by what they name. Most take the data set's
 * display name first and then a field, index or field list. Field-level messages name only the
 * field, and one names only the parameter. File messages name the file and a reason. The Packet*
 * functions build that reason, which FileNotPacket or FileNotWritten then wraps. There is no
 * shared state.
 */
#pragma once
// Texts of the data-set engine's failures, in one place. Each names what failed: the data set
// (its component name), the field, parameter, index or file.

#include <QString>

namespace dsmsg {

// A multi-argument arg() fills all placeholders in one pass, so a field name that itself contains
// "%2" is not substituted again.
inline QString FieldNotFound(const QString &set, const QString &field)
{ return QStringLiteral("%1: поле '%2' не найдено").arg(set, field); }
inline QString FieldNameMissing(const QString &set)
{ return QStringLiteral("%1: у поля нет имени").arg(set); }
inline QString DuplicateField(const QString &set, const QString &field)
{ return QStringLiteral("%1: поле '%2' уже есть в наборе данных").arg(set, field); }
inline QString FieldNotStored(const QString &set, const QString &field)
{ return QStringLiteral("%1: поле '%2' вычисляется и не хранится в наборе данных").arg(set, field); }
// NotActive and IsActive are the two opposite state checks: the first refuses an operation on a
// closed set, the second on an open one.
inline QString NotActive(const QString &set)
{ return QStringLiteral("%1: операция невозможна над закрытым набором данных").arg(set); }
inline QString IsActive(const QString &set)
{ return QStringLiteral("%1: операция невозможна над открытым набором данных").arg(set); }
inline QString NotEditing(const QString &set)
{ return QStringLiteral("%1: набор данных не в режиме редактирования или вставки").arg(set); }
// EmptySet refuses an operation on a set with no rows. NoFields instead refuses a set that has no
// field definitions.
inline QString EmptySet(const QString &set)
{ return QStringLiteral("%1: операция невозможна над пустым набором данных").arg(set); }
inline QString NoFields(const QString &set)
{ return QStringLiteral("%1: у набора данных нет полей").arg(set); }
inline QString NoProvider(const QString &set)
{ return QStringLiteral("%1: не заданы сервер приложений и поставщик данных").arg(set); }
inline QString PendingChanges(const QString &set)
{ return QStringLiteral("%1: перед обновлением нужно сохранить изменения").arg(set); }
inline QString ColumnMismatch(const QString &set, const QString &field)
{ return QStringLiteral("%1: тип поля '%2' не совпадает с типом столбца данных").arg(set, field); }
// The row comes in zero-based and is shown one-based: row 0 appears as "строке 1". The number
// needs its own arg() call because the multi-argument form takes only strings.
inline QString MissingValues(const QString &set, qsizetype row)
{ return QStringLiteral("%1: в строке %2 данных меньше, чем столбцов").arg(set).arg(row + 1); }
// The detail is appended after the field name and explains why the value was refused.
inline QString BadColumnValue(const QString &set, const QString &field, const QString &detail)
{ return QStringLiteral("%1: недопустимое значение поля '%2': %3").arg(set, field, detail); }
inline QString IndexNotFound(const QString &set, const QString &index)
{ return QStringLiteral("%1: индекс '%2' не найден").arg(set, index); }
inline QString NotIndexable(const QString &set, const QString &field)
{ return QStringLiteral("%1: поле '%2' не может входить в индекс").arg(set, field); }
// The fields argument is the key field list exactly as the caller wrote it, for example
// "Name;City", not a count.
inline QString KeyCountMismatch(const QString &set, const QString &fields)
{ return QStringLiteral("%1: число значений не совпадает с числом полей '%2'").arg(set, fields); }
inline QString NoIndex(const QString &set)
{ return QStringLiteral("%1: у набора данных нет текущего индекса").arg(set); }
// Names only the field, because a lookup field's definition is checked apart from any one set.
inline QString LookupIncomplete(const QString &field)
{ return QStringLiteral("Поле подстановки '%1' описано не полностью").arg(field); }
inline QString CircularLink(const QString &set)
{ return QStringLiteral("%1: набор данных не может быть главным для самого себя").arg(set); }

// From here the messages name a field or a value but no data set.
inline QString FieldWithoutSet(const QString &field)
{ return QStringLiteral("Поле '%1' не входит ни в один набор данных").arg(field); }
inline QString TypeMismatch(const QString &field, const QString &value)
{ return QStringLiteral("Поле '%1': значение '%2' не подходит к типу поля").arg(field, value); }
// Unlike TypeMismatch, the value is shown without quotes, since it is a number as text.
inline QString OutOfRange(const QString &field, const QString &value)
{ return QStringLiteral("Поле '%1': значение %2 вне допустимого диапазона").arg(field, value); }
inline QString InvalidFloat(const QString &text)
{ return QStringLiteral("'%1' - неверное значение с плавающей точкой").arg(text); }
inline QString InvalidDateTime(const QString &text)
{ return QStringLiteral("'%1' - неверное значение даты и времени").arg(text); }

inline QString ParamNotFound(const QString &name)
{ return QStringLiteral("Параметр '%1' не найден").arg(name); }

// The reason is free text, usually from the file or parser layer.
inline QString FileNotRead(const QString &file, const QString &reason)
{ return QStringLiteral("Файл '%1' не прочитан: %2").arg(file, reason); }
// The line number is filled by a separate arg() call, so it lands in %3 after the file and reason
// are placed.
inline QString FileNotPacket(const QString &file, const QString &reason, qint64 line)
{ return QStringLiteral("Файл '%1' не является пакетом данных: %2 (строка %3)").arg(file, reason).arg(line); }
inline QString FileNotWritten(const QString &file, const QString &reason)
{ return QStringLiteral("Файл '%1' не записан: %2").arg(file, reason); }

// What is wrong with a data packet file (the reason in FileNotPacket and FileNotWritten).
inline QString PacketNoRoot() { return QStringLiteral("нет элемента DATAPACKET"); }
// The packet's ROWDATA element appeared before its METADATA element.
inline QString PacketRowsFirst() { return QStringLiteral("ROWDATA перед METADATA"); }
inline QString PacketNoMetadata() { return QStringLiteral("нет элемента METADATA"); }
inline QString PacketNoFields() { return QStringLiteral("нет описаний полей"); }
inline QString PacketFieldWithoutName() { return QStringLiteral("поле без имени"); }
// Both the field name and the unrecognised type text are quoted in the message.
inline QString PacketFieldType(const QString &field, const QString &type)
{ return QStringLiteral("поле '%1' неизвестного типа '%2'").arg(field, type); }
inline QString PacketFieldTwice(const QString &field)
{ return QStringLiteral("поле '%1' описано дважды").arg(field); }
inline QString PacketFieldWidth(const QString &field)
{ return QStringLiteral("поле '%1' с неверной шириной").arg(field); }
inline QString PacketBadValue(const QString &value, const QString &field)
{ return QStringLiteral("неверное значение '%1' поля '%2'").arg(value, field); }
// Used when a field's name cannot be written into a data packet, so it serves as a FileNotWritten
// reason.
inline QString PacketBadFieldName(const QString &field)
{ return QStringLiteral("имя поля '%1' не годится для пакета данных").arg(field); }

}
