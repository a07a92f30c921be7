#pragma once
// Records the code of every command broadcast while it is attached to the process's mediator.

#include "core/Listener.h"
#include "core/Mediator.h"

#include <QList>

namespace testenv {

class CommandRecorder : public TCustomListener
{
public:
    CommandRecorder() { GetMediator()->Attach(this); }
    ~CommandRecorder() override { GetMediator()->Detach(this); }
    CommandRecorder(const CommandRecorder &) = delete;
    CommandRecorder &operator=(const CommandRecorder &) = delete;

    void Notify(const ICommandPtr &Command) override { codes.append(Command->GetCode()); }
    int count(std::uint8_t code) const { return int(codes.count(code)); }

    QList<std::uint8_t> codes;
};

}
