/*
 * Keeps a shared list of display objects filled from the platform's display data. GetDisplays
 * rebuilds the list; GetDisplayAtPoint and FindDisplay search what the last call left and find
 * nothing before the first one. GetScale and RefreshGraphicsModes query the platform again by
 * handle.
 */
#include "gui/Display.h"

#include "platform/DisplayList.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr float ScalePerDpi = 0.010416667f; // 1 / 96

        std::vector<std::shared_ptr<Display>>& DisplayList()
        {
            static std::vector<std::shared_ptr<Display>> displays;
            return displays;
        }

        // Full-screen modes: 32 bits per pixel, landscape, each once, ascending by width, height and refresh.
        std::vector<iVec3> GraphicsModes(const std::vector<Platform::DisplayModeInfo>& modes)
        {
            std::vector<iVec3> kept;
            for (const auto& mode : modes)
            {
                // The depth is not stored, so a mode offered at both 24 and 32 bits becomes two
                // equal entries, which the unique step merges.
                if (mode.bitsperpixel != 32 && mode.bitsperpixel != 24)
                    continue;
                if (mode.width <= mode.height)
                    continue;
                kept.emplace_back(mode.width, mode.height, mode.refresh);
            }
            std::sort(kept.begin(), kept.end());
            // std::unique removes only neighbouring duplicates, so the sort has to come first.
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            return kept;
        }
    }

    void Display::RefreshGraphicsModes()
    {
        graphicsmodes.clear();
        if (handle == 0)
            return;
        for (const auto& info : Platform::ListDisplays())
            if (info.id == handle)
                graphicsmodes = GraphicsModes(info.modes);
    }

    void Display::SetDpi(int newdpi)
    {
        dpi = newdpi;
        // 144 dpi gives a scale of about 1.5.
        scale = float(newdpi) * ScalePerDpi;
    }

    float Display::GetScale()
    {
        if (handle == 0)
        {
            SetDpi(96);
            return 1.0f;
        }
        for (const auto& info : Platform::ListDisplays())
        {
            if (info.id != handle)
                continue;
            SetDpi(int(std::lround(info.dpi)));
            return scale;
        }
        // The handle is no longer listed: the answer is 1, while the stored dpi and scale keep
        // their last values.
        return 1.0f;
    }

    std::vector<std::shared_ptr<Display>> GetDisplays()
    {
        std::vector<std::shared_ptr<Display>> previous = std::move(DisplayList());
        DisplayList().clear();
        std::vector<std::shared_ptr<Display>> primary, others;
        for (const auto& info : Platform::ListDisplays())
        {
            std::shared_ptr<Display> display;
            for (const auto& old : previous)
            {
                // A display still connected keeps its object, so pointers held elsewhere see the
                // updated values.
                if (old->handle == info.id)
                    display = old;
            }
            if (!display)
                display = std::make_shared<Display>();
            display->handle = info.id;
            display->position = iVec2(info.bounds.x, info.bounds.y);
            display->size = iVec2(info.bounds.width, info.bounds.height);
            display->workarea = iVec4(info.workarea.x, info.workarea.y, info.workarea.width, info.workarea.height);
            display->primary = info.primary;
            display->SetDpi(int(std::lround(info.dpi)));
            display->RefreshGraphicsModes();
            (info.primary && primary.empty() ? primary : others).push_back(display);
        }
        DisplayList() = primary;
        DisplayList().insert(DisplayList().end(), others.begin(), others.end());
        return DisplayList();
    }

    std::shared_ptr<Display> GetDisplayAtPoint(int x, int y)
    {
        for (const auto& display : DisplayList())
        {
            const iVec2 p = display->GetPosition(), s = display->GetSize();
            // The right and bottom edges are excluded, so with displays at x 0 and 1920, each 1920
            // wide, x 1920 belongs to the second alone.
            if (p.x <= x && x < p.x + s.x && p.y <= y && y < p.y + s.y)
                return display;
        }
        return nullptr;
    }

    std::shared_ptr<Display> FindDisplay(uint64_t handle)
    {
        for (const auto& display : DisplayList())
        {
            if (display->GetHandle() == handle)
                return display;
        }
        return nullptr;
    }
}
