#pragma once

// Gives a test a core state of its own (event listeners, event queue, engine values, file layers) for as long as it
// lives, and puts back the one that was in place: listeners a test registers never reach a later test.

#include "core/CoreState.h"

#include <memory>

namespace Vornek::Testing
{
    class FreshCoreState
    {
    public:
        FreshCoreState() : previous(Core::ReplaceCoreState(nullptr)) {}
        ~FreshCoreState() { Core::ReplaceCoreState(previous); }
        FreshCoreState(const FreshCoreState&) = delete;
        FreshCoreState& operator=(const FreshCoreState&) = delete;

    private:
        std::shared_ptr<Core::CoreState> previous;
    };
}
