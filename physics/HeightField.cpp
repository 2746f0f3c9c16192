/*
 * Gives Bullet a terrain shape with editable heights and holes. Bullet hands the triangles near a
 * box to a filter, which works out the cell of each and forwards it to the real callback unless
 * the cell is marked. Edits write into the samples Bullet reads through a raw pointer, and a
 * height beyond the current range also widens the bounds.
 */
#include "physics/HeightField.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Physics
{
    namespace
    {
        // Passes on the triangles of cells that are not holes.
        class HoleFilter : public btTriangleCallback
        {
        public:
            HoleFilter(const HeightField& field, btTriangleCallback& next) : field(field), next(next) {}

            void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
            {
                // Bullet passes scaled vertices centred on the grid, so dividing by the scaling
                // and adding half the size gives the cell. With width 4 and scaling 2, a lowest x
                // of -2 becomes -1, then cell 1. The 0.001 keeps a corner that rounding left just
                // under a whole number out of the neighbouring cell.
                const btVector3& scaling = field.getLocalScaling();
                const float lowx = float(std::min({triangle[0].x(), triangle[1].x(), triangle[2].x()}) / scaling.x());
                const float lowz = float(std::min({triangle[0].z(), triangle[1].z(), triangle[2].z()}) / scaling.z());
                const int cellx = int(std::floor(lowx + float(field.GetWidth()) * 0.5f + 0.001f));
                const int cellz = int(std::floor(lowz + float(field.GetDepth()) * 0.5f + 0.001f));
                if (!field.IsHole(cellx, cellz))
                    next.processTriangle(triangle, partId, triangleIndex);
            }

        private:
            const HeightField& field;
            btTriangleCallback& next;
        };
    }

    // The base is initialised before the members, so samples is still full when its data and
    // extent are read; the move comes afterwards.
    HeightField::HeightField(int width, int depth, std::vector<float> samples, std::vector<uint8_t> marks)
        : btHeightfieldTerrainShape(width + 1, depth + 1, samples.data(), -Extent(samples), Extent(samples), 1, true),
          width(width), depth(depth), elevations(std::move(samples)), attributes(std::move(marks))
    {
        // The base keeps a pointer to the samples: point it at the vector this object owns.
        m_heightfieldDataFloat = elevations.data();
    }

    float HeightField::Extent(const std::vector<float>& elevations)
    {
        // Starting above zero gives a flat grid some thickness.
        float extent = 0.01f;
        for (float value : elevations)
            if (std::isfinite(value))
                extent = std::max(extent, std::fabs(value));
        return extent;
    }

    void HeightField::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                          const btVector3& aabbMax) const
    {
        HoleFilter filter(*this, *callback);
        btHeightfieldTerrainShape::processAllTriangles(&filter, aabbMin, aabbMax);
    }

    bool HeightField::IsHole(int cellx, int cellz) const
    {
        if (cellx < 0 || cellz < 0 || cellx > width || cellz > depth)
            return false;
        return attributes[Index(cellx, cellz)] == 255;
    }

    void HeightField::SetElevation(int x, int z, float value)
    {
        // The range only grows: at 10 either way, a sample of -12 makes it -12 to 12, and setting
        // that sample back to 0 leaves it so.
        elevations[Index(x, z)] = value;
        if (std::isfinite(value) && std::fabs(value) > m_maxHeight)
            WidenRange(std::fabs(value));
    }

    void HeightField::SetAttribute(int x, int z, uint8_t value)
    {
        attributes[Index(x, z)] = value;
    }

    // Symmetric, so the centre of the box and with it the grid's place stay where they were.
    void HeightField::WidenRange(float extent)
    {
        m_minHeight = -extent;
        m_maxHeight = extent;
        m_localAabbMin.setY(-extent);
        m_localAabbMax.setY(extent);
    }
}
