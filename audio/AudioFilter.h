#pragma once

#include "assets/Asset.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    // One OpenAL effect, most often an EAX reverb, read from a JSON file with the root object "audioFilter", and the
    // auxiliary effect slot that carries it. A speaker sends its sound into the slot through one of its sends.
    class AudioFilter : public Asset
    {
    public:
        AudioFilter() = default;
        ~AudioFilter() override;

        // Deletes the slot and the effect.
        void Reset() override;
        // Filters are not read again: always false.
        bool Reload(LoadFlags flags) override;
        // Reads the JSON and makes the effect and its slot. False for a file that is not a filter, an effect type
        // OpenAL does not define here, or without a device with the effect extension.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Filters are not copied: always null.
        std::shared_ptr<Asset> Copy() override;
        uint32_t GetHandle() const { return effect; }

        // Publishes "AudioFilterClass" and "LoadAudioFilter".
        static void BindClass(sol::state* lua);

        uint32_t effect = 0;
        uint32_t slot = 0;
    };

    // Null when the file is missing or not a filter; nothing is printed by the factory itself. Paths naming the
    // same file share one filter unless LOAD_UNMANAGED.
    std::shared_ptr<AudioFilter> LoadAudioFilter(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
