#pragma once

namespace Vornek::Core
{
    class GameEngine;

    // The engine once it is fully built, or null, without ever creating it (for code that only wants to know
    // whether the engine holds something, such as the render thread's device).
    GameEngine* PeekGameEngine();
}
