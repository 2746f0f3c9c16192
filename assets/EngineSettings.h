#pragma once

namespace Vornek::Core
{
    // The start-up settings the engine applies as it starts its world side: whether the render and culling threads
    // run on workers, the device option the render device is created with, and the capacities of the render
    // side's 2D texture, 2D shadow-map and cube-map tables.
    struct EngineSettings
    {
        bool multithreaded = true;
        bool deviceoption = true;
        int texturetable = 512;
        int shadowmaptable = 256;
        int cubemaptable = 256;
    };
}
