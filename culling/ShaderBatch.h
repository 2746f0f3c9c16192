#pragma once

#include "core/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderMaterial;
    class RenderMesh;
}

namespace Vornek::Culling
{
    class SurfaceBatch;

    // The surface batches of one view that share one pipeline key, and the range of indirect draw records that
    // draws them (the value of a camera list's shader-batch map).
    class ShaderBatch : public Object
    {
    public:
        ShaderBatch() = default;
        ShaderBatch(const ShaderBatch&) = default;
        ShaderBatch& operator=(const ShaderBatch&) = default;
        ~ShaderBatch() override = default;

        // Adds a surface batch of the same camera list (its surface set), with or without where the list keeps what
        // the build needs of it and its surface. Inline: grouping files every batch of a view this way.
        void File(SurfaceBatch& batch) { surfacebatches.push_back(&batch); }
        void File(SurfaceBatch& batch, uint32_t index)
        {
            surfacebatches.push_back(&batch);
            filed.push_back(index);
        }
        // Empties the batches and meshes; the draw range and material are set again before use.
        virtual void Clear()
        {
            meshes.clear();
            surfacebatches.clear();
            filed.clear();
            tessellate = false;
        }

        bool tessellate = false;
        float tessellation = 0.0f;
        std::weak_ptr<Render::RenderMaterial> material;
        int32_t firstdraw = 0;
        int32_t drawcount = 0;
        // In the order they were added; owned by the same camera list (its batch maps and sorted objects).
        std::vector<SurfaceBatch*> surfacebatches;
        // Beside each of the surface batches, where the camera list keeps what the build needs of it and its
        // surface (in the list's filed batches). Empty while grouping writes the batches as it files them.
        std::vector<uint32_t> filed;
        // The meshes of the surface batches that got a draw record, in draw order. Not owned: the surface batches
        // of the same camera list hold them for as long as the list lives.
        std::vector<Render::RenderMesh*> meshes;
    };
}
