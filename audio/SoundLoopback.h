#pragma once

#include <vector>

namespace Vornek::Core
{
    // Offline mixing: while set, the next sound device opened is a loopback mixer of float stereo at `frequency`
    // that plays nothing by itself; 0 returns to the default output. It takes effect at the next InitSound, so
    // close the device first (ShutdownSound).
    void UseLoopbackSound(int frequency);
    // Mixes the next `frames` frames of the open loopback device: interleaved left, right. Empty when the open
    // device is not a loopback mixer.
    std::vector<float> RenderLoopbackSound(int frames);
}
