#pragma once

#include "platform/NativeWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    struct DisplayModeInfo
    {
        int width = 0;
        int height = 0;
        int bitsperpixel = 32;
        int refresh = 0; // Hz; 0 when the system does not say
    };

    // One monitor as the window system reports it.
    struct DisplayInfo
    {
        uint64_t id = 0;      // identity across enumerations (the system's display number, plus one)
        std::string name;
        ScreenRect bounds;    // on the virtual desktop
        ScreenRect workarea;  // the bounds less panels and docks
        float dpi = 96;       // 96 when the system reports none
        bool primary = false;
        std::vector<DisplayModeInfo> modes;
    };

    // The monitors in the system's order; empty without a display.
    std::vector<DisplayInfo> ListDisplays();

    // Test seam: the monitors come from `source` until it is reset with an empty one.
    void SetDisplaySource(std::function<std::vector<DisplayInfo>()> source);
}
