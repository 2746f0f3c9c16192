/*
 * Asks SDL for the connected monitors and describes each with its bounds, work area, density and
 * modes. Nothing is cached: each listing queries again. A source set for tests is asked first and
 * replaces SDL entirely, so it works without a display.
 */
#include "platform/DisplayList.h"

#include "platform/DesktopSession.h"
#include "platform/SdlEvents.h"

#include <SDL.h>

namespace Vornek::Platform
{
    namespace
    {
        std::function<std::vector<DisplayInfo>()>& TestSource()
        {
            // A static inside the function is built on first use, so it does not depend on the
            // start-up order of other globals.
            static std::function<std::vector<DisplayInfo>()> source;
            return source;
        }

        ScreenRect Rect(const SDL_Rect& rect)
        {
            return {rect.x, rect.y, rect.w, rect.h};
        }

        DisplayInfo Describe(int index)
        {
            DisplayInfo info;
            // Index 0 becomes id 1, which leaves 0 free to mean no display.
            info.id = uint64_t(index) + 1;
            const char* name = SDL_GetDisplayName(index);
            info.name = name ? name : "";
            SDL_Rect rect{};
            SDL_GetDisplayBounds(index, &rect);
            info.bounds = Rect(rect);
            // When the usable area cannot be read, the full bounds stand in for it.
            info.workarea = SDL_GetDisplayUsableBounds(index, &rect) == 0 ? Rect(rect) : info.bounds;
            float dpi = 0;
            // X servers without a reported density (Xvfb) read as the standard 96.
            if (SDL_GetDisplayDPI(index, &dpi, nullptr, nullptr) == 0 && dpi > 0)
                info.dpi = dpi;
            // SDL lists the X server's primary output first.
            info.primary = index == 0;
            // SDL reports a failure as a negative count; the loop then does not run and the mode
            // list stays empty.
            const int count = SDL_GetNumDisplayModes(index);
            for (int i = 0; i < count; ++i)
            {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(index, i, &mode) == 0)
                    info.modes.push_back({mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate});
            }
            return info;
        }
    }

    std::vector<DisplayInfo> ListDisplays()
    {
        if (TestSource())
            return TestSource()();
        if (!HasDisplay() || !Sdl::Require(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
            return {};
        std::vector<DisplayInfo> displays;
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i)
            displays.push_back(Describe(i));
        return displays;
    }

    void SetDisplaySource(std::function<std::vector<DisplayInfo>()> source)
    {
        TestSource() = std::move(source);
    }
}
