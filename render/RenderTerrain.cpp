#include "render/RenderTerrain.h"

#include "culling/CullingTerrain.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    RenderTerrain::RenderTerrain() : RenderModel(std::make_shared<Culling::CullingTerrain>())
    {
        idcount = 18;
        for (auto& entry : layertable)
            entry = std::make_shared<LayerEntry>();
    }

    void RenderTerrain::SetLayerMaterials(std::vector<std::shared_ptr<RenderMaterial>> materials)
    {
        std::string text;
        for (size_t i = 0; i < layertable.size(); ++i)
            layertable[i]->material = i < materials.size() ? materials[i] : nullptr;
        for (const auto& material : materials)
            text += (text.empty() ? "" : " ") + TwinText(static_cast<const void*>(material.get()));
        ReportTwinCall(this, "RenderTerrain::SetLayerMaterials", text);
    }

    // The trace shows the entries up to the last that differs from the default.
    void RenderTerrain::SetLayerScales(std::array<float, 256> scales)
    {
        size_t used = 0;
        for (size_t i = 0; i < scales.size(); ++i)
        {
            layertable[i]->scale = scales[i];
            if (scales[i] != 1.0f)
                used = i + 1;
        }
        std::string text;
        for (size_t i = 0; i < used; ++i)
            text += (text.empty() ? "" : " ") + TwinText(scales[i]);
        ReportTwinCall(this, "RenderTerrain::SetLayerScales", text);
    }

    void RenderTerrain::SetLayerMappings(std::array<uint8_t, 256> mappings)
    {
        size_t used = 0;
        for (size_t i = 0; i < mappings.size(); ++i)
        {
            layertable[i]->mapping = mappings[i];
            if (mappings[i] != 0)
                used = i + 1;
        }
        std::string text;
        for (size_t i = 0; i < used; ++i)
            text += (text.empty() ? "" : " ") + TwinText(int(mappings[i]));
        ReportTwinCall(this, "RenderTerrain::SetLayerMappings", text);
    }
}
