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
inline const QString rsServerRequired = QStringLiteral(
    "'ZORVIK - Rarazado'  работает только если на одном из ваших   \nкомпьютеров установлена  программа 'ZORVIK - Vavorazar ozarozod'"); // 64492

// Caption of the box that shows a failed command.
inline const QString rsErrorCaption = QStringLiteral("Ошибка");

