#include "platform/Clipboard.h"

#include "platform/DesktopSession.h"

#include <SDL.h>

#include <cstring>

namespace Vornek::Platform
{
    namespace
    {
        // The clipboard lives in SDL's video subsystem; it is started on first use and kept. Without a display SDL
        // falls back to drivers whose clipboard is private to the process: that is no desktop clipboard.
        bool VideoReady()
        {
            static const bool ready = [] {
                if (!HasDisplay() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                    return false;
                const char* driver = SDL_GetCurrentVideoDriver();
                return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
            }();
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
