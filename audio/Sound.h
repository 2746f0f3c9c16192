#pragma once

#include "assets/Asset.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    class Buffer;
    class Speaker;

    // Sample layouts a sound loader reports.
    enum SoundFormat
    {
        SOUND_MONO8 = 1,
        SOUND_STEREO8 = 2,
        SOUND_MONO16 = 3,
        SOUND_STEREO16 = 4,
        SOUND_MONO32 = 5,
        SOUND_STEREO32 = 6,
    };

    // A sound asset: one OpenAL buffer of decoded samples. A loader fills the layout fields and `data`, then calls
    // Upload, which moves the samples into the buffer. Play uses one speaker of the sound's own, so playing again
    // restarts that voice; overlapping voices come from speakers made separately.
    class Sound : public Asset
    {
    public:
        Sound() = default;
        ~Sound() override;

        // A fresh empty OpenAL buffer; the pending samples are dropped.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // Offers the stream to the engine's sound loaders in order, rewinding after each refusal.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A sound holding a copy of the pending samples and their layout; a sound whose samples were uploaded
        // already gives an empty sound, since OpenAL keeps no copy it could give back.
        std::shared_ptr<Asset> Copy() override;
        // Moves `data` into the buffer. False (with the buffer reset) for a layout OpenAL cannot take: other than
        // 8 or 16 bits in one or two channels, no samples, a rate of 0 or bytes that are not whole frames.
        bool Upload();
        uint32_t GetBuffer() const { return buffer; }
        float Length() const { return length; }
        // Plays the sound through its own speaker and lists the speaker with the engine; null without a device.
        std::shared_ptr<Speaker> Play();

        // The asset's fields and "length", "channels", "frequency", "bitrate".
        sol::table debug(sol::this_state state) const override;

        // Publishes "Sound", "LoadSound", "SetHrtf" and the SOUND_ constants.
        static void BindClass(sol::state* lua);

        uint32_t buffer = 0;
        std::shared_ptr<Buffer> data;
        float length = 0.0f;
        int channels = 0;
        int format = 0;
        int frequency = 0;
        int bitrate = 0;
        std::shared_ptr<Speaker> speaker;
    };

    // Null for an empty path, without a device or when no loader reads the file ("Error: Failed to load sound" with
    // the path, whatever the flags). Paths naming the same file share one sound unless LOAD_UNMANAGED.
    std::shared_ptr<Sound> LoadSound(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    // Reads a sound from an open stream; the cache is not used and nothing is printed on failure.
    std::shared_ptr<Sound> LoadSound(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
