#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cstdint>
#include <vector>

namespace Vornek::Physics
{
    // A terrain grid of (width + 1) x (depth + 1) float elevations that owns its samples and leaves out the cells
    // whose attribute marks a hole (255), whichever body of a contact it is. Bullet centres a grid on its box; the
    // vertical range is kept symmetric about 0, so the grid's origin stays at height 0 when patches widen it. Every
    // cell is split along its (x, z)-(x + 1, z + 1) diagonal, as the terrain's height queries and patches are.
    class HeightField : public btHeightfieldTerrainShape
    {
    public:
        HeightField(int width, int depth, std::vector<float> elevations, std::vector<uint8_t> attributes);

        void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                 const btVector3& aabbMax) const override;

        // The sample at (x, z) of the grid; both must lie inside it.
        void SetElevation(int x, int z, float value);
        void SetAttribute(int x, int z, uint8_t value);
        float GetElevation(int x, int z) const { return elevations[Index(x, z)]; }
        bool IsHole(int cellx, int cellz) const;

        int GetWidth() const { return width; }
        int GetDepth() const { return depth; }
        const std::vector<float>& GetElevations() const { return elevations; }
        const std::vector<uint8_t>& GetAttributes() const { return attributes; }

    private:
        size_t Index(int x, int z) const { return size_t(z) * size_t(width + 1) + size_t(x); }
        void WidenRange(float value);
        static float Extent(const std::vector<float>& elevations);

        int width;
        int depth;
        std::vector<float> elevations;
        std::vector<uint8_t> attributes;
    };
}
