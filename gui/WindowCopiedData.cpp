/*
 * Passes byte messages from a named channel on to a window as events. The arrival callback only
 * posts a task, and that task takes the waiting messages on the main thread and emits one
 * EVENT_COPYDATA for each. Sending needs just the channel's name, not a window.
 */
#include "gui/Window.h"

#include "core/Events.h"
#include "io/Buffer.h"
#include "platform/InstanceChannel.h"
#include "platform/MessagePump.h"

namespace Vornek
{
    namespace
    {
        void DeliverCopiedData(const std::weak_ptr<Object>& receiver)
        {
            const auto window = std::static_pointer_cast<Window>(receiver.lock());
            if (!window)
                return;
            for (auto& message : window->TakeCopiedData())
            {
                // A message without bytes still gets a buffer, of size 0, so listeners can rely on
                // one being there.
                auto bytes = CreateBuffer(message.data.size());
                if (!message.data.empty())
                    bytes->Poke(0, message.data.data(), message.data.size());
                EmitEvent(EVENT_COPYDATA, window, message.id, 0, 0, 0, 0, bytes);
            }
        }
    }

    bool Window::ReceiveCopiedData(const std::string& name)
    {
        auto channel = std::make_unique<Platform::InstanceChannel>();
        // A failed claim returns before `copychannel` is touched, so an earlier channel of this
        // window stays in use.
        if (!channel->Claim(name))
            return false;
        Platform::EnableMainThreadCalls();
        const std::weak_ptr<Object> receiver = SharedFromThis();
        // Callback and task hold a weak pointer, so neither keeps the window alive.
        channel->SetArrivalCallback([receiver] { Platform::PostToMainThread([receiver] { DeliverCopiedData(receiver); }); });
        copychannel = std::move(channel);
        return true;
    }

    std::vector<Platform::InstanceMessage> Window::TakeCopiedData()
    {
        return copychannel ? copychannel->TakeMessages() : std::vector<Platform::InstanceMessage>();
    }

    bool SendCopiedData(const std::string& name, int id, const std::string& bytes)
    {
        return Platform::SendToInstance(name, "", id, bytes);
    }
}
