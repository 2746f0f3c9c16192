#pragma once

#include "assets/Asset.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Mesh;
    class Model;
    class Pixmap;
    class Stream;

    namespace Physics
    {
        class PhysicsShape;
    }

    enum ColliderType
    {
        COLLIDER_NONE = 0,
        COLLIDER_BOX = 1,
        COLLIDER_CYLINDER = 2,
        COLLIDER_CONE = 3,
        COLLIDER_SPHERE = 4,
        COLLIDER_CAPSULE = 5,
        COLLIDER_CHAMFERCYLINDER = 6,
        COLLIDER_CONVEXHULL = 7,
        COLLIDER_MESH = 8,
        COLLIDER_COMPOUND = 9,
        COLLIDER_HEIGHTFIELD = 10,
    };

    // The collision shape of entities: a primitive, a convex hull, a triangle mesh, a compound of other colliders or
    // a terrain's height field. It lives on the main thread and fills its physics twin (a PhysicsShape) once, before
    // any body receives it; afterwards the twin is only read (a terrain patches its height field by commands).
    // Collider files are a JSON text followed, when hulls or meshes are present, by a 0 byte and a data block;
    // files of the earlier binary layout ("PHY") are read too.
    class Collider : public Asset
    {
    public:
        Collider();
        ~Collider() override;

        // Kind 0 with a fresh empty twin; the rest keeps its values.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A new, empty collider.
        std::shared_ptr<Asset> Copy() override;
        // Written in place only once complete; false when it cannot be.
        bool Save(const WString& path, SaveFlags flags) override;

        // Reads the "collider" member of root; the data block starts at the stream's position.
        virtual bool ReadJson(nlohmann::json& root, std::shared_ptr<Stream> stream, LoadFlags flags);
        // Writes the "collider" member into root and the data block at the stream's position, so ReadJson with the
        // same stream position reads it back.
        virtual bool WriteJson(nlohmann::json& root, std::shared_ptr<Stream> stream, SaveFlags flags);

        // Recomputes `bounds` (local space) from the shape.
        virtual void UpdateBounds();
        virtual Aabb GetBounds() const { return bounds; }
        virtual int CountFaces() const { return facecount; }

        // Number of polygons of a hull or mesh; a compound adds its parts'.
        int facecount = 0;
        // Mesh: the faces the shape was made of, in order; what Save writes.
        std::vector<std::vector<Vec3>> faces;
        bool optimized = false;
        // Hull: its distinct corners; what Save writes.
        std::set<Vec3> hullvertices;
        Aabb bounds;
        // Primitive dimensions (cylinder-like shapes (2 radius, height, 2 radius), sphere (2 radius) on each axis),
        // position and Euler angles in degrees.
        Vec3 size;
        Vec3 offset;
        Vec3 rotation;
        Vec3 scale{1.0f, 1.0f, 1.0f};
        // Display meshes: [0] lines, [1] triangles.
        std::array<std::shared_ptr<Mesh>, 2> meshes;
        bool boundsvalid = false;
        int shapetype = COLLIDER_NONE;
        std::vector<std::shared_ptr<Mesh>> sourcemeshes;
        // Hull input points, x, y, z per point.
        std::vector<float> points;
        std::vector<std::shared_ptr<Collider>> subshapes;
        std::shared_ptr<Physics::PhysicsShape> physicsshape;
        float tolerance = 0.001f;

    protected:
        bool ReadEarlierLayout(Stream& stream);
        void TakeOver(Collider& part);
        void BecomeCompound(std::vector<std::shared_ptr<Collider>> parts);
    };

    std::shared_ptr<Collider> CreateBoxCollider(float width, float height, float depth, float x = 0, float y = 0,
                                                float z = 0, float pitch = 0, float yaw = 0, float roll = 0);
    std::shared_ptr<Collider> CreateBoxCollider(const Vec3& size, const Vec3& offset = {}, const Vec3& rotation = {});
    std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, const Vec3& offset = {},
                                                     const Vec3& rotation = {});
    std::shared_ptr<Collider> CreateConeCollider(float radius, float height, const Vec3& offset = {},
                                                 const Vec3& rotation = {});
    std::shared_ptr<Collider> CreateCapsuleCollider(float radius, float height, const Vec3& offset = {},
                                                    const Vec3& rotation = {});
    std::shared_ptr<Collider> CreateChamferCylinderCollider(float radius, float height, const Vec3& offset = {},
                                                            const Vec3& rotation = {});
    std::shared_ptr<Collider> CreateSphereCollider(float radius, const Vec3& offset = {});
    // Empty with 3 points or fewer.
    std::shared_ptr<Collider> CreateConvexHullCollider(const std::vector<Vec3>& points, float tolerance = 0.001f);
    std::shared_ptr<Collider> CreateConvexHullCollider(std::shared_ptr<Mesh> mesh, float tolerance = 0.001f);
    // Empty when no face has three points and an area of at least 0.001.
    std::shared_ptr<Collider> CreateMeshCollider(const std::vector<std::vector<Vec3>>& faces, bool optimize);
    // Triangle or quad meshes only.
    std::shared_ptr<Collider> CreateMeshCollider(std::shared_ptr<Mesh> mesh, bool optimize);
    std::shared_ptr<Collider> CreateCompoundCollider(const std::vector<std::shared_ptr<Collider>>& colliders);
    // A grid of columns x rows cells; heights start at 0 until patched.
    std::shared_ptr<Collider> CreateHeightfieldCollider(std::shared_ptr<Pixmap> heightmap, const Vec3& size);

    std::shared_ptr<Collider> LoadCollider(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
