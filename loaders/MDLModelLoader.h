#pragma once

#include "assets/Loader.h"

namespace Vornek::Core
{
    struct Chunk;

    // The earlier chunked model format (extension "mdl"): checks the file, reads its tree of chunks and hands the root
    // to the model asset, which builds the prototype. A tree that does not fit the file fails the load.
    class MDLModelLoader : public Loader
    {
    public:
        MDLModelLoader();
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags) override;

        // Deepest nesting of chunks read.
        static constexpr int MaxDepth = 64;
        // Reads one chunk and its children, every count and size bounded by the bytes up to `end`.
        static bool ReadChunk(Stream& stream, uint64_t end, int depth, Chunk& chunk);
    };
}
