#pragma once
// What the class library's forms do for free and Qt dialogs do differently: modal results, fonts
// given by character height, border, placement and keys of a dialog.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

class QDialog;
class QKeyEvent;
class QWidget;

// The modal results a dialog ends with; QDialog::exec returns them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A font given as the forms give it: the character height in pixels.
QFont FormFont(const QString &family, int pixelHeight, bool bold = false);

// A colour given as the forms give it: $00BBGGRR, blue in the high byte ($FFDBBF is red BF,
// green DB, blue FF).
inline QColor FormColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Makes a dialog behave as the class library's forms do, once its size is set:
// - a border with only the system menu (the close box) among its icons; one that is not sizeable
//   keeps the present size;
// - centred, frame included, on the primary screen;
// - Enter and Escape that no control takes do nothing (a form without default and cancel buttons),
//   and the close box ends the dialog with mrCancel.
void SetUpFormDialog(QDialog *form, bool sizeable);

// Places a form, frame included, in the middle of an area (a screen, the main window).
void CenterFormOn(QWidget *form, const QRect &area);
// In the middle of the main window while it is shown, else of the primary screen.
void CenterFormOnMainForm(QWidget *form, const QWidget *mainForm);

// The form's key preview: every key that goes down in the form, whichever of its controls has the
// focus, reaches the handler first; a handler that returns true takes the key away from the control.
void SetKeyPreview(QWidget *form, std::function<bool(QKeyEvent *)> handler);
