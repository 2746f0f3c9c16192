#pragma once

namespace Vornek::Render
{
    // The start-up counts that size the bindless arrays and the shared buffers.
    struct GPUDeviceSettings
    {
        int textures2d = 512;
        int texturescube = 256;
        int shadowmaps2d = 256;
        int materialcount = 256;   // 544-byte material records in shared buffers 2 and 5
        int instancecount = 1024;  // 512-byte records in shared buffer 4
        int vertexcount = 1000000; // 48-byte vertices in shared buffer 7
        // Clip distances are used where the device has them; off, they are not (as on a device without them).
        bool clipdistance = true;
    };
}
