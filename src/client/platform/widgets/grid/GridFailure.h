#pragma once
// A failure of an operation the seller started in the grid is shown as the class library's grid
// shows it.

#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/grid/GridMessages.h"

inline void ShowGridFailure(const Exception &e)
{
    ShowMessageBox(QMessageBox::Critical, gridmsg::ErrorCaption(), e.Message());
}
