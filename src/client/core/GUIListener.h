#pragma once
// The window-side listener's interface: a listener that is handed the main window it changes.

#include "core/Listener.h"

class QObject;

class IGUIListener : public virtual IListener
{
public:
    // The implementation accepts only the main window; another object fails with EInvalidCast.
    virtual void SetMainForm(QObject *Form) = 0;
};
