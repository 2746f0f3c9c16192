#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Reads RIFF "WAVE" files of 8- or 16-bit PCM in one or two channels into a sound. A stream that is not a
    // RIFF "WAVE" file is refused silently, so the next loader may try it; a wave file this reader cannot use
    // fails with an "Error: …" line.
    class WAVSoundLoader : public Loader
    {
    public:
        WAVSoundLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;
    };
}
