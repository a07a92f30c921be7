/*
 * Builds every user-facing text of the report engine as a Russian QString, filled in with
 * QString::arg; the callers raise them as EReportError or show them as captions. Template faults
 * come in two halves: a place path, begun with TemplateRoot, and a reason from one of the
 * functions after it, joined by AtPlace.
 */
#pragma once
// Texts of the report engine's failures, in one place. Each names the template, object or file.

#include "platform/Exception.h"

#include <QString>

// A report that cannot be loaded, prepared or written.
RZ_DECLARE_EXCEPTION(EReportError, Exception);

namespace rptmsg {

// The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the file name or the
// reason is not taken as a placeholder.
inline QString CannotRead(const QString &file, const QString &why)
{ return QStringLiteral("Не удается загрузить шаблон отчета %1: %2").arg(file, why); }
inline QString BadExpression(const QString &object, const QString &expression)
{ return QStringLiteral("%1: ошибка в выражении \"%2\"").arg(object, expression); }
inline QString UnknownDataSet(const QString &object, const QString &dataSet)
{ return QStringLiteral("%1: нет набора данных \"%2\"").arg(object, dataSet); }
inline QString UnknownBand(const QString &object, const QString &band)
{ return QStringLiteral("%1: нет бэнда \"%2\"").arg(object, band); }
inline QString NoDataSource(const QString &dataSet)
{ return QStringLiteral("%1: не задан источник данных").arg(dataSet); }
// Takes no arguments, since a report without a page has nothing further to name.
inline QString NoPage() { return QStringLiteral("В отчете нет страницы"); }
inline QString ErrorCaption() { return QStringLiteral("Ошибка"); }
inline QString PreviewCaption() { return QStringLiteral("Предварительный просмотр"); }
inline QString SaveAsPdf() { return QStringLiteral("Сохранить в PDF"); }
// Written in file dialog filter syntax: a label followed by the pattern in parentheses.
inline QString PdfFilter() { return QStringLiteral("Файлы PDF (*.pdf)"); }
inline QString CannotWrite(const QString &file) { return QStringLiteral("Не удается записать файл %1").arg(file); }

// What is wrong in a template file, after the place it is wrong at ("шаблон.page.bands[2]: ...").
inline QString TemplateRoot() { return QStringLiteral("шаблон"); }
// Puts the place first, as in the example above, so every template fault reads "path: reason".
inline QString AtPlace(const QString &path, const QString &why) { return QStringLiteral("%1: %2").arg(path, why); }
// The offset is a number, so it gets its own arg call after the error text and lands in the
// parentheses.
inline QString JsonError(const QString &error, qsizetype offset)
{ return QStringLiteral("%1 (позиция %2)").arg(error).arg(offset); }
inline QString ObjectExpected() { return QStringLiteral("ожидается объект"); }
inline QString UnknownKey(const QString &key) { return QStringLiteral("неизвестный ключ \"%1\"").arg(key); }
inline QString MissingKey(const QString &key) { return QStringLiteral("нет ключа \"%1\"").arg(key); }
inline QString NotText(const QString &key) { return QStringLiteral("\"%1\" должно быть строкой").arg(key); }
inline QString NotNumber(const QString &key) { return QStringLiteral("\"%1\" должно быть числом").arg(key); }
inline QString NotList(const QString &key) { return QStringLiteral("\"%1\" должно быть списком").arg(key); }
inline QString UnknownValue(const QString &key, const QString &word)
{ return QStringLiteral("\"%1\": неизвестное значение \"%2\"").arg(key, word); }
inline QString UnknownStyle(const QString &style) { return QStringLiteral("неизвестный стиль \"%1\"").arg(style); }
// The reason given when a band other than MasterData carries a "dataSet" key.
inline QString DataSetOnlyOnMasterData() { return QStringLiteral("\"dataSet\" бывает только у MasterData"); }

}
