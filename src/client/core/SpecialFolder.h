#pragma once
// The per-user folders: roaming data ("Brovendal/Rarazado/", home of the shortcut file) and the
// documents subfolder "Rarazado" (crash reports).

#include "platform/Exception.h"

#include <QString>
#include <QUuid>

RZ_DECLARE_EXCEPTION(EMyAppData, Exception);

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
inline const QUuid FOLDERID_RoamingAppData{QStringLiteral("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}")};
inline const QUuid FOLDERID_Documents{QStringLiteral("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}")};

// Looks the folder up by its known-folder identity (the user's XDG folders), then, when that gives
// nothing and Csidl >= 0, by the older folder number (fixed places under $HOME). Never raises: an
// empty Path means the folder was not found. A found path ends with '/'.
void GetSpecialFolderPath(int Csidl, const QUuid &FolderId, QString &Path);

// Roaming data folder + "Brovendal/Rarazado/" (not created here).
void GetAppDataFolder(QString &Path);
// Documents folder + "Rarazado", created with its parents when missing.
void GetDocumentsFolder(QString &Path);
