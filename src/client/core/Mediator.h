#pragma once
// The one mediator of the process: passes each command synchronously to every attached listener in
// the order of attachment. It never owns a listener; listeners detach themselves when destroyed.

#include "core/Command.h"

#include <memory>
#include <vector>

class IListener;

class IMediator
{
public:
    virtual ~IMediator() = default;
    virtual void Broadcast(const ICommandPtr &Command) = 0;
    virtual int Attach(IListener *Listener) = 0;
    virtual void Detach(IListener *Listener) = 0;
};

class TMediator : public IMediator
{
public:
    void Broadcast(const ICommandPtr &Command) override;
    int Attach(IListener *Listener) override;
    void Detach(IListener *Listener) override;

private:
    std::vector<IListener *> FListeners; // uncounted; may hold the same listener twice or empties
};

// The process's mediator; empty before MediatorStartup and after MediatorShutdown.
std::shared_ptr<IMediator> GetMediator();
void MediatorStartup();
void MediatorShutdown();
