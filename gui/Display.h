#pragma once

#include "core/Object.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "math/iVec4.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    // One monitor: its rectangle on the virtual desktop, its work area, its DPI and scale, and the full-screen
    // modes a window may switch to. Made only by GetDisplays, which keeps one object per monitor.
    class Display : public Object
    {
    public:
        Display() = default;
        sol::table debug(sol::this_state state) const override;

        iVec2 GetPosition() const { return position; }
        iVec2 GetSize() const { return size; }
        // The work area (x, y, width, height).
        iVec4 ClientArea() const { return workarea; }
        // DPI / 96, read again from the system.
        float GetScale();
        int GetDpi() const { return dpi; }
        // The monitor's identity; 0 for a display made outside the enumeration.
        uint64_t GetHandle() const { return handle; }
        // Full-screen modes (width, height, refresh) of 32 bits per pixel, landscape, ascending.
        const std::vector<iVec3>& GetGraphicsModes() const { return graphicsmodes; }
        // Reads the modes again from the system; a display outside the enumeration has none.
        void RefreshGraphicsModes();
        // Written by a window that moved to this display at another DPI.
        void SetDpi(int newdpi);

        // Publishes "DisplayClass" and "GetDisplays".
        static void BindClass(sol::state* lua);

    private:
        friend std::vector<std::shared_ptr<Display>> GetDisplays();

        uint64_t handle = 0;
        iVec2 position;
        iVec2 size;
        iVec4 workarea;
        bool primary = false;
        int dpi = 96;
        float scale = 1.0f;
        std::vector<iVec3> graphicsmodes;
    };

    // Enumerates the monitors again, primary first, and returns the list (unchanged monitors keep their objects).
    std::vector<std::shared_ptr<Display>> GetDisplays();
    // The first display of the last enumeration whose rectangle holds the point; null when none.
    std::shared_ptr<Display> GetDisplayAtPoint(int x, int y);
    // The display of the last enumeration with that identity; null when none.
    std::shared_ptr<Display> FindDisplay(uint64_t handle);
}
