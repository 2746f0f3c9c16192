#include "physics/PhysicsShape.h"

#include "core/Print.h"
#include "physics/BulletMath.h"
#include "physics/HeightField.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

namespace Vornek::Physics
{
    namespace
    {
        // Recursive: a compound builds its parts through their own caches.
        std::recursive_mutex& ShapeMutex()
        {
            static std::recursive_mutex mutex;
            return mutex;
        }

        // Built primitives and hulls by what they are made of, so equal descriptions (two colliders made alike)
        // share one Bullet shape, as a program that makes one shape for all its boxes does. The entries do not
        // keep the shapes: a shape goes when its last body and cache drop it. Guarded by the shape mutex. Numbers
        // are compared by their bits, which orders every value, NaN included.
        using ShapeKey = std::vector<uint32_t>;
        std::map<ShapeKey, std::weak_ptr<btCollisionShape>>& EqualShapes()
        {
            // Never destroyed: a shape may be built while other statics go at exit.
            static auto* shapes = new std::map<ShapeKey, std::weak_ptr<btCollisionShape>>;
            return *shapes;
        }

        // Primitive twins by kind, size, offset and rotation, so colliders made alike share one description (and
        // with it the shapes built from it). Weak, as above; guarded by the shape mutex.
        std::map<ShapeKey, std::weak_ptr<PhysicsShape>>& EqualPrimitives()
        {
            static auto* primitives = new std::map<ShapeKey, std::weak_ptr<PhysicsShape>>;
            return *primitives;
        }

        // Drops the entries of objects that are gone whenever the table has doubled since the last sweep.
        template <class Table>
        void SweepExpired(Table& table, size_t& swept)
        {
            if (table.size() < swept * 2)
                return;
            std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
            swept = std::max<size_t>(table.size(), 64);
        }

        void SweepEqualShapes()
        {
            static size_t swept = 64;
            SweepExpired(EqualShapes(), swept);
        }

        void SweepEqualPrimitives()
        {
            static size_t swept = 64;
            SweepExpired(EqualPrimitives(), swept);
        }

        void Append(ShapeKey& key, float value)
        {
            key.push_back(std::bit_cast<uint32_t>(value));
        }

        void Append(ShapeKey& key, const Vec3& v)
        {
            Append(key, v.x);
            Append(key, v.y);
            Append(key, v.z);
        }

        // Hulls and cones grow by their margin: keep it small so they stay close to their points.
        constexpr float ConvexMargin = 0.01f;

        // A triangle mesh shape together with the triangles it reads.
        struct MeshHolder
        {
            btTriangleMesh triangles;
            std::unique_ptr<btBvhTriangleMeshShape> shape;
        };

        // A compound together with the parts it points at.
        struct CompoundHolder
        {
            std::unique_ptr<btCompoundShape> shape;
            std::vector<std::shared_ptr<btCollisionShape>> parts;
        };

        std::shared_ptr<btCollisionShape> Own(btCollisionShape* shape)
        {
            return std::shared_ptr<btCollisionShape>(shape);
        }

        // A compound of one part placed by a local transform; the plain part when the transform is the identity.
        std::shared_ptr<btCollisionShape> Placed(std::shared_ptr<btCollisionShape> part, const btTransform& local)
        {
            if (local == btTransform::getIdentity())
                return part;
            auto holder = std::make_shared<CompoundHolder>();
            holder->shape = std::make_unique<btCompoundShape>(false, 1);
            holder->shape->addChildShape(local, part.get());
            holder->parts.push_back(std::move(part));
            return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
        }

        float HalfToFloat(uint16_t half)
        {
            const uint32_t sign = uint32_t(half & 0x8000u) << 16;
            const int exponent = (half >> 10) & 0x1f;
            const uint32_t mantissa = half & 0x3ffu;
            if (exponent == 0)
                return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
            uint32_t bits;
            if (exponent == 31)
                bits = sign | 0x7f800000u | (mantissa << 13);
            else
                bits = sign | (uint32_t(exponent - 15 + 127) << 23) | (mantissa << 13);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }

        // Calls write(gx, gz, i) for every sample of a patch that lies in the writable grid; a patch that reads
        // beyond its source raises.
        template <typename Write>
        void ForEachPatchSample(int x, int y, int width, int height, size_t available, int gridWidth, int gridDepth,
                                Write write)
        {
            for (int row = 0; row < height; ++row)
            {
                const int gy = y + row;
                if (gy < 0 || gy >= gridDepth)
                    continue;
                for (int column = 0; column < width; ++column)
                {
                    const int gx = x + column;
                    if (gx < 0 || gx >= gridWidth)
                        continue;
                    const size_t source = size_t(row) * size_t(width) + size_t(column);
                    Assert(source < available);
                    write(gx, gy, source);
                }
            }
        }
    }

