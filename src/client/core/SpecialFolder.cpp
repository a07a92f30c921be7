/*
 * Finds per-user folders on a layout based on $HOME. GetSpecialFolderPath tries the known-folder
 * identity through Qt's standard paths, then the folder number as a fixed place under $HOME. It
 * ends a found path with '/'. The two getters add the program's subfolder and raise EMyAppData
 * when no folder is found.
 */
#include "SpecialFolder.h"

#include "core/ResStrings.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Without a home folder there is no per-user folder at all; Qt would fall back to the root.
QString homeFolder() { return qEnvironmentVariable("HOME"); }

QString knownFolder(const QUuid &id)
{
    if (homeFolder().isEmpty())
        return {};
    if (id == FOLDERID_RoamingAppData)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (id == FOLDERID_Documents)
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Any other identity yields empty, so the folder number is tried next.
    return {};
}

QString csidlFolder(int csidl)
{
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    switch (csidl) {
    case CSIDL_APPDATA:
        return home + QStringLiteral("/.config");
    case CSIDL_PERSONAL:
        return home + QStringLiteral("/Documents");
    default:
        return {};
    }
}

} // namespace

void GetSpecialFolderPath(int Csidl, const QUuid &FolderId, QString &Path)
{
    Path.clear();
    if (!FolderId.isNull())
        Path = knownFolder(FolderId);
    // Example: a null FolderId, Csidl 26 and HOME=/home/u give /home/u/.config/.
    if (Path.isEmpty() && Csidl >= 0)
        Path = csidlFolder(Csidl);
    if (!Path.isEmpty() && !Path.endsWith(QLatin1Char('/')))
        Path += QLatin1Char('/');
}

void GetAppDataFolder(QString &Path)
{
    GetSpecialFolderPath(CSIDL_APPDATA, FOLDERID_RoamingAppData, Path);
    if (Path.isEmpty())
        throw EMyAppData(rsFolderNotFound.arg(QStringLiteral("Application Data")));
    // The found path already ends with '/', so the subfolder joins it directly.
    Path += QStringLiteral("Brovendal/Rarazado/");
}

void GetDocumentsFolder(QString &Path)
{
    GetSpecialFolderPath(CSIDL_PERSONAL, FOLDERID_Documents, Path);
    if (Path.isEmpty())
        throw EMyAppData(rsFolderNotFound.arg(QStringLiteral("Мои документы")));
    Path += QStringLiteral("Rarazado");
    // An existing directory skips creation; mkpath also makes any missing parents.
    if (!QFileInfo(Path).isDir() && !QDir().mkpath(Path))
        throw EMyAppData(rsFolderNotCreated.arg(Path));
}
