#include "Mediator.h"

#include "core/Listener.h"

#include <algorithm>

namespace {
std::shared_ptr<IMediator> g_mediator;
}

void TMediator::Broadcast(const ICommandPtr &Command)
{
    // Counted once: a listener attached by a handler during this delivery does not receive it.
    const size_t n = FListeners.size();
    for (size_t i = 0; i < n; ++i) {
        // Re-read each time: a handler may attach (the vector reallocates) or a listener may be
        // destroyed and detach while the delivery runs.
        if (i < FListeners.size() && FListeners[i])
            FListeners[i]->Notify(Command);
    }
}

int TMediator::Attach(IListener *Listener)
{
    FListeners.push_back(Listener);
    return int(FListeners.size()) - 1;
}

void TMediator::Detach(IListener *Listener)
{
    for (IListener *&entry : FListeners)
        if (entry == Listener)
            entry = nullptr;
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), nullptr), FListeners.end());
}

std::shared_ptr<IMediator> GetMediator() { return g_mediator; }
void MediatorStartup() { g_mediator = std::make_shared<TMediator>(); }
void MediatorShutdown() { g_mediator.reset(); }
