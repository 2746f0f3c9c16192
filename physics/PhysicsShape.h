#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class btCollisionShape;

namespace Vornek::Physics
{
    class HeightField;

    // The physics-thread twin of a collider: a plain description of one collision shape from which bodies build
    // their Bullet shapes. The collider fills it completely before sharing it; afterwards only the physics threads
    // use it: they build one shape per scale (shared by every body of that scale, and for primitives and hulls with
    // every shape of equal description) and, for a terrain, patch the height field. One process-wide mutex guards every shape's cache and height field, since the physics threads
    // of several worlds may build from one shape.
    class PhysicsShape : public Object
    {
    public:
        PhysicsShape() = default;
        ~PhysicsShape() override;

        // The twin of a primitive collider of this kind (one of the primitive flags below), size, offset and
        // rotation. Colliders made alike while one of them lives get the same twin, which nobody changes after it
        // is made: a collider that changes shape takes a new twin. Sizes are compared by their bits.
        static std::shared_ptr<PhysicsShape> SharedPrimitive(bool PhysicsShape::*kind, const Vec3& size,
                                                             const Vec3& offset, const Vec3& rotation);

        // The shape at this scale, shared with the cache: bodies keep the pointer for as long as they use it, so a
        // released cache never frees a shape in use. The kind flags are tested in declaration order; none gives an
        // empty shape.
        std::shared_ptr<btCollisionShape> Build(const Vec3& scale);

        // Height-field patches, row-major with width values per row; samples outside the writable grid (the last
        // column and row included) are skipped. Heights are half-float bits.
        virtual void SetHeights(int x, int y, int width, int height, std::shared_ptr<std::vector<uint16_t>> source);
        virtual void SetAttributes(int x, int y, int width, int height, std::shared_ptr<std::vector<uint8_t>> source);
        // Drops the cached shapes (bodies keep theirs).
        virtual void Release();

        // How many shapes the cache holds.
        int CountBuilt() const;

        bool optimized = false;
        bool capsule = false;
        bool box = false;
        bool sphere = false;
        bool cylinder = false;
        bool cone = false;
        bool mesh = false;
        bool convexHull = false;
        bool compound = false;
        bool heightField = false;
        // Euler angles in degrees, primitive size (box (x, y, z); sphere, cylinder, cone, capsule (diameter,
        // height, diameter)) and position of the primitive inside the body.
        Vec3 rotation;
        Vec3 size;
        Vec3 offset;
        float tolerance = 0.001f;
        // Hull points, x, y, z per point.
        std::vector<float> points;
        // Mesh faces, each a polygon.
        std::vector<std::vector<Vec3>> faces;
        std::vector<std::shared_ptr<PhysicsShape>> subShapes;
        // One per part given to the compound factory; not used by the builder.
        std::vector<Mat4> partMatrices;
        // Height field: cells along x and z; the grid has (width + 1) x (depth + 1) samples.
        int gridWidth = 0;
        int gridDepth = 0;
        // Height field: one attribute per sample; 255 (-1 as a signed byte) marks a hole.
        std::vector<uint8_t> attributes;
        // Height field: elevations in metres, one per sample, before the vertical scale.
        std::vector<float> heights;

    private:
        std::shared_ptr<btCollisionShape> BuildUncached(const Vec3& scale);
        std::vector<uint32_t> DescribeForSharing(const Vec3& scale) const;
        std::shared_ptr<btCollisionShape> BuildConvex(const Vec3& scale);
        std::shared_ptr<btCollisionShape> BuildPrimitive(const Vec3& scale);
        std::shared_ptr<btCollisionShape> BuildHull(const Vec3& scale) const;
        std::shared_ptr<btCollisionShape> BuildMesh(const Vec3& scale) const;
        std::shared_ptr<btCollisionShape> BuildCompound(const Vec3& scale);
        std::shared_ptr<btCollisionShape> BuildHeightField(const Vec3& scale);

        std::map<Vec3, std::shared_ptr<btCollisionShape>> cache;
        // The height field built last: patches go to it.
        std::shared_ptr<HeightField> currentField;
    };
}
