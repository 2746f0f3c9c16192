/*
 * Keeps the shaders of a family in two flat tables, opaque and masked, and picks one for a draw.
 * Storing and looking up share one index calculation, so both agree on where an entry lies.
 * FindShader turns material settings and a primitive kind into such a lookup, and a settings
 * record takes the family's serial along with the pointer.
 */
#include "render/RenderShaderFamily.h"

#include "core/CreationSerial.h"
#include "core/Print.h"
#include "render/RenderShader.h"
#include "render/vulkan/RenderPipelineSettings.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    RenderShaderFamily::RenderShaderFamily() : serial(Core::NextCreationSerial<RenderShaderFamily>())
    {
    }

    // Primitive 3, pass 2, animated 1, transparent 0, group 1 gives 2 x 64 + 32 + 4 + 0 + 1 = 165.
    // The largest valid arguments give 256 + 48 + 7 = 311, inside the table's 320 entries.
    int RenderShaderFamily::EntryIndex(int primitive, int pass, int animated, int transparent, int group)
    {
        const auto isBit = [](int value) { return value == 0 || value == 1; };
        Assert(primitive >= 1 && primitive <= Primitives && pass >= 0 && pass <= 3 && isBit(animated) &&
               isBit(transparent) && isBit(group));
        return (primitive - 1) * EntriesPerPrimitive + pass * 16 + animated * 4 + transparent * 2 + group;
    }

    void RenderShaderFamily::SetShader(std::shared_ptr<RenderShader> shader, bool masked, int primitive, int pass,
                                       int animated, int transparent, int group)
    {
        ReportTwinCall(this, "RenderShaderFamily::SetShader",
                       TwinArguments(static_cast<const void*>(shader.get()), masked, primitive, pass, animated,
                                     transparent, group));
        const int index = EntryIndex(primitive, pass, animated, transparent, group);
        (masked ? this->masked : opaque)[index] = std::move(shader);
    }

    std::shared_ptr<RenderShader> RenderShaderFamily::GetShader(bool masked, int primitive, int pass, int animated,
                                                                int transparent, int group) const
    {
        const int index = EntryIndex(primitive, pass, animated, transparent, group);
        return (masked ? this->masked : opaque)[index];
    }

    std::shared_ptr<RenderShader> RenderShaderFamily::FindShader(const RenderPipelineSettings& settings, int pass,
                                                                 int kind, int sub, int flag, bool byprimitive) const
    {
        if (byprimitive)
        {
            Assert(kind >= 1 && kind <= 4);
            if (kind < 1 || kind > 4)
                return nullptr;
        }
        else
            kind = kind == 4 ? 4 : 1;
        // Without byprimitive, kind 3 has become 1 here while 4 stays 4. sub and flag fill the
        // animated and transparent places, so they must be 0 or 1.
        return GetShader(settings.alphacutoff < 1.0f, kind, pass, sub, flag, 0);
    }

    // Beside the family, whose serial it copies: the settings record itself knows families only by name.
    void RenderPipelineSettings::SetShaderFamily(const std::shared_ptr<RenderShaderFamily>& family)
    {
        shaderfamily = family;
        // Serial 0 goes with an empty family.
        familyserial = family ? family->serial : 0;
    }
}
