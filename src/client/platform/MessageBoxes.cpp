/*
 * Routes every message box through ShowMessageBox: when a test has installed a handler, it gets
 * the request and its answer is returned, else a modal QMessageBox runs. The handler lives in a
 * function-local static, so it exists before first use; SetMessageBoxHandler swaps it and returns
 * the old one.
 */
#include "MessageBoxes.h"

#include <QApplication>

namespace {
MessageBoxHandler &installedHandler()
{
    static MessageBoxHandler handler;
    return handler;
}
}

QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, const QString &caption,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    const MessageBoxRequest request{icon, caption, text, buttons, defaultButton};
    // Copy: a handler may replace itself while it runs.
    if (MessageBoxHandler handler = installedHandler())
        return handler(request);

    // Parented to the window in use, or to none when no window is active.
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // exec returns the StandardButton value of the button that closed the box, hence the cast.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}
