#pragma once

#include "math/iVec2.h"
#include "math/iVec4.h"
#include "render/RenderModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderMaterial;

    // The render twin of a terrain. Its resolution, patch size and terrain material are written on the main thread
    // before it is first posted; afterwards the layer tables change only by commands. Its record block is the node's
    // own record, 16 words left zero, then one word per layer that the terrain shaders read: the high half 1 / scale
    // as a half float, the low half the layer material's index + 1 (0 without a material) plus 0x4000 for vertical
    // or 0x8000 for trilinear mapping. Word 3 carries the first word of `wordthree` (0 unless the terrain is a copy).
    class RenderTerrain : public RenderModel
    {
    public:
        // What the terrain shaders read per layer.
        struct LayerEntry
        {
            std::shared_ptr<RenderMaterial> material;
            float scale = 1.0f;
            uint8_t mapping = 0;
        };

        RenderTerrain();
        ~RenderTerrain() override = default;

        // Also hands the culling twin the terrain's layout (written before the twin was shared).
        void SetWorld(std::shared_ptr<RenderWorld> world) override;

        // Per layer in order; empty entries are layers without a material.
        virtual void SetLayerMaterials(std::vector<std::shared_ptr<RenderMaterial>> materials);
        virtual void SetLayerScales(std::array<float, 256> scales);
        virtual void SetLayerMappings(std::array<uint8_t, 256> mappings);

        const LayerEntry& GetLayer(int index) const { return *layertable.at(size_t(index)); }

        // A changed rectangle (x0, y0, x1, y1) of the terrain's data: it grows to cover every change until whoever
        // reads the world's changed-terrain list clears `regionset`; the terrain enters that list at its first
        // change (when its world still lives). The secondary region is a second, separate kind of change with a list
        // of its own.
        virtual void InvalidateRegion(const iVec4& changed);
        virtual void InvalidateSecondaryRegion(const iVec4& changed);
        // A second, fixed table of materials set one at a time (slots 0 to 255; others are refused); it does not
        // enter the packed layer words.
        virtual void SetMaterialSlot(std::shared_ptr<RenderMaterial> material, int index);
        const std::shared_ptr<RenderMaterial>& GetMaterialSlot(int index) const
        {
            return materialslots.at(size_t(index));
        }

        iVec4 region, secondaryregion;
        bool regionset = false, secondaryregionset = false;
        // Written by the terrain's copy (its grid size); the first word goes into word 3 of the record unchanged.
        std::array<int32_t, 2> wordthree{0, 0};

        // Packs the layer words when a layer changed, then the node's record; marked with the terrain bits 0x48.
        void BuildInstanceData() override;

        iVec2 resolution;
        int patchsize = 0;
        std::shared_ptr<RenderMaterial> terrainmaterial;

    protected:
        void PackLayers();

        std::array<std::shared_ptr<LayerEntry>, 256> layertable;
        std::array<std::shared_ptr<RenderMaterial>, 256> materialslots;
        // The layer words must be packed again at the next build.
        bool layerschanged = true;
    };
}
