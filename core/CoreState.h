#pragma once

#include "core/EventListeners.h"
#include "core/EventQueue.h"
#include "core/FileSystemState.h"
#include "core/WString.h"

#include <map>
#include <memory>

namespace Vornek::Core
{
    // The engine-wide state of the core runtime, all of it main-thread state: event listeners, the event queue,
    // the engine values and the state of the file functions (whose package list alone is locked). (Timers tick
    // through the platform's message pump and need no table here.) The engine object owns one, or the process gets
    // a default one on first use; nothing in it constructs the engine, so reaching it can never re-enter engine
    // construction.
    class CoreState
    {
    public:
        CoreState() = default;
        CoreState(const CoreState&) = delete;
        CoreState& operator=(const CoreState&) = delete;

        EventListeners listeners;
        EventQueue queue;
        std::map<WString, WString> engineValues;
        FileSystemState files;
    };

    // The current core state, created on first use.
    CoreState& GetCoreState();

    // Installs another core state (the engine object's own, or a fresh one for a test) and returns the one that was
    // in place. An empty pointer installs a fresh state. The state in place when the process ends is never
    // destroyed, so late output during shutdown still finds it.
    std::shared_ptr<CoreState> ReplaceCoreState(std::shared_ptr<CoreState> state);
}
