#pragma once
// Every message box of the program goes through here, so captions, icons and texts are in one place
// and tests can answer the boxes. Production shows a modal QMessageBox.

#include <QMessageBox>
#include <QString>
#include <functional>

struct MessageBoxRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // none: the box's own choice
};

using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest &)>;

// Shows a modal box and returns the button that closed it. Enter presses defaultButton; Escape
// presses Cancel, or No when there is no Cancel.
QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, const QString &caption,
                                           const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Replaces the production boxes with a handler (tests); an empty handler restores them.
// Returns the handler that was installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
