#pragma once

#include "SceneTestSupport.h"

#include "scene/Terrain.h"

#include <cmath>
#include <functional>

namespace Vornek::Testing
{
    // A scene test with a terrain; heights are written through the terrain's own setter.
    class TerrainTest : public SceneTest
    {
    protected:
        std::shared_ptr<Terrain> Make(int width, int height, bool inworld = true)
        {
            auto made = CreateTerrain(inworld ? world : nullptr, width, height);
            if (!made)
                ADD_FAILURE() << "no terrain of " << width << " x " << height;
            return made;
        }

        // Writes heights(i, j) into every texel.
        static void Shape(Terrain& terrain, const std::function<float(int, int)>& heights)
        {
            for (int j = 0; j < terrain.resolution.y; ++j)
                for (int i = 0; i < terrain.resolution.x; ++i)
                    terrain.SetHeight(i, j, heights(i, j));
        }
    };

    // Half-float precision of a normalized height near 1.
    constexpr float HalfStep = 1.0f / 1024.0f;
}
