// Audio: mixing N looping speakers, each a different tone at its own place around the listener, through the offline
// loopback device (OpenAL Soft's own mixer, 48 kHz stereo float). Items are mixed frames.

#include "audio/Sound.h"
#include "audio/SoundDevice.h"
#include "audio/SoundLoopback.h"
#include "audio/Speaker.h"
#include "assets/GameEngine.h"
#include "io/Buffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Rate = 48000;
    constexpr int Block = 1024;

    // One second of a 16-bit mono tone, straight into a sound.
    std::shared_ptr<Sound> Tone(double frequency)
    {
        auto sound = std::make_shared<Sound>();
        sound->Reset();
        sound->channels = 1;
        sound->bitrate = 16;
        sound->frequency = Rate;
        sound->format = SOUND_MONO16;
        std::vector<int16_t> samples(Rate);
        for (int i = 0; i < Rate; ++i)
            samples[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * frequency * i / Rate));
        sound->data = CreateBuffer(samples.size() * 2);
        std::memcpy(sound->data->Data(), samples.data(), samples.size() * 2);
        sound->length = 1.0f;
        sound->Upload();
        return sound;
    }

    void MixSpeakers(benchmark::State& state)
    {
        Core::GetGameEngine();
        ShutdownSound();
        Core::UseLoopbackSound(Rate);
        if (!InitSound())
        {
            state.SkipWithError("no loopback device");
            return;
        }
        std::vector<std::shared_ptr<Speaker>> speakers;
        for (int n = 0; n < state.range(0); ++n)
        {
            auto speaker = CreateSpeaker(Tone(200.0 + 10.0 * n));
            const double angle = 2 * M_PI * n / double(state.range(0));
            speaker->SetPosition(Vec3(float(std::cos(angle) * 5), 0, float(std::sin(angle) * 5)));
            speaker->SetLooping(true);
            speaker->Play();
            speakers.push_back(speaker);
        }
        size_t frames = 0;
        for (auto _ : state)
            frames += Core::RenderLoopbackSound(Block).size() / 2;
        state.SetItemsProcessed(int64_t(frames));
        speakers.clear();
        ShutdownSound();
        Core::UseLoopbackSound(0);
    }
}

BENCHMARK(MixSpeakers)->Arg(1)->Arg(16)->Arg(64)->Arg(200);
