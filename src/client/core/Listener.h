#pragma once
// Receivers of commands. A concrete listener overrides Notify, selects on the code and runs the
// handler of that code through RunCommand or RunCommandArgs, which record the outcome in the command.

#include "core/Command.h"

#include <functional>

class IListener
{
public:
    virtual ~IListener() = default;
    virtual void Notify(const ICommandPtr &Command) = 0;
};

using TCommandHandler = std::function<void()>;
using TCommandArgsHandler = std::function<void(const TVarDynArray &Args)>;

class TCustomListener : public virtual IListener
{
public:
    // Ignores every command; subclasses override it.
    void Notify(const ICommandPtr &Command) override;

protected:
    // Runs the handler: status 1 when it returns, status 2 with the "Ошибка" box when it throws an
    // Exception. Any other exception passes through to the sender's caller.
    void RunCommand(const ICommandPtr &Command, const TCommandHandler &Handler);
    void RunCommandArgs(const ICommandPtr &Command, const TVarDynArray &Args,
                        const TCommandArgsHandler &Handler);
};
