/*
 * Sends commands through the process mediator after gating their codes on the connection state.
 * Also supplies the executable's base name and a window caption built from the embedded version
 * block. Per-user string settings are kept in a native QSettings file named after the executable,
 * and each write checks the file's shape before storing.
 */
#include "Utilities.h"

#include "core/DataInterface.h"
#include "core/Mediator.h"
#include "core/ResStrings.h"
#include "platform/Application.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>

// --- command senders ---------------------------------------------------------------------------

std::uint8_t CheckCommandCode(std::uint8_t Code)
{
    const std::shared_ptr<ITerminalData> data = CurrentTerminalData();
    if (!data)
        return Code;
    // Asked for every code, cmdPref included: the question costs one request either way.
    if (!data->IsConnected() && Code != cmdPref)
        return cmdConnectionLost;
    return Code;
}

namespace {
std::shared_ptr<ICommand> broadcastGated(std::uint8_t Code)
{
    // Each send makes a fresh command. Broadcast is synchronous, so the listeners' status and
    // error are already in the returned command.
    std::shared_ptr<ICommand> command = NewCommand();
    command->SetCode(CheckCommandCode(Code));
    // Outside the mediator's life (before start-up, after shut-down) nobody listens.
    if (const auto mediator = GetMediator())
        mediator->Broadcast(command);
    return command;
}
}

void SendCommand(std::uint8_t Code) { broadcastGated(Code); }

// Status is read after every listener has run; without a mediator it is whatever a new command
// starts with.
std::uint8_t SendCommandStatus(std::uint8_t Code) { return broadcastGated(Code)->GetStatus(); }

std::uint8_t SendCommandCode(std::uint8_t Code) { return broadcastGated(Code)->GetCode(); }

void SendCommandArgs(std::uint8_t Code, const TVarDynArray &Args)
{
    // Args are stored before the broadcast so each listener can read them from the command.
    std::shared_ptr<ICommandVarArr> command = NewCommandVarArr();
    command->SetCode(Code);
    command->SetArgs(Args);
    if (const auto mediator = GetMediator())
        mediator->Broadcast(command);
}

// --- name, caption, version --------------------------------------------------------------------

QString GetExeBaseName()
{
    // Without an application object the path comes from the /proc/self/exe link.
    const QString path = QCoreApplication::instance()
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // completeBaseName drops only the last suffix: "rarazado.bin" gives "rarazado".
    return QFileInfo(path).completeBaseName();
}

QString GetAppCaption()
{
    TFileVerInfo info;
    GetVersionInfo(info);
    // Without a version block the caption ends in the default product version "0.1".
    return TApplication::Title() + QStringLiteral("  ") + info.ProductVersion;
}

void ParseVersionBlock(const QByteArray &block, TFileVerInfo &Info)
{
    // Only entries of this one string-table block are read; other lines are skipped.
    static const QByteArray prefix = "StringFileInfo\\040904E4\\";
    for (const QByteArray &line : block.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0 || !line.startsWith(prefix))
            continue;
        const QByteArray key = line.mid(prefix.size(), eq - prefix.size());
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "ProductVersion")
            Info.ProductVersion = value;
        else if (key == "FileVersion")
            Info.FileVersion = value;
        else if (key == "LegalCopyright")
            Info.LegalCopyright = value;
    }
}

void GetVersionInfo(TFileVerInfo &Info)
{
    Info.ProductVersion = QStringLiteral("0.1");
    Info.FileVersion = QStringLiteral("0.0.0.0");
    Info.LegalCopyright = QStringLiteral("Copyright © %1 Brovendal").arg(QDate::currentDate().year());
    QFile block(QStringLiteral(":/rarazado/versionblock"));
    // A resource that cannot be opened silently keeps the defaults.
    if (block.open(QIODevice::ReadOnly))
        ParseVersionBlock(block.readAll(), Info);
}

// --- per-user settings --------------------------------------------------------------------------

namespace {
// Example: section "Connect" and ident "ServerName" give the key "Connect/ServerName", an entry of
// group Connect.
QString settingKey(const QString &Section, const QString &Ident) { return Section + QLatin1Char('/') + Ident; }

// QSettings rewrites a file it could not parse and so drops whatever was in it. A file that is not
// plain UTF-8 lines of sections, comments and "name=value" pairs is left for a person to look at.
bool looksLikeSettingsText(const QString &fileName)
{
    QFile file(fileName);
    // A missing file passes, since the write will create it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A NUL byte marks the file as binary.
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    // Each trimmed line must be empty, a [section] header, a ';' or '#' comment, or name=value
    // with a name that starts with neither '=' nor a blank.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\[[^\\]]+\\]\\s*|[;#].*|[^=\\s][^=]*=.*)?$"));
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (!line.match(l.trimmed()).hasMatch())
            return false;
    return true;
}
}

QString ReadSetting(const QString &Section, const QString &Ident, const QString &Default)
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brovendal"),
                             GetExeBaseName());
    const QVariant value = settings.value(settingKey(Section, Ident));
    // An invalid value means the key is absent.
    if (!value.isValid())
        return Default;
    // Any non-string value raises, for example "a,b", which QSettings reads back as a string list.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(rsSettingNotText.arg(Ident));
    return value.toString();
}

void WriteSetting(const QString &Section, const QString &Ident, const QString &Value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brovendal"),
                       GetExeBaseName());
    // The check runs before setValue, so a file that fails it is never rewritten.
    if (!looksLikeSettingsText(settings.fileName()) || !settings.isWritable())
        throw ERegistryException(
            rsSettingsFileDamaged.arg(Ident, settings.fileName()));
    settings.setValue(settingKey(Section, Ident), Value);
    // sync writes at once, so status reports the failure of this write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw ERegistryException(rsSettingNotWritten.arg(Ident, settings.fileName()));
}

// An unset server name reads as an empty string.
QString GetServerName() { return ReadSetting(QStringLiteral("Connect"), QStringLiteral("ServerName"), QString()); }
void SetServerName(const QString &Value) { WriteSetting(QStringLiteral("Connect"), QStringLiteral("ServerName"), Value); }
