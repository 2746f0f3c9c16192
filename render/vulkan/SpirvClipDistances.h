#pragma once

#include <cstdint>
#include <vector>

namespace Vornek::Render
{
    // The code of a stage that writes clip distances, made to write none: the ClipDistance capability goes, and so
    // do the stores into the clip-distance member of the per-vertex output (and the access chains that reach it).
    // For a device without shaderClipDistance; the fragment stage then cuts instead. Code that declares no
    // ClipDistance capability comes back unchanged. `words` is a whole SPIR-V module.
    std::vector<uint32_t> StripClipDistances(const std::vector<uint32_t>& words);
    // Whether the module declares the ClipDistance capability.
    bool WritesClipDistances(const std::vector<uint32_t>& words);
}
