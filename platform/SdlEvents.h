#pragma once

// For platform/ files (and tests that open raw SDL windows) only: the SDL side of the main-thread message pump.

#include <SDL.h>

#include <cstdint>

namespace Vornek::Platform::Sdl
{
    // Starts the SDL subsystems (SDL_INIT_EVENTS, SDL_INIT_TIMER, SDL_INIT_VIDEO...) once; false with the reason
    // left in SDL_GetError when SDL refuses. With a desktop display, video comes from the desktop's drivers only.
    bool Require(uint32_t subsystems);

    // A platform service that handles some SDL events on the main thread (windows, timers...). Returns true when it
    // handled the event.
    using EventHandler = bool (*)(const SDL_Event& event);

    // Handlers are asked in the order they were added until one handles the event.
    void AddEventHandler(EventHandler handler);

    // A private event type for a platform service, from SDL's user-event range.
    uint32_t RegisterEventType();

    // Raises a shown window and gives it the keyboard focus; the focus is asked of the X server directly too, since
    // without a window manager nothing else would give it.
    void GiveKeyboardFocus(SDL_Window* window);
}
