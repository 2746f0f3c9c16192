#include "platform/Clipboard.h"

#include "platform/DesktopSession.h"
#include "platform/SdlEvents.h"

#include <SDL.h>

#include <cstring>

namespace Vornek::Platform
{
    namespace
    {
        // The clipboard lives in SDL's video subsystem; it is started on first use and kept once it reaches a
        // desktop. Without a display SDL falls back to drivers whose clipboard is private to the process: that is no
        // desktop clipboard, and it is asked again next time (a display may be there by then).
        bool VideoReady()
        {
            static bool ready = false;
            if (!ready && HasDisplay() && Sdl::Require(SDL_INIT_VIDEO))
            {
                const char* driver = SDL_GetCurrentVideoDriver();
                ready = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
                if (!ready)
                    SDL_QuitSubSystem(SDL_INIT_VIDEO);
            }
            return ready;
        }
    }

    std::string GetClipboardText()
    {
        if (!VideoReady() || !SDL_HasClipboardText())
            return {};
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }

    bool SetClipboardText(const std::string& text)
    {
        return VideoReady() && SDL_SetClipboardText(text.c_str()) == 0;
    }
}
