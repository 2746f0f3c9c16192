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

class btCollisionShape;

namespace sol
{
    class state;
}

namespace Vornek
{
    class Mesh;
    class Model;
    class Pixmap;
    class Stream;
    struct PickInfo;

    namespace Physics
    {
        class PhysicsShape;
        struct Collision;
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
        // The same with offsets counted from `base` (a scene's data block starts at 0 of its data stream).
        bool WriteJson(nlohmann::json& root, std::shared_ptr<Stream> stream, SaveFlags flags, uint64_t base);

        // Recomputes `bounds` (local space) from the shape.
        virtual void UpdateBounds();
        virtual Aabb GetBounds() const { return bounds; }
        virtual int CountFaces() const { return facecount; }

        // The queries below run on the main thread against a shape built from the twin (a chamfer cylinder gets
        // its true rounded shape here). Points and segments are in collider space unless matrices place the
        // colliders; matrices must be rigid.
        // The main-thread shape, built on first use; empty for kind 0 and height fields.
        std::shared_ptr<btCollisionShape> GetShape();
        // Rebuilds the display meshes ([0] lines, [1] triangles) from the shape's polygons.
        virtual void BuildMeshes();
        // 2: the line mesh; 3: the triangle mesh; anything else: empty. Built on the first request (the factories
        // leave them, so colliders made only for picks and bodies load no display material).
        virtual std::shared_ptr<Mesh> GetMesh(int primitive);
        // A segment test; with a radius, a sphere of that radius swept along it. On a hit the pick's distance is the
        // fraction of the way, its normal the surface normal there and its face 0.
        virtual bool Pick(const Vec3& p0, const Vec3& p1, float radius, PickInfo& info);
        bool IntersectsPoint(float x, float y, float z) { return IntersectsPoint(Vec3(x, y, z)); }
        virtual bool IntersectsPoint(const Vec3& point);
        // The nearest point of the shape, or the point itself when it lies inside.
        virtual Vec3 ClosestPoint(const Vec3& point);
        Vec3 ClosestPoint(float x, float y, float z) { return ClosestPoint(Vec3(x, y, z)); }
        // A random point inside the bounds, carried onto the shape when it falls outside.
        virtual Vec3 GetRandomPoint();
        // The nearest points of this collider placed by a and other placed by b; false when they overlap or
        // either has no convex parts.
        virtual bool ClosestPoints(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b, Vec3& pointa,
                                   Vec3& pointb);
        // Contacts of the placed pair (world positions, normals on the other collider pointing towards this one,
        // penetration depths); fills at most contacts.size() records (at least one is asked for, at most 1024)
        // and returns the number found.
        virtual int Collide(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b,
                            std::vector<Physics::Collision>& contacts);
        // The first contact of the pair moving for one timestep (velocities in units and omegas in degrees per
        // second); its time of impact is in seconds from the start. Returns 0 or 1.
        virtual int CollideContinuous(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b,
                                      const Vec3& velocitya, const Vec3& velocityb, const Vec3& omegaa,
                                      const Vec3& omegab, float timestep, std::vector<Physics::Collision>& contacts);

        static void BindClass(sol::state* lua);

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
        bool PickPrimitive(const Vec3& p0, const Vec3& p1, float& fraction, Vec3& normal) const;
        std::shared_ptr<btCollisionShape> queryshape;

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
    // Every vertex of the model's first level, the model's sub-models collapsed into it first.
    std::shared_ptr<Collider> CreateConvexHullCollider(std::shared_ptr<Model> model, float tolerance = 0.001f);
    // Empty when no face has three points and an area of at least 0.001.
    std::shared_ptr<Collider> CreateMeshCollider(const std::vector<std::vector<Vec3>>& faces, bool optimize);
    // Triangle or quad meshes only.
    std::shared_ptr<Collider> CreateMeshCollider(std::shared_ptr<Mesh> mesh, bool optimize);
    // Every primitive of the model's first level, collapsed as for the hull, is one face (points and lines give
    // faces that are skipped).
    std::shared_ptr<Collider> CreateMeshCollider(std::shared_ptr<Model> model, bool optimize);
    std::shared_ptr<Collider> CreateCompoundCollider(const std::vector<std::shared_ptr<Collider>>& colliders);
    // A grid of columns x rows cells; heights start at 0 until patched.
    std::shared_ptr<Collider> CreateHeightfieldCollider(std::shared_ptr<Pixmap> heightmap, const Vec3& size);

    std::shared_ptr<Collider> LoadCollider(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
