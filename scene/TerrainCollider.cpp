/*
 * Keeps a grid of heights with a hidden flag per cell and finds where a local ray first meets a
 * cell that is not hidden. Construction makes it flat and solid; the setters then change single
 * samples and cells. During a raycast the field hands triangles to a callback, which drops those
 * of hidden cells before Bullet's own triangle test can record them. Each side has one more sample
 * than cells, so sample and cell indices have different upper limits.
 */
#include "scene/TerrainCollider.h"

#include "physics/HeightField.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr uint8_t Hole = 255;

        // Keeps the nearest hit on a cell that is not hidden. The cell comes from the triangle's lowest corner,
        // which is the cell's (i, j) corner whichever half of the cell the triangle is.
        class SolidCellRay : public btTriangleRaycastCallback
        {
        public:
            SolidCellRay(const Physics::HeightField& field, const btVector3& from, const btVector3& to)
                : btTriangleRaycastCallback(from, to), field(field)
            {
            }

            void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
            {
                const float lowx = float(std::min({triangle[0].x(), triangle[1].x(), triangle[2].x()}));
                const float lowz = float(std::min({triangle[0].z(), triangle[1].z(), triangle[2].z()}));
                // Local x starts at minus half the width, so on a field 64 wide a lowest x of -32
                // gives column 0. The 0.001 keeps a corner that rounding left just below a whole
                // number in its own cell.
                const int cellx = int(std::floor(lowx + float(field.GetWidth()) * 0.5f + 0.001f));
                const int cellz = int(std::floor(lowz + float(field.GetDepth()) * 0.5f + 0.001f));
                if (field.IsHole(cellx, cellz))
                    return;
                btTriangleRaycastCallback::processTriangle(triangle, partId, triangleIndex);
            }

            btScalar reportHit(const btVector3& normal, btScalar fraction, int, int) override
            {
                // Bullet calls this only for a hit nearer than the last one and takes the returned
                // fraction as its new limit, so the normal left here belongs to the nearest hit.
                hitnormal = normal;
                hit = true;
                return fraction;
            }

            bool hit = false;
            btVector3 hitnormal;

        private:
            const Physics::HeightField& field;
        };
    }

    Terrain::TerrainCollider::TerrainCollider(const iVec2& size)
        : resolution(size),
          field(std::make_unique<Physics::HeightField>(
              size.x, size.y, std::vector<float>(size_t(size.x + 1) * size_t(size.y + 1), 0.0f),
              std::vector<uint8_t>(size_t(size.x + 1) * size_t(size.y + 1), 0)))
    {
    }

    Terrain::TerrainCollider::~TerrainCollider() = default;

    void Terrain::TerrainCollider::SetElevation(int x, int y, float value)
    {
        // A value that is not finite is dropped and the old sample stays.
        if (x >= 0 && y >= 0 && x <= resolution.x && y <= resolution.y && std::isfinite(value))
            field->SetElevation(x, y, value);
    }

    float Terrain::TerrainCollider::GetElevation(int x, int y) const
    {
        if (x < 0 || y < 0 || x > resolution.x || y > resolution.y)
            return 0.0f;
        return field->GetElevation(x, y);
    }

    void Terrain::TerrainCollider::SetHidden(int x, int y, bool hidden)
    {
        if (x >= 0 && y >= 0 && x < resolution.x && y < resolution.y)
            field->SetAttribute(x, y, hidden ? Hole : 0);
    }

    bool Terrain::TerrainCollider::GetHidden(int x, int y) const
    {
        return field->IsHole(x, y);
    }

    bool Terrain::TerrainCollider::Raycast(const Vec3& q0, const Vec3& q1, Hit& hit) const
    {
        const btVector3 from(q0.x, q0.y, q0.z), to(q1.x, q1.y, q1.z);
        SolidCellRay ray(*field, from, to);
        field->performRaycast(&ray, from, to);
        if (!ray.hit)
            return false;
        // Written only on a hit; after a miss the caller's values are unchanged.
        hit.fraction = float(ray.m_hitFraction);
        hit.normal = Vec3(float(ray.hitnormal.x()), float(ray.hitnormal.y()), float(ray.hitnormal.z()));
        return true;
    }
}
