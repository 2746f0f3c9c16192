#pragma once

#include "math/Vec3.h"
#include "scene/Terrain.h"

#include <memory>

namespace Vornek::Physics
{
    class HeightField;
}

namespace Vornek
{
    // A terrain's private height field, used for picking on the main thread only: (resolution + 1)^2 samples in the
    // terrain's local space (sample (i, j) where texel (i, j) lies), each cell split along its (i, j)-(i + 1, j + 1)
    // diagonal like the height queries, and a hidden flag per cell.
    class Terrain::TerrainCollider : public Object
    {
    public:
        explicit TerrainCollider(const iVec2& resolution);
        ~TerrainCollider() override;

        // Samples outside the grid are ignored.
        void SetElevation(int x, int y, float value);
        float GetElevation(int x, int y) const;
        void SetHidden(int x, int y, bool hidden);
        bool GetHidden(int x, int y) const;

        struct Hit
        {
            float fraction = 1.0f;
            Vec3 normal;
        };
        // The first solid cell the local segment q0-q1 meets; hidden cells are passed through. False for no hit.
        bool Raycast(const Vec3& q0, const Vec3& q1, Hit& hit) const;

        const iVec2 resolution;

    private:
        std::unique_ptr<Physics::HeightField> field;
    };
}
