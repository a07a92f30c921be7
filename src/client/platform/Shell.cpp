/*
 * Sends links to QDesktopServices unless a test has installed a handler in the function-local
 * static; SetShellOpenHandler swaps it and returns the previous one.
 */
#include "Shell.h"

#include <QDesktopServices>

namespace {
ShellOpenHandler &installedHandler()
{
    static ShellOpenHandler handler;
    return handler;
}
}

void ShellOpen(const QUrl &url)
{
    if (const ShellOpenHandler handler = installedHandler()) {
        handler(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    ShellOpenHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}
