#pragma once
// Texts of the workstation's windows that are not part of a form's design: messages and the maker's
// addresses.

#include <QString>

// --- the main window and its listener
inline const QString rsSalesFooter = QStringLiteral("итого  %10.2f");
inline const QString rsPaySale = QStringLiteral("Оплата");
inline const QString rsPayVozvrat = QStringLiteral("Сделать возврат");
inline const QString rsPayBrak = QStringLiteral("Списать на брак");
inline const QString rsRowToClosedDoc = QStringLiteral("Нельзя добавить строку в закрытую накладную");
inline const QString rsApplySettings = QStringLiteral("Применение настроек");
inline const QString rsRestartNeeded =
    QStringLiteral("Программа будет закрыта. Настройки подключения будут применены при следующем запуске.");
// A close that could not save the goods rows: the seller decides whether they are lost.
inline const QString rsRowsNotSavedCaption = QStringLiteral("Строки не сохранены");
inline const QString rsCloseWithoutRows = QStringLiteral(
    "Набранные строки документов не сохранены на сервере.\nЗакрыть программу без их сохранения?");
inline const QString rsColumnWithoutDataSet = QStringLiteral("Сетка не связана с набором данных");
// A goods code or name typed into a sale row that names no goods of the list, "%1" the text.
inline const QString rsGoodsCodeNotInList = QStringLiteral("Товара с кодом '%1' нет в списке товаров");
inline const QString rsGoodsNameNotInList = QStringLiteral("Товара '%1' нет в списке товаров");

// --- the shortcut store
inline const QString rsActionListNotCreated = QStringLiteral("Список команд не создан");
inline QString rsShortCutNotSaved(const QString &shortCut)
{
    return QStringLiteral("Сочетание клавиш ") + shortCut + QStringLiteral(" не сохранено");
}
// The shortcut file that could not be read is not written over unless its copy was made first.
inline QString rsUnreadFileNotKept(const QString &copy, const QString &reason)
{
    return QStringLiteral("Копия непрочитанного файла сочетаний клавиш '%1' не сделана: %2").arg(copy, reason);
}

// --- the About box
// The maker's site and mail box, shown as links (reserved example domain).
inline const QString rsMakerSite = QStringLiteral("www.rarazado.example");
inline const QString rsMakerSiteUrl = QStringLiteral("https://www.rarazado.example");
inline const QString rsMakerEmail = QStringLiteral("info@rarazado.example");
// A logo file that is there but cannot be shown: the file and the decoder's reason.
inline QString rsPictureNotRead(const QString &file, const QString &reason)
{
    return QStringLiteral("Рисунок '%1' не прочитан: %2").arg(file, reason);
}

// --- the preferences dialog
// The connection page's help, shown when the program could not reach its server. Both begin with two
// blanks; the warning ends with the Cyrillic "ОК" although the button says "OK".
inline const QString rsConnWarn = QStringLiteral(
    "  Для подключения к базе данных укажите имя компьютера, на котором установлена программа "
    "\"Vavorazar ozarozod\", и нажмите кнопку ОК.");
inline const QString rsConnHelp = QStringLiteral(
    "  Имя компьютера можно посмотреть так: \"Пуск\" > \"Мой компьютер\" > \"Просмотр сведений о системе\" > "
    "\"Имя компьютера в сети\"");
inline const QString rsLiveFindHint = QStringLiteral("позволяет просматривать результаты непосредственно при вводе запроса");
