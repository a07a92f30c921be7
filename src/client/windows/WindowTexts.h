#pragma once
// Texts of the workstation's windows that are not part of a form's design: messages and the maker's
// addresses.

#include <QString>

// --- the shortcut store
inline const QString rsActionListNotCreated = QStringLiteral("Список команд не создан");
inline QString rsShortCutNotSaved(const QString &shortCut)
{
    return QStringLiteral("Сочетание клавиш ") + shortCut + QStringLiteral(" не сохранено");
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
