#include "platform/Clipboard.h"

#include <SDL.h>

namespace Vornek::Platform
{
    namespace
    {
        // The clipboard lives in SDL's video subsystem; it is started on first use and kept.
        bool VideoReady()
        {
            static const bool ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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
