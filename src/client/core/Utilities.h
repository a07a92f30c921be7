#pragma once
// The senders of the command bus with their connection gate, and the small services several parts
// share: the executable's base name, the window caption, the version block and per-user settings.

#include "core/Command.h"

#include <QString>

// --- command senders ---------------------------------------------------------------------------

// The connection gate: with a data object whose server does not answer, every code but cmdPref
// becomes cmdConnectionLost. Without a data object the code passes and nothing is asked.
std::uint8_t CheckCommandCode(std::uint8_t Code);
void SendCommand(std::uint8_t Code);
std::uint8_t SendCommandStatus(std::uint8_t Code);
// SendCommand that tells which code went out: Code, or cmdConnectionLost when the gate replaced it.
std::uint8_t SendCommandCode(std::uint8_t Code);
// Never gated.
void SendCommandArgs(std::uint8_t Code, const TVarDynArray &Args);

// --- name, caption, version --------------------------------------------------------------------

struct TFileVerInfo
{
    QString ProductVersion;
    QString FileVersion;
    QString LegalCopyright;
};

// The running executable's file name without its extension ("rarazado").
QString GetExeBaseName();
// Application title, two blanks, product version.
QString GetAppCaption();
// Reads the version block embedded in the executable; entries it lacks keep their defaults.
void GetVersionInfo(TFileVerInfo &Info);
// The same, from a version block given as text (one "key=value" line per entry).
void ParseVersionBlock(const QByteArray &block, TFileVerInfo &Info);

// --- per-user settings --------------------------------------------------------------------------
// String values under ~/.config/Brovendal/<base name>.conf, one group per section. A missing section
// or value yields the default; a value that is not text raises ERegistryException.

QString ReadSetting(const QString &Section, const QString &Ident, const QString &Default);
void WriteSetting(const QString &Section, const QString &Ident, const QString &Value);
QString GetServerName();
void SetServerName(const QString &Value);
