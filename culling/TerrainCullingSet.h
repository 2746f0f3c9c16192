#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <memory>

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingBuffer;
    class CullingCamera;
    class CullingTerrain;

    // A terrain's scratch record for the view being culled; only the view position outlives the cull.
    class TerrainCullingSet : public Object
    {
    public:
        TerrainCullingSet() = default;
        ~TerrainCullingSet() override = default;

        std::shared_ptr<CullingBuffer> buffer;
        std::shared_ptr<CullingCamera> viewer;
        std::shared_ptr<CameraVisibilityList> list;
        std::shared_ptr<CullingTerrain> terrain;
        Vec3 viewposition;
    };
}
