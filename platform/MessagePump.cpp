#include "platform/MessagePump.h"

#include "platform/DesktopSession.h"
#include "platform/MainThread.h"
#include "platform/SdlEvents.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    namespace
    {
        constexpr uint32_t pumpSubsystems = SDL_INIT_EVENTS | SDL_INIT_TIMER;

        std::vector<Sdl::EventHandler>& Handlers()
        {
            static std::vector<Sdl::EventHandler> handlers;
            return handlers;
        }

        // With a desktop to reach, only the desktop's own drivers may serve: a failed connection is then reported
        // instead of SDL quietly falling back to its offscreen driver, which has no surfaces to present to.
        void ChooseDesktopVideoDrivers()
        {
            if (std::getenv("SDL_VIDEODRIVER") || !HasDisplay())
                return;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
            // Windows are painted on the CPU: showing them through the X server's shared memory needs no GL
            // context, whose software drivers would wake a pool of threads at every repaint of an idle window.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }

        std::atomic<uint32_t>& MainThreadCallType()
        {
            static std::atomic<uint32_t> type{0};
            return type;
        }

        bool RunMainThreadCall(const SDL_Event& event)
        {
            if (event.type != MainThreadCallType().load() || event.type == 0)
                return false;
            const std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(event.user.data1));
            (*call)();
            return true;
        }

        void RequirePump()
        {
            if (!Sdl::Require(pumpSubsystems))
                throw std::runtime_error(std::string("The system event queue is not available: ") + SDL_GetError());
        }

        // True for the quit message.
        bool Dispatch(const SDL_Event& event)
        {
            if (event.type == SDL_QUIT)
                return true;
            for (const auto handler : Handlers())
            {
                if (handler(event))
                    break;
            }
            return false;
        }
    }

    namespace Sdl
    {
        bool Require(uint32_t subsystems)
        {
            if (SDL_WasInit(subsystems) == subsystems)
                return true;
            // Ctrl+C and SIGTERM keep ending the process as usual instead of becoming a quit message.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (subsystems & SDL_INIT_VIDEO)
                ChooseDesktopVideoDrivers();
            return SDL_InitSubSystem(subsystems) == 0;
        }

        void AddEventHandler(EventHandler handler)
        {
            Handlers().push_back(handler);
        }

        uint32_t RegisterEventType()
        {
            RequirePump();
            const Uint32 type = SDL_RegisterEvents(1);
            if (type == static_cast<Uint32>(-1))
                throw std::runtime_error("No system event type is left.");
            return type;
        }
    }

    void DispatchWaitingMessages()
    {
        RequirePump();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Dispatch(event);
    }

    bool DispatchNextMessage()
    {
        RequirePump();
        SDL_Event event;
        if (!SDL_WaitEvent(&event))
            throw std::runtime_error(std::string("Waiting for a system event failed: ") + SDL_GetError());
        return Dispatch(event);
    }

    void PostQuitMessage()
    {
        // Only the main thread may start the queue; from another thread the quit waits for a queue to exist.
        if (IsMainThread())
            RequirePump();
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }

    void EnableMainThreadCalls()
    {
        if (MainThreadCallType().load() != 0)
            return;
        const uint32_t type = Sdl::RegisterEventType();
        Sdl::AddEventHandler(RunMainThreadCall);
        MainThreadCallType().store(type);
    }

    bool PostToMainThread(std::function<void()> call)
    {
        const uint32_t type = MainThreadCallType().load();
        if (type == 0 || !call)
            return false;
        auto boxed = std::make_unique<std::function<void()>>(std::move(call));
        SDL_Event event{};
        event.type = type;
        event.user.data1 = boxed.get();
        if (SDL_PushEvent(&event) != 1)
            return false;
        boxed.release();
        return true;
    }
}
