#pragma once

namespace sol
{
    class state;
}

namespace Vornek::Core
{
    // Publishes the engine's whole scripting interface into a new state, once, before any script runs: the
    // registrar of every bound class (each beside its class), then the global functions, usertypes and constants,
    // in a fixed order (a name bound twice keeps the later binding).
    void InitLuaBindings(sol::state* state);
}
