/*
 * Turns SDL's timer callbacks, which run on a thread of their own, into events that run the
 * caller's function from the event handler. PostTick queues an event carrying the timer's handle
 * and HandleTick looks that handle up again, so a timer removed in between is simply not found.
 * The table of running timers is shared by both sides, and a flag in each timer keeps at most one
 * of its ticks waiting.
 */
#include "platform/SystemTimer.h"

#include "platform/SdlEvents.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        struct RunningTimer
        {
            SDL_TimerID sdlTimer = 0;
            TimerTick onTick;
            // Atomic because the timer thread sets it while the event handler clears it, neither
            // holding the mutex at that moment.
            std::atomic<bool> tickWaiting{false};
        };

        // Shared with SDL's timer thread: every access holds the mutex.
        struct TimerTable
        {
            std::mutex mutex;
            std::map<uint64_t, std::shared_ptr<RunningTimer>> timers;
            uint64_t lastHandle = 0;
            uint32_t tickEventType = 0;
        };

        TimerTable& Table()
        {
            static auto* table = new TimerTable; // SDL's timer thread may outlive static destruction
            return *table;
        }

        // The shared pointer keeps the timer alive after the lock is released, even if it is
        // stopped meanwhile, for instance by its own onTick.
        std::shared_ptr<RunningTimer> Find(uint64_t handle)
        {
            TimerTable& table = Table();
            std::lock_guard lock(table.mutex);
            const auto found = table.timers.find(handle);
            return found == table.timers.end() ? nullptr : found->second;
        }

        // Runs on SDL's timer thread.
        Uint32 PostTick(Uint32 interval, void* param)
        {
            const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(param));
            const auto timer = Find(handle);
            // Returning 0 tells SDL to end this timer; returning the interval repeats it.
            if (!timer)
                return 0;
            // exchange gives the previous value, so only the tick that finds the flag clear posts
            // an event. If the push fails the flag is cleared again, or no later tick would ever
            // be posted.
            if (!timer->tickWaiting.exchange(true))
            {
                SDL_Event event{};
                event.type = Table().tickEventType;
                event.user.data1 = param;
                if (SDL_PushEvent(&event) != 1)
                    timer->tickWaiting = false;
            }
            return interval;
        }

        bool HandleTick(const SDL_Event& event)
        {
            if (event.type != Table().tickEventType)
                return false;
            const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event.user.data1));
            if (const auto timer = Find(handle))
            {
                // Cleared before the call, so a tick that falls due while onTick runs can be
                // queued. The mutex is not held here, which lets onTick start and stop timers.
                timer->tickWaiting = false;
                timer->onTick();
            }
            return true;
        }

        bool RequireTimers()
        {
            TimerTable& table = Table();
            // A non-zero event type marks the set-up as done, so the handler is not added again
            // for each timer.
            if (table.tickEventType != 0)
                return true;
            if (!Sdl::Require(SDL_INIT_EVENTS | SDL_INIT_TIMER))
                return false;
            table.tickEventType = Sdl::RegisterEventType();
            Sdl::AddEventHandler(HandleTick);
            return true;
        }
    }

    uint64_t StartSystemTimer(int milliseconds, TimerTick onTick)
    {
        if (!RequireTimers())
            return 0;
        TimerTable& table = Table();
        auto timer = std::make_shared<RunningTimer>();
        timer->onTick = std::move(onTick);
        uint64_t handle = 0;
        {
            std::lock_guard lock(table.mutex);
            // Counting up before use makes the first handle 1 and leaves 0 free to mean failure.
            handle = ++table.lastHandle;
            // The entry must be in the table before SDL starts the timer: a first callback that
            // did not find it would return 0 and end the timer for good.
            table.timers.emplace(handle, timer);
        }
        // Zero and negative periods become 1; a negative one cast directly would turn into a wait
        // of weeks.
        const auto interval = static_cast<Uint32>(std::max(milliseconds, 1));
        const SDL_TimerID sdlTimer = SDL_AddTimer(interval, PostTick, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        std::lock_guard lock(table.mutex);
        if (sdlTimer == 0)
        {
            table.timers.erase(handle);
            return 0;
        }
        timer->sdlTimer = sdlTimer;
        return handle;
    }

    void StopSystemTimer(uint64_t handle)
    {
        TimerTable& table = Table();
        std::shared_ptr<RunningTimer> timer;
        {
            std::lock_guard lock(table.mutex);
            const auto found = table.timers.find(handle);
            if (found == table.timers.end())
                return;
            timer = std::move(found->second);
            // With the entry gone, a queued tick or a late callback finds nothing. SDL's timer is
            // then removed outside the lock, which PostTick also needs.
            table.timers.erase(found);
        }
        SDL_RemoveTimer(timer->sdlTimer);
    }
}
