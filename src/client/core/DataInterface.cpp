#include "DataInterface.h"

namespace {
std::shared_ptr<ITerminalData> g_terminalData;
}

std::shared_ptr<ITerminalData> CurrentTerminalData() { return g_terminalData; }
void SetCurrentTerminalData(std::shared_ptr<ITerminalData> data) { g_terminalData = std::move(data); }
