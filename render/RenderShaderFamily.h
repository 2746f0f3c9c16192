#pragma once

#include "core/Object.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class RenderShader;
    struct RenderPipelineSettings;

    // The render-thread twin of a ShaderFamily: two tables of shaders (opaque and alpha-masked) from which the render
    // side picks the one that matches what it draws. Made on the main thread with empty tables; afterwards changed
    // only by commands.
    class RenderShaderFamily : public Object
    {
    public:
        // Within a table, a block of 64 entries per primitive (1 to 5); within a block, entry
        // pass x 16 + animated x 4 + transparent x 2 + group. Passes: 0 the colour pass, 1 the depth pre-pass, 2 a
        // light's shadow map, 3 a probe's capture (ProbePass). Pass 0's transparent entries draw the blended batches
        // of a camera that refracts.
        static constexpr int EntriesPerPrimitive = 64;
        static constexpr int Primitives = 5;
        static constexpr int ProbePass = 3;

        RenderShaderFamily();
        ~RenderShaderFamily() override = default;

        // Process-wide, in creation order: orders batches that differ only in their family.
        const uint64_t serial;

        // Stores the shader (an empty pointer clears the entry), replacing what was there. primitive 1 to 5, pass 0
        // to 3, animated, transparent and group 0 or 1; other values fail "Assert failed.".
        virtual void SetShader(std::shared_ptr<RenderShader> shader, bool masked, int primitive, int pass,
                               int animated, int transparent, int group);

        std::shared_ptr<RenderShader> GetShader(bool masked, int primitive, int pass, int animated, int transparent,
                                                int group) const;

        // The shader a material with these settings draws with: the masked table when the alpha cut-off is below 1,
        // the "static" group, and the primitive (kind) folded to 1 or 4 unless `byprimitive` asks for kinds 1 to 4
        // as they are (any other kind then fails "Assert failed." and yields nothing). May be empty.
        std::shared_ptr<RenderShader> FindShader(const RenderPipelineSettings& settings, int pass, int kind, int sub,
                                                 int flag, bool byprimitive) const;

    protected:
        using Table = std::array<std::shared_ptr<RenderShader>, EntriesPerPrimitive * Primitives>;
        static int EntryIndex(int primitive, int pass, int animated, int transparent, int group);

        Table opaque;
        Table masked;
    };
}
