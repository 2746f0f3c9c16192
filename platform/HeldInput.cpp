#include "platform/HeldInput.h"

#include "platform/MainThread.h"

#include <SDL.h>

namespace Vornek::Platform
{
    void DropInputMadeMeanwhile()
    {
        if (!IsMainThread() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        // Reads everything the window system has sent so far into the queue.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_KEYDOWN);
        SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
        SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    }
}