    PhysicsShape::~PhysicsShape() = default;

    std::shared_ptr<PhysicsShape> PhysicsShape::SharedPrimitive(bool PhysicsShape::*kind, const Vec3& size,
                                                                const Vec3& offset, const Vec3& rotation)
    {
        bool PhysicsShape::*const kinds[] = {&PhysicsShape::box, &PhysicsShape::sphere, &PhysicsShape::cylinder,
                                             &PhysicsShape::cone, &PhysicsShape::capsule};
        const auto found = std::find(std::begin(kinds), std::end(kinds), kind);
        ShapeKey key;
        key.reserve(10);
        key.push_back(uint32_t(found - std::begin(kinds)));
        Append(key, size);
        Append(key, offset);
        Append(key, rotation);
        std::lock_guard lock(ShapeMutex());
        auto& entry = EqualPrimitives()[std::move(key)];
        if (auto shared = entry.lock())
            return shared;
        auto made = std::make_shared<PhysicsShape>();
        made.get()->*kind = true;
        made->size = size;
        made->offset = offset;
        made->rotation = rotation;
        entry = made;
        SweepEqualPrimitives();
        return made;
    }

    std::shared_ptr<btCollisionShape> PhysicsShape::Build(const Vec3& scale)
    {
        std::lock_guard lock(ShapeMutex());
        if (heightField)
            return BuildHeightField(scale);
        if (auto found = cache.find(scale); found != cache.end())
            return found->second;
        auto built = BuildUncached(scale);
        if (!built)
            built = Own(new btEmptyShape());
        cache[scale] = built;
        return built;
    }

    int PhysicsShape::CountBuilt() const
    {
        std::lock_guard lock(ShapeMutex());
        return int(cache.size());
    }

    void PhysicsShape::Release()
    {
        std::lock_guard lock(ShapeMutex());
        cache.clear();
        currentField.reset();
    }

    // Meshes, compounds and height fields are left out: meshes would need every face compared, compounds share
    // their parts already, and a height field changes after it is built.
    std::shared_ptr<btCollisionShape> PhysicsShape::BuildUncached(const Vec3& scale)
    {
        if (mesh && !convexHull)
            return BuildMesh(scale);
        if (compound && !convexHull)
            return BuildCompound(scale);
        ShapeKey key = DescribeForSharing(scale);
        auto& shared = EqualShapes()[std::move(key)];
        if (auto built = shared.lock())
            return built;
        auto built = BuildConvex(scale);
        if (built)
            shared = built;
        SweepEqualShapes();
        return built;
    }

    // Everything a primitive or hull build reads, with the kind first.
    std::vector<uint32_t> PhysicsShape::DescribeForSharing(const Vec3& scale) const
    {
        const bool kinds[] = {convexHull, box, sphere, cylinder, cone, capsule};
        uint32_t kind = uint32_t(std::size(kinds));
        for (size_t n = 0; n < std::size(kinds); ++n)
            if (kinds[n])
            {
                kind = uint32_t(n);
                break;
            }
        ShapeKey key{kind};
        Append(key, scale);
        if (convexHull)
        {
            for (const float value : points)
                Append(key, value);
            return key;
        }
        Append(key, size);
        Append(key, rotation);
        Append(key, offset);
        return key;
    }

    std::shared_ptr<btCollisionShape> PhysicsShape::BuildConvex(const Vec3& scale)
    {
        if (convexHull)
            return BuildHull(scale);
        return BuildPrimitive(scale);
    }

    std::shared_ptr<btCollisionShape> PhysicsShape::BuildPrimitive(const Vec3& scale)
    {
        const float r = size.x * 0.5f * scale.x;
        const float h = size.y * scale.y;
        std::shared_ptr<btCollisionShape> shape;
        if (box)
            shape = Own(new btBoxShape(ToBullet(size * scale * 0.5f)));
        else if (sphere)
            shape = Own(new btSphereShape(r));
        else if (cylinder)
            shape = Own(new btCylinderShape(btVector3(r, h * 0.5f, r)));
        else if (cone)
        {
            auto made = new btConeShape(r, h);
            made->setMargin(ConvexMargin);
            shape = Own(made);
        }
        else if (capsule)
            shape = Own(new btCapsuleShape(r, std::max(size.y - size.x, 0.0f) * scale.y));
        else
            return nullptr;
        Mat4 local;
        local.SetRotation(rotation);
        local.t = Vec4(offset * scale, 1.0f);
        return Placed(std::move(shape), ToBullet(local));
    }

