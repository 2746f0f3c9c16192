#pragma once

#include "culling/CullingNode.h"

#include <cstdint>
#include <memory>

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek::Culling
{
    class TerrainCullingSet;

    // The culling twin of a render terrain: records the terrain's id handle for each view that reaches it, keeps
    // the view's frustum in the terrain's space, and visits its patch models (culled like any model).
    class CullingTerrain : public CullingNode
    {
    public:
        CullingTerrain() = default;
        ~CullingTerrain() override = default;

        void Cull(const CullingView& view, bool test, int detail) override;
        virtual void EndCull() {}
        virtual void SetPatchInfo(int64_t value, const Mat4& m);
        // Appends one patch record (grid coordinates and level) to the view's terrain patches.
        virtual void AddPatch(uint32_t x, uint32_t y, uint32_t level, CameraVisibilityList& list, bool flag);
        // The terrain's size in cells and a patch mesh's cell count, which AddPatch needs.
        virtual void SetPatchLayout(int32_t size, int32_t resolution, int32_t patchsize);

        std::shared_ptr<Core::ConvexHull> hull;
        int32_t terrainsize = 0;
        int32_t patchresolution = 0;
        int32_t patchsize = 0;
        std::shared_ptr<TerrainCullingSet> cullingset;
        Mat4 patchmatrix;
        int64_t patchvalue = 0;
    };
}
