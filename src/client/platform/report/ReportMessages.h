#pragma once
// Texts of the report engine's failures, in one place. Each names the template, object or file.

#include "platform/Exception.h"

#include <QString>

// A report that cannot be loaded, prepared or written.
RZ_DECLARE_EXCEPTION(EReportError, Exception);

namespace rptmsg {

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
inline QString NoPage() { return QStringLiteral("В отчете нет страницы"); }
inline QString ErrorCaption() { return QStringLiteral("Ошибка"); }
inline QString PreviewCaption() { return QStringLiteral("Предварительный просмотр"); }
inline QString SaveAsPdf() { return QStringLiteral("Сохранить в PDF"); }
inline QString PdfFilter() { return QStringLiteral("Файлы PDF (*.pdf)"); }
inline QString CannotWrite(const QString &file) { return QStringLiteral("Не удается записать файл %1").arg(file); }

}
