/*
 * Selects offline mixing for the next device opened and pulls mixed samples from it on request.
 */
#include "audio/SoundLoopback.h"

#include "audio/SoundDeviceState.h"

namespace Vornek::Core
{
    void UseLoopbackSound(int frequency)
    {
        // Negative rates become 0, which selects the default output.
        SoundState().loopbackfrequency = frequency > 0 ? frequency : 0;
    }

    std::vector<float> RenderLoopbackSound(int frames)
    {
        SoundDeviceState& state = SoundState();
        if (!state.device || state.baseattributes.empty() || frames <= 0)
            return {};
        const auto render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(state.device, "alcRenderSamplesSOFT"));
        if (!render)
            return {};
        // Two floats per frame for stereo: 1024 frames need 2048 values.
        std::vector<float> samples(size_t(frames) * 2);
        render(state.device, samples.data(), frames);
        return samples;
    }
}