    // Rotation and offset do not apply to hulls and meshes: their points are where the body's space puts them.
    std::shared_ptr<btCollisionShape> PhysicsShape::BuildHull(const Vec3& scale) const
    {
        if (points.size() < 12)
            return nullptr;
        auto hull = new btConvexHullShape();
        for (size_t n = 0; n + 2 < points.size(); n += 3)
            hull->addPoint(btVector3(points[n] * scale.x, points[n + 1] * scale.y, points[n + 2] * scale.z), false);
        hull->setMargin(ConvexMargin);
        hull->recalcLocalAabb();
        return Own(hull);
    }

    // Faces are added reversed, as the engine's winding is the opposite of the solver's; polygons are fanned.
    std::shared_ptr<btCollisionShape> PhysicsShape::BuildMesh(const Vec3& scale) const
    {
        auto holder = std::make_shared<MeshHolder>();
        for (const auto& face : faces)
        {
            if (face.size() < 3)
                continue;
            const int last = int(face.size()) - 1;
            const btVector3 first = ToBullet(face[size_t(last)] * scale);
            for (int n = last - 1; n >= 1; --n)
                holder->triangles.addTriangle(first, ToBullet(face[size_t(n)] * scale),
                                              ToBullet(face[size_t(n - 1)] * scale), false);
        }
        if (holder->triangles.getNumTriangles() == 0)
            return nullptr;
        holder->shape = std::make_unique<btBvhTriangleMeshShape>(&holder->triangles, optimized);
        return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
    }

    std::shared_ptr<btCollisionShape> PhysicsShape::BuildCompound(const Vec3& scale)
    {
        if (subShapes.empty())
            return nullptr;
        std::vector<std::shared_ptr<btCollisionShape>> parts;
        for (const auto& part : subShapes)
            if (part)
            {
                parts.push_back(part->Build(scale));
            }
        if (parts.size() == 1)
            return parts.front();
        auto holder = std::make_shared<CompoundHolder>();
        holder->shape = std::make_unique<btCompoundShape>(true, int(parts.size()));
        for (const auto& part : parts)
            holder->shape->addChildShape(btTransform::getIdentity(), part.get());
        holder->parts = std::move(parts);
        return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
    }

    std::shared_ptr<btCollisionShape> PhysicsShape::BuildHeightField(const Vec3& scale)
    {
        const int width = std::max(gridWidth, 1);
        const int depth = std::max(gridDepth, 1);
        const size_t count = size_t(width + 1) * size_t(depth + 1);
        std::vector<float> elevations(count, 0.0f);
        std::vector<uint8_t> marks(count, 0);
        if (currentField && currentField->GetWidth() == width && currentField->GetDepth() == depth)
        {
            elevations = currentField->GetElevations();
            marks = currentField->GetAttributes();
        }
        else
        {
            if (heights.size() == count)
                elevations = heights;
            if (attributes.size() == count)
                marks = attributes;
        }
        auto field = std::make_shared<HeightField>(width, depth, std::move(elevations), std::move(marks));
        field->setLocalScaling(btVector3(1.0f, scale.y, 1.0f));
        currentField = field;
        // The grid's first sample sits at (-floor(width / 2), 0, -floor(depth / 2)) in the body; Bullet centres it.
        const btVector3 shift(float(width) * 0.5f - float(width / 2), 0.0f, float(depth) * 0.5f - float(depth / 2));
        btTransform local = btTransform::getIdentity();
        local.setOrigin(shift);
        return Placed(field, local);
    }

    void PhysicsShape::SetHeights(int x, int y, int width, int height, std::shared_ptr<std::vector<uint16_t>> source)
    {
        std::lock_guard lock(ShapeMutex());
        if (!currentField || !source)
            return;
        ForEachPatchSample(x, y, width, height, source->size(), currentField->GetWidth(), currentField->GetDepth(),
                           [&](int gx, int gy, size_t n) { currentField->SetElevation(gx, gy, HalfToFloat((*source)[n])); });
    }

    void PhysicsShape::SetAttributes(int x, int y, int width, int height, std::shared_ptr<std::vector<uint8_t>> source)
    {
        std::lock_guard lock(ShapeMutex());
        if (!currentField || !source)
            return;
        ForEachPatchSample(x, y, width, height, source->size(), currentField->GetWidth(), currentField->GetDepth(),
                           [&](int gx, int gy, size_t n) { currentField->SetAttribute(gx, gy, (*source)[n]); });
    }
}
