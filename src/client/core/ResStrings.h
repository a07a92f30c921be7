#pragma once
// Texts that more than one part of the program shows. "\n" is the line break.

#include <QString>

inline const QString rsAboutInfo = QStringLiteral("%s  %s");                                   // 64481
inline const QString rsFileVersion = QStringLiteral("Версия файла  %s");                         // 64482
inline const QString rsConnectionLost = QStringLiteral(
    "Потеряна связь с базой данных.\n\nЗакройте программу. Восстановите связь и снова запустите программу."); // 64486
inline const QString rsNoConnection = QStringLiteral("Нет связи с базой данных");               // 64487
inline const QString rsConnectFailed = QStringLiteral(
    "Не удается подключиться к базе данных. Проверьте: \n- работает ли сервер\n- правильно ли указано имя сервера в настройках подключения"); // 64488
inline const QString rsConnectError = QStringLiteral("Ошибка подключения");                      // 64489
// The connect-failed message with the server's own words on why, when it gave them.
inline const QString rsServerSaid = QStringLiteral("Ответ сервера: %1");
inline QString ConnectFailedText(const QString &serverCause)
{
    return serverCause.isEmpty() ? rsConnectFailed : rsConnectFailed + QStringLiteral("\n\n") + rsServerSaid.arg(serverCause);
}
inline const QString rsServerRequired = QStringLiteral(
    "'ZORVIK - Rarazado'  работает только если на одном из ваших   \nкомпьютеров установлена  программа 'ZORVIK - Vavorazar ozarozod'"); // 64492

// Caption of the box that shows a failed command.
inline const QString rsErrorCaption = QStringLiteral("Ошибка");
// A command failed without a message of its own; %1 is its class.
inline const QString rsCommandFailed = QStringLiteral("Ошибка выполнения команды: %1");

// Settings and folders.
inline const QString rsSettingNotText = QStringLiteral("Неверный тип данных для '%1'");
inline const QString rsSettingsFileDamaged =
    QStringLiteral("Не удалось записать параметр '%1': файл настроек '%2' повреждён или недоступен");
inline const QString rsSettingNotWritten = QStringLiteral("Не удалось записать параметр '%1' в файл '%2'");
inline const QString rsFolderNotFound = QStringLiteral("Папка '%1' не найдена");
inline const QString rsFolderNotCreated = QStringLiteral("Директория '%1' не создана");

// The data side.
inline const QString rsWarningCaption = QStringLiteral("Предупреждение");
inline const QString rsEnterAmount = QStringLiteral("Укажите количество товара");
inline const QString rsRowWithoutGoods = QStringLiteral("В строке нет товара: введите код или наименование товара");
inline const QString rsOldSalesNotDeleted = QStringLiteral("Устаревшие данные не удалены");
inline const QString rsDefaultSeller = QStringLiteral("Продавец1");
inline const QString rsIdkindInvalid = QStringLiteral("Значение idkind(%d) выходит за допустимые пределы");
inline const QString rsChangesNotSaved = QStringLiteral("Изменения не сохранены");
inline const QString rsNewSaleNotCreated = QStringLiteral("Новая запись не создана");
// A document that another till of the seller paid or deleted meanwhile.
inline const QString rsDocAlreadyPaid = QStringLiteral("Документ уже оплачен на другом рабочем месте.\nСписок документов обновлён.");
inline const QString rsDocDeleted = QStringLiteral("Документ удалён на другом рабочем месте.\nСписок документов обновлён.");
inline const QString rsDocChanged = QStringLiteral(
    "Документ изменён на другом рабочем месте.\nСтроки документа обновлены: проверьте их и оплатите документ снова.");
inline const QString rsClosedDocRowsDropped = QStringLiteral(
    "Документ уже оплачен или удалён на другом рабочем месте: строки, набранные в нём здесь, не сохранены.");
// %1: the goods codes, joined by ", ".
inline const QString rsOffSaleRowsDropped = QStringLiteral(
    "Товар снят с продажи (код %1): строки с ним, набранные здесь, не сохранены.");
// Money is stated below 10^13: a sale row or a total whose sum reaches it, or a row without a sum.
inline const QString rsMoneyBound = QStringLiteral("10 000 000 000 000");
inline const QString rsRowValueTooLarge =
    QStringLiteral("Значение '%1' слишком велико: сумма строки должна быть меньше %2");
inline const QString rsRowSumTooLarge = QStringLiteral("Сумма строки %1 слишком велика: она должна быть меньше %2");
inline const QString rsRowWithoutSum = QStringLiteral("В строке %1 не указаны цена или количество");
inline const QString rsSaleSumTooLarge = QStringLiteral("Сумма документа слишком велика: она должна быть меньше %1");
inline const QString rsCashSumTooLarge =
    QStringLiteral("Наличные за день не подсчитаны: их сумма должна быть меньше %1");
inline const QString rsNakladNotWritten = QStringLiteral("Данные о продаже не записаны в накладную магазина");
// Parts of a document's line in the sales list.
inline const QString rsNoBuyerName = QStringLiteral("имя не назначено");
inline const QString rsVozvratFrom = QStringLiteral("Возврат от ");
inline const QString rsVozvrat = QStringLiteral("Возврат");
inline const QString rsBrak = QStringLiteral("Брак");

