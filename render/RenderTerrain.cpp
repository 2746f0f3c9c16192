/*
 * Packs a terrain's layers into its instance record and collects the changed regions for the
 * render world. The layer setters store their values in the layer table, set layerschanged and
 * invalidate the node; the next BuildInstanceData then packs the words once, however many setters
 * ran before it. Region changes take another path: they grow one rectangle per terrain and put the
 * terrain on a list of the world.
 */
#include "render/RenderTerrain.h"

#include "culling/CullingTerrain.h"
#include "core/Print.h"
#include "render/RenderMaterial.h"
#include "render/RenderWorld.h"
#include "render/vulkan/TwinTrace.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace Vornek::Render
{
    namespace
    {
        constexpr size_t FirstLayerWord = 32;
        constexpr uint32_t TerrainFlags = 0x48;

        // Packs one layer into 32 bits: the inverse scale as a half float above, the material
        // index plus one below, with 0 for no material. Scale 2, material index 5 and mapping 1
        // give 0x3800 for 0.5 and 6 + 0x4000, together 0x38004006. The index plus one must stay
        // below 0x4000 to leave the mapping bits alone.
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
        // The record must have its full size before PackLayers and the copy into word 3 write to
        // it.
        if (instancedata.size() < size_t(idcount) * 16)
            instancedata.resize(size_t(idcount) * 16, 0.0f);
        if (layerschanged)
        {
            layerschanged = false;
            PackLayers();
        }
        // The base build runs before the two steps below, so that their values are the ones that
        // remain.
        RenderModel::BuildInstanceData();
        plainrecord = false;
        // Word 3 holds the red and green of other nodes' colour; a terrain's record carries the copy's word there.
        std::memcpy(&instancedata[3], &wordthree[0], 4);
    }

    namespace
    {
        // Regions are corner pairs, x and y the lower, z and w the upper: (0, 0, 16, 16) grown by
        // (8, 4, 32, 12) becomes (0, 0, 32, 16). Only the first change adds the terrain to the
        // list, so further changes to a set region do not list it twice.
        void Grow(iVec4& region, bool& set, const iVec4& changed, std::vector<std::weak_ptr<RenderTerrain>>* list,
                  const std::shared_ptr<RenderTerrain>& terrain)
        {
            if (set)
            {
                region = iVec4(std::min(region.x, changed.x), std::min(region.y, changed.y),
                               std::max(region.z, changed.z), std::max(region.w, changed.w));
                return;
            }
            if (list)
                list->push_back(terrain);
            region = changed;
            set = true;
        }
    }

    void RenderTerrain::InvalidateRegion(const iVec4& changed)
    {
        // Holding the world for the whole call keeps the list that Grow gets a pointer to alive.
        // Without a world the region is still recorded.
        const auto renderworld = world.lock();
        Grow(region, regionset, changed, renderworld ? &renderworld->changedterrains : nullptr,
             std::static_pointer_cast<RenderTerrain>(SharedFromThis()));
        ReportTwinCall(this, "RenderTerrain::InvalidateRegion",
                       TwinArguments(changed.x, changed.y, changed.z, changed.w));
    }

    void RenderTerrain::InvalidateSecondaryRegion(const iVec4& changed)
    {
        const auto renderworld = world.lock();
        Grow(secondaryregion, secondaryregionset, changed,
             renderworld ? &renderworld->changedterrainsecondary : nullptr,
             std::static_pointer_cast<RenderTerrain>(SharedFromThis()));
        ReportTwinCall(this, "RenderTerrain::InvalidateSecondaryRegion",
                       TwinArguments(changed.x, changed.y, changed.z, changed.w));
    }

    void RenderTerrain::SetMaterialSlot(std::shared_ptr<RenderMaterial> material, int index)
    {
        if (index < 0 || index >= int(materialslots.size()))
        {
            Print("Error: A terrain's material slot must lie between 0 and 255, not " + std::to_string(index) + ".");
            return;
        }
        ReportTwinCall(this, "RenderTerrain::SetMaterialSlot",
                       TwinArguments(static_cast<const void*>(material.get()), index));
        // Setting the same material again costs no rebuild, though the call is still traced.
        if (material == materialslots[size_t(index)])
            return;
        materialslots[size_t(index)] = std::move(material);
        layerschanged = true;
        Invalidate();
    }

    void RenderTerrain::PackLayers()
    {
        for (size_t layer = 0; layer < layertable.size(); ++layer)
        {
            const uint32_t word = LayerWord(*layertable[layer]);
            // Copies the bits as they are; assigning the integer to the float would convert its
            // value instead.
            std::memcpy(&instancedata[FirstLayerWord + layer], &word, 4);
        }
    }

    RenderTerrain::RenderTerrain() : RenderModel(std::make_shared<Culling::CullingTerrain>())
    {
        // 18 x 16 = 288 floats: the 32 words before the layers and one word for each of 256
        // layers.
        idcount = 18;
        instancedata.resize(size_t(idcount) * 16, 0.0f);
        // Every entry gets its object here because the setters and PackLayers use the pointers
        // without a test.
        for (auto& entry : layertable)
            entry = std::make_shared<LayerEntry>();
    }

    void RenderTerrain::SetLayerMaterials(std::vector<std::shared_ptr<RenderMaterial>> materials)
    {
        std::string text;
        // The list replaces all layers: three materials set layers 0 to 2 and clear the rest.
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
        // One past the last scale that is not 1: for 1, 2, 1, 1 and so on it ends at 2, and the
        // trace shows two entries. All the scales are stored regardless.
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
            // Here the default is 0, so mappings that are all 0 leave the trace text empty.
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
