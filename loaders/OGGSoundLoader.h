#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    // Decodes Ogg Vorbis files of one or two channels into 16-bit samples of a sound. A stream that does not start
    // like an Ogg file is refused silently, so the next loader may try it; an Ogg file this reader cannot decode
    // fails with an "Error: …" line.
    class OGGSoundLoader : public Loader
    {
    public:
        OGGSoundLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;

        // Decoded sounds larger than this many bytes of samples are refused, so a small file cannot claim memory
        // without bound.
        static constexpr uint64_t LargestDecodedSize = uint64_t(1) << 30;
    };
}
