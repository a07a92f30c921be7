/*
 * Supplies the default listener behaviour: Notify ignores commands, and the run helpers turn a
 * normal return into csDone and a thrown Exception into the command's error.
 */
#include "Listener.h"

#include "platform/Exception.h"

void TCustomListener::Notify(const ICommandPtr &) {}

void TCustomListener::RunCommand(const ICommandPtr &Command, const TCommandHandler &Handler)
{
    try {
        Handler();
    } catch (const Exception &E) {
        Command->SetError(E);
        // Returning here keeps csDone from overwriting the error just recorded.
        return;
    }
    Command->SetStatus(csDone);
}

void TCustomListener::RunCommandArgs(const ICommandPtr &Command, const TVarDynArray &Args,
                                     const TCommandArgsHandler &Handler)
{
    RunCommand(Command, [&] { Handler(Args); });
}
