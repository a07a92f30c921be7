#pragma once
// Crash reports: fatal signals, uncaught exceptions and exceptions that leave an event handler are
// written as text files with a stack trace into the output folder set at start-up.

#include <QString>

namespace CrashReporter {

// Installs the handlers for fatal signals and for std::terminate. Safe to call more than once.
void Install();

void SetOutputFolder(const QString &folder);
QString OutputFolder();

// The sending mode kept with the reporter's options (2: reports are meant to go out by e-mail).
// This build has no mail transport: reports stay in the output folder.
void SetEmailSendMode(int mode);
int EmailSendMode();

// Writes a report with the current stack trace; returns its path, or an empty string when no output
// folder is set or the file cannot be written.
QString WriteReport(const QString &kind, const QString &message);

}
