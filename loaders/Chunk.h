#pragma once

#include <cstdint>
#include <vector>

namespace Vornek::Core
{
    // One chunk of a file in the earlier chunked model format: its id, where its data lies in the stream and how
    // long it is, and its child chunks in file order.
    struct Chunk
    {
        int id = 0;
        uint64_t dataposition = 0;
        uint64_t datasize = 0;
        std::vector<Chunk> children;
    };
}
