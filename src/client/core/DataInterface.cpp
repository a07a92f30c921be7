/*
 * Holds the process's data object and the last failure text in file-local globals; each setter
 * replaces the stored value, and each getter returns it.
 */
#include "DataInterface.h"

namespace {
std::shared_ptr<ITerminalData> g_terminalData;
QString g_failure;
}

std::shared_ptr<ITerminalData> CurrentTerminalData() { return g_terminalData; }
void SetCurrentTerminalData(std::shared_ptr<ITerminalData> data) { g_terminalData = std::move(data); }
QString TerminalDataFailure() { return g_failure; }
void SetTerminalDataFailure(QString cause) { g_failure = std::move(cause); }
