/*
 * Implements the command objects' status handling: setting the status to csFailed shows the stored
 * error text in a critical message box, so SetError stores the exception's message before it
 * changes the status. NewCommand and NewCommandVarArr hand out new commands by shared pointer.
 */
#include "Command.h"

#include "core/ResStrings.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"

TCustomCommand::TCustomCommand(const char *className)
    : ErrorText(rsCommandFailed.arg(QLatin1String(className)))
{
    SetStatus(csNotHandled);
    SetCode(cmdNone);
}

void TCustomCommand::SetStatus(std::uint8_t Value)
{
    Status = Value;
    // Every set to csFailed shows the box again, even when the status already was csFailed.
    if (Value == csFailed)
        ShowError();
}

void TCustomCommand::SetError(const Exception &E)
{
    ErrorText = E.Message();
    SetStatus(csFailed);
}

void TCustomCommand::ShowError()
{
    if (GetStatus() == csFailed)
        ShowMessageBox(QMessageBox::Critical, rsErrorCaption, ErrorText);
}

std::shared_ptr<ICommand> NewCommand() { return std::make_shared<TCustomCommand>(); }
std::shared_ptr<ICommandVarArr> NewCommandVarArr() { return std::make_shared<TCommandVarArr>(); }
