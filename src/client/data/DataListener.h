#pragma once
// The data-side listener's interface: a listener that is handed the data object it works on.

#include "core/DataInterface.h"
#include "core/Listener.h"

#include <memory>

class IDataListener : public virtual IListener
{
public:
    virtual void SetData(const std::shared_ptr<ITerminalData> &Data) = 0;
};
