#pragma once
// What the class library's forms do for free and Qt dialogs do differently: modal results, fonts
// given by character height, screen centring, the border kinds, and the keys of a dialog.

#include <QFont>
#include <QString>

class QDialog;
class QWidget;

// The modal results a dialog ends with; QDialog::exec returns them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A font given as the forms give it: the character height in pixels.
QFont FormFont(const QString &family, int pixelHeight, bool bold = false);

// A dialog border with only the system menu (the close box) among the border icons; a border that
// is not sizeable keeps the form's present size.
void SetDialogBorder(QDialog *form, bool sizeable);

// Centres a form, frame included, on the primary screen.
void PlaceAtScreenCenter(QWidget *form);

// The dialog keys of the class library's forms: Enter and Escape that no control takes do nothing
// (a form without default and cancel buttons), and the close box ends the dialog with mrCancel.
void UseFormDialogKeys(QDialog *form);
