#pragma once

#include "../support/TempFolder.h"

#include "assets/GameEngine.h"
#include "audio/Sound.h"
#include "audio/SoundDevice.h"
#include "audio/SoundDeviceState.h"
#include "audio/SoundLoopback.h"
#include "audio/Speaker.h"
#include "io/Buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Wave files are described by naming only the fields that differ from a plain mono 16-bit file.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace Vornek::Testing
{
    constexpr int MixRate = 48000;

    // Bytes of a RIFF wave file: a "fmt " chunk with the layout given and a "data" chunk with `data`. `extra` goes
    // between the two chunks; `datasize` overrides the size the data chunk claims.
    struct WaveLayout
    {
        int channels = 1;
        uint32_t rate = MixRate;
        int bits = 16;
        std::string data;
        std::string extra;
        int64_t datasize = -1;
        bool format = true;
        bool datachunk = true;
    };

    inline std::string Le32(uint32_t value)
    {
        return {char(value & 0xff), char(value >> 8 & 0xff), char(value >> 16 & 0xff), char(value >> 24 & 0xff)};
    }

    inline std::string Le16(uint16_t value)
    {
        return {char(value & 0xff), char(value >> 8 & 0xff)};
    }

    inline std::string WaveBytes(const WaveLayout& layout)
    {
        std::string body = "WAVE";
        if (layout.format)
            body += "fmt " + Le32(16) + Le16(1) + Le16(uint16_t(layout.channels)) + Le32(layout.rate) +
                    Le32(layout.rate * uint32_t(layout.channels * layout.bits / 8)) +
                    Le16(uint16_t(layout.channels * layout.bits / 8)) + Le16(uint16_t(layout.bits));
        body += layout.extra;
        if (layout.datachunk)
            body += "data" +
                    Le32(layout.datasize >= 0 ? uint32_t(layout.datasize) : uint32_t(layout.data.size())) +
                    layout.data;
        return "RIFF" + Le32(uint32_t(body.size())) + body;
    }

    // 16-bit mono samples of a sine tone.
    inline std::string ToneSamples(double frequency, double seconds, double amplitude = 0.5, int rate = MixRate)
    {
        std::string bytes;
        const int count = int(seconds * rate);
        for (int i = 0; i < count; ++i)
            bytes += Le16(uint16_t(int16_t(32767 * amplitude * std::sin(2 * M_PI * frequency * i / rate))));
        return bytes;
    }

    inline std::string WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Every test starts and ends with the device closed, so each opens its own; tests that listen to what was
    // mixed switch to the offline mixer first.
    class AudioTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            Core::GetGameEngine();
            ShutdownSound();
        }

        void TearDown() override
        {
            SetHrtf(false);
            // Closing the device stops and lets go of what still plays; only speakers without a device stay listed.
            ShutdownSound();
            if (Core::GameEngine* engine = Core::GetGameEngine())
                engine->speakers.clear();
            Core::UseLoopbackSound(0);
        }

        void OpenMixer()
        {
            ShutdownSound();
            Core::UseLoopbackSound(MixRate);
            ASSERT_TRUE(InitSound());
        }

        std::shared_ptr<Sound> Tone(double frequency, double seconds, const std::string& name = "tone.wav")
        {
            return LoadSound(WString::FromUtf8Lossy(
                                 WriteFile(folder, name, WaveBytes({.data = ToneSamples(frequency, seconds)}))),
                             LOAD_QUIET);
        }

        TempFolder folder;
    };

    // Sum of squares of one channel (0 left, 1 right) of interleaved stereo frames [first, last).
    inline double Energy(const std::vector<float>& samples, int channel, size_t first = 0, size_t last = SIZE_MAX)
    {
        double sum = 0;
        for (size_t frame = first; frame < std::min(last, samples.size() / 2); ++frame)
            sum += double(samples[frame * 2 + channel]) * samples[frame * 2 + channel];
        return sum;
    }

    // Power of one frequency in the left channel (Goertzel).
    inline double ToneEnergy(const std::vector<float>& samples, double frequency, int rate = MixRate)
    {
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
        double previous = 0, before = 0;
        for (size_t frame = 0; frame < samples.size() / 2; ++frame)
        {
            const double current = samples[frame * 2] + coefficient * previous - before;
            before = previous;
            previous = current;
        }
        return previous * previous + before * before - coefficient * previous * before;
    }
}
