#pragma once
// Opening a link (a web address, "mailto:...") with the desktop's handler for it, as the shell's
// "open" does. Tests replace the opener so that nothing is launched.

#include <QUrl>
#include <functional>

using ShellOpenHandler = std::function<void(const QUrl &)>;

// Hands the link to the desktop; whether a handler was found is not reported.
void ShellOpen(const QUrl &url);

// Replaces the desktop opener (tests); an empty handler restores it. Returns the one before.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
