#include "render/RenderTerrain.h"

#include "culling/CullingTerrain.h"
#include "render/RenderMaterial.h"
#include "render/vulkan/TwinTrace.h"

#include <Imath/half.h>

#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        constexpr size_t FirstLayerWord = 32;
        constexpr uint32_t TerrainFlags = 0x48;

        uint32_t LayerWord(const RenderTerrain::LayerEntry& layer)
        {
            const uint32_t inverse = Imath::half(1.0f / layer.scale).bits();
            uint32_t low = uint32_t((layer.material ? layer.material->GetIndex() : -1) + 1);
            if (layer.mapping == 1)
                low += 0x4000;
            else if (layer.mapping == 2)
                low += 0x8000;
            return inverse << 16 | (low & 0xFFFFu);
        }
    }

    void RenderTerrain::BuildInstanceData()
    {
        flags |= TerrainFlags;
        if (instancedata.size() < size_t(idcount) * 16)
            instancedata.resize(size_t(idcount) * 16, 0.0f);
        if (layerschanged)
        {
            layerschanged = false;
            PackLayers();
        }
        RenderModel::BuildInstanceData();
        plainrecord = false;
        // Word 3 holds the red and green of other nodes' colour; a terrain's record carries nothing there.
        std::memset(&instancedata[3], 0, 4);
    }

    void RenderTerrain::PackLayers()
    {
        for (size_t layer = 0; layer < layertable.size(); ++layer)
        {
            const uint32_t word = LayerWord(*layertable[layer]);
            std::memcpy(&instancedata[FirstLayerWord + layer], &word, 4);
        }
    }

    RenderTerrain::RenderTerrain() : RenderModel(std::make_shared<Culling::CullingTerrain>())
    {
        idcount = 18;
        instancedata.resize(size_t(idcount) * 16, 0.0f);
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
        layerschanged = true;
        Invalidate();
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
        layerschanged = true;
        Invalidate();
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
        layerschanged = true;
        Invalidate();
    }
}
