#pragma once

#include "core/Object.h"
#include "core/String.h"
#include "core/WString.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "render/RenderCommands.h"
#include "scene/EntityAttachments.h"
#include "scene/EntityBounds.h"
#include "scene/EntityLuaNames.h"
#include "scene/PickInfo.h"
#include "scripting/table.h"

#include <nlohmann/json.hpp>

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct CComponentCallbacks;

namespace Vornek::Render
{
    class RenderNode;
}

namespace Vornek::Physics
{
    class PhysicsNode;
}

namespace Vornek::Core
{
    class OctreeNode;
}

namespace Vornek
{
    class World;
    class Component;
    class LuaComponent;
    class CComponent;
    class Bone;
    class Material;
    class Model;
    class Collider;
    class Joint;
    class Mesh;
    class NavAgent;
    class NavMesh;
    namespace Navigation
    {
        class NavTile;
    }
    class Sound;
    class Speaker;
    class Camera;
    class Stream;
    class Map;
    class Prefab;

    // The angular velocity, in degrees per time unit, that turns `from` into `to` in dt; zero for dt <= 0.
    Vec3 ChangeToOmega(const Quat& from, const Quat& to, double dt);

    // The scene node: everything that lives in a world is an Entity or one of its kinds. It lives on the main thread;
    // its render and physics twins change only through commands posted to their threads, including their release
    // when the entity dies. Kinds are made by their factories (CreatePivot, ...) and held by shared pointers.
    class Entity : public Object
    {
    public:
        Entity();
        Entity(const Entity&) = delete;
        Entity& operator=(const Entity&) = delete;
        ~Entity() override;

        // Lua fields: a function stored under a name joins luafunctions; "Update" files the entity in its world's
        // Lua-update set and "Collision" switches collision reporting on.
        void SetField(std::string name, sol::object value) override;
        sol::object GetField(std::string name) override;
        using Object::GetField;
        using Object::SetField;
        // Calls visit with every Lua field of the entity, in name order.
        void ForEachLuaField(const std::function<void(const std::string& name, const sol::object& value)>& visit);

        // A shared pointer to this entity; throws when no shared pointer owns it (never call it from the constructor
        // or the destructor).
        std::shared_ptr<Entity> Self();

        // Copies and instances: each kind makes the new entity itself.
        virtual std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) = 0;
        virtual std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) = 0;
        std::shared_ptr<Entity> Copy();
        std::shared_ptr<Entity> Instantiate();
        virtual void CopyProperties(std::shared_ptr<Entity> target, bool copy);
        virtual void CopyKids(std::shared_ptr<Entity> target, int mode, bool callstart);
        // Starts the components that the last CopyProperties into this entity added (only those, and only with
        // callstart); the kinds' Copy and Instantiate call it last.
        void StartCopiedComponents(bool callstart);

        // Hierarchy.
        virtual void SetParent(const std::shared_ptr<Entity>& parent, bool global = true);
        std::shared_ptr<Entity> GetParent() const;
        std::shared_ptr<World> GetWorld() const;

        // Transform setters (the Lua forms pass false for global).
        virtual void SetPosition(float x, float y, float z, bool global = false);
        virtual void SetPosition(float x, float y);
        virtual void SetPosition(const Vec3& position, bool global = false);
        virtual void SetRotation(float pitch, float yaw, float roll, bool global = false);
        virtual void SetRotation(float roll);
        virtual void SetRotation(const Quat& rotation, bool global = false);
        virtual void SetRotation(const Vec3& rotation, bool global = false);
        virtual void SetQuaternion(const Quat& rotation, bool global = false);
        virtual void Translate(float x, float y, float z, bool global = false);
        virtual void Translate(const Vec3& offset, bool global = false);
        virtual void Turn(float z);
        virtual void Turn(float x, float y, float z, bool global = false);
        virtual void Turn(const Vec3& angles, bool global = false);
        virtual void SetScale(float x, float y, float z);
        virtual void SetScale(const Vec3& scale);
        virtual void SetScale(float scale);
        virtual void SetMatrix(const Mat4& matrix, bool global = true);
        virtual void Move(float x, float y, float z);
        virtual void Move(const Vec3& offset);
        virtual void Point(const Vec3& target, int axis = 2, float rate = 1.0f, float roll = 0.0f);
        virtual void Point(float x, float y, float z, int axis = 2, float rate = 1.0f, float roll = 0.0f);
        virtual void Point(std::shared_ptr<Entity> target, int axis = 2, float rate = 1.0f, float roll = 0.0f);
        virtual void AlignToVector(float x, float y, float z, int axis = 2, float rate = 1.0f, float roll = 0.0f);
        virtual void AlignToVector(const Vec3& direction, int axis = 2, float rate = 1.0f, float roll = 0.0f);
        virtual void ResetScale();
        virtual void Staticize(bool recursive = false);
        virtual void Sync();

        // Transform queries.
        Vec3 GetPosition(bool global = false) const;
        Vec3 GetRotation(bool global = false) const;
        Quat GetQuaternion(bool global = false) const;
        Vec3 GetScale(bool global = false) const;
        Mat4 GetMatrix(bool global = true) const;
        float GetDistance(const Vec3& point) const;
        float GetDistance(float x, float y, float z) const;
        float GetDistance(std::shared_ptr<Entity> other) const;
        // BOUNDS_LOCAL, BOUNDS_GLOBAL or BOUNDS_RECURSIVE; any other value raises "Invalid parameter.".
        Aabb GetBounds(int mode = BOUNDS_GLOBAL);

        // Transform lock: setters store values without rebuilding until the last unlock.
        void LockTransform();
        // Kind 1 rebuilds the transform, kind 2 only the matrices, when the last lock goes.
        virtual void UnlockTransform(int kind = 1);

        // Rebuilding.
        virtual void UpdateTransform();
        virtual void UpdateLocalTransform();
        virtual void UpdateMatrix(bool recursive);
        virtual void UpdateKidTransforms();
        virtual void UpdateBounds(int flags);
        virtual void InvalidateRecursiveBounds();
        virtual void UpdateRenderNode();
        virtual void UpdatePhysicsMatrix();
        virtual void UpdateOctree(bool now);
        virtual void RemoveFromOctree();
        virtual void QueueShadowUpdate();
        virtual void UpdateNavObstacle();
        virtual void Tick() {}

        // Render settings.
        virtual void SetColor(float r, float g, float b, float a = 1.0f, bool recursive = false);
        virtual void SetColor(const Vec4& color, bool recursive = false);
        virtual void SetColor(float value, bool recursive = false);
        Vec4 GetColor() const { return colour; }
        virtual void SetHidden(bool hidden);
        bool GetHidden(bool recursive = false) const;
        virtual void SetShadows(bool shadows);
        bool GetShadows() const { return castshadows; }
        virtual void SetRenderLayers(unsigned layers, bool recursive = false);
        unsigned GetRenderLayers() const { return renderlayers; }
        virtual void SetReflection(bool reflection);
        bool GetReflection() const { return reflection != 0; }
        virtual void SetOcclusionCulling(bool culling, bool recursive = false);
        bool GetOcclusionCulling() const { return occlusionculling; }
        virtual void SetPickMode(int mode, bool recursive = false);
        int GetPickMode() const { return pickmode; }
        virtual void SetMaterial(std::shared_ptr<Material> material, bool recursive = false);
        virtual void SetRenderFlag(bool flag);
        bool GetRenderFlag() const { return renderflag; }
        virtual void SetRenderVector(float a, float b, float c, float d);
        virtual void SetSpareScalar(float value);
        float GetSpareScalar() const { return sparescalar; }
        virtual void SetSpareFlag(bool value);
        bool GetSpareFlag() const { return spareflag; }
        virtual void SetFloatProperty(float value);
        float GetFloatProperty() const { return floatproperty; }
        virtual void SetSparePairA(const Vec2& pair);
        virtual void SetSparePairA(float x, float y);
        Vec2 GetSparePairA() const { return sparepaira; }
        virtual void SetSparePairB(const Vec2& pair);
        virtual void SetSparePairB(float x, float y);
        Vec2 GetSparePairB() const { return sparepairb; }
        virtual void SetSpareInt(int value);
        int GetSpareInt() const { return spareint; }
        // The view-range category 0..4: which list of its octree node holds the entity and how far it is seen.
        virtual void SetViewRange(int category, bool recursive = false);
        int GetViewRange() const { return viewrange; }

        // Render and light bookkeeping of the subtree.
        virtual void IncrementRenderableCount(int n);
        virtual void IncrementLightCount(int n);
        // The renderable count less the entity's own count for its collider.
        int CountRenderableKids() const;
        virtual void InitRender();
        unsigned GetRenderableCount() const { return renderablecount; }
        int GetLightCount() const { return lightcount; }
        // The identifier the render twin publishes; -1 without a twin.
        int GetRenderNodeId() const;
        const Render::RenderNode* GetRenderNode() const { return rendernode.get(); }

        // Physics twin and settings. Setters store their value and post it to the twin when there is one; angular
        // velocities and torques are in degrees here (the twin gets radians).
        virtual void InitPhysics();
        virtual void InternalRecordCollisions(bool record);
        virtual void RecordCollisions(bool record);
        virtual void SetMass(float mass);
        // A custom centre of mass and inertia: stored only.
        virtual void SetMass(float mass, float cx, float cy, float cz, float ix, float iy, float iz);
        float GetMass() const { return mass; }
        int GetPhysicsMode() const { return physicsmode; }
        virtual void SetPhysicsMode(int mode);
        virtual void SetCollisionType(int type, bool recursive = false);
        int GetCollisionType() const { return collisiontype; }
        virtual void SetFriction(float kinetic, float stationary);
        Vec2 GetFriction() const { return Vec2(kineticfriction, staticfriction); }
        virtual void SetElasticity(float value);
        float GetElasticity() const { return elasticity; }
        virtual void SetDamping(float linear, float angular);
        Vec2 GetDamping() const { return damping; }
        virtual void SetGravityMode(bool mode);
        bool GetGravityMode() const { return gravitymode; }
        virtual void SetSweptCollision(bool swept);
        bool GetSweptCollision() const { return sweptcollision; }
        bool GetNavObstacle() const { return navobstacle; }
        bool GetAirborne() const { return physicsmode == PHYSICS_PLAYER && airborne; }
        bool GetCrouched() const { return crouched; }
        // With global false the vector is in the entity's own space.
        virtual void SetVelocity(const Vec3& velocity, bool global = true);
        virtual void SetVelocity(float x, float y, float z, bool global = true);
        virtual void SetAngularVelocity(const Vec3& omega, bool global = true);
        virtual void SetAngularVelocity(float x, float y, float z, bool global = true);
        Vec3 GetVelocity(bool global = true) const;
        Vec3 GetAngularVelocity(bool global = true) const;
        // The velocity of a global point carried by the body.
        Vec3 GetPointVelocity(const Vec3& point) const;
        Vec3 GetPointVelocity(float x, float y, float z) const;
        // Forces reach only an existing twin in a world; nothing is kept for later.
        virtual void AddForce(const Vec3& force, bool global = true);
        virtual void AddForce(float x, float y, float z, bool global = true);
        virtual void AddTorque(const Vec3& torque, bool global = true);
        virtual void AddTorque(float x, float y, float z, bool global = true);
        virtual void AddPointForce(const Vec3& force, const Vec3& point, bool global = true);
        virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global = true);
        // Player mode only: the controller's input (speeds in metres per second, the rates per second).
        virtual void SetInput(float angle, float move, float strafe = 0.0f, float jump = 0.0f, bool crouch = false,
                              float maxacceleration = 40.0f, float maxdeceleration = 15.0f);
        // Gives the body the collider's shape (the body is kept); an empty collider clears the shape, and drops the
        // body of an entity without mass. A collider whose shape Bullet can only hold still (a triangle mesh or a
        // height field) puts an entity without physics into mode 6. The first collider makes the entity count once
        // as renderable (its drawable mesh, when built, goes to the render twin); removing it undoes that.
        virtual void SetCollider(std::shared_ptr<Collider> collider);
        std::shared_ptr<Collider> GetCollider() const { return collider; }
        // Colliders from the subtree's model geometry (visible models' first levels; meshes whose material is not
        // pickable are left out). The hull form makes one hull per mesh (a compound of several), the mesh form one
        // triangle mesh of every face; each assigns its result with SetCollider and returns whether one was made.
        virtual bool BuildHullCollider(bool recursive, float tolerance);
        virtual bool BuildMeshCollider(int recursive, int optimize);
        // Appends the triangle geometry of this entity (and, when recursive, of its kids) in root's space: with
        // separate, one new triangle mesh per source mesh; otherwise all of it into meshes[0], made when missing.
        virtual void GatherGeometry(std::vector<std::shared_ptr<Mesh>>& meshes, std::shared_ptr<Entity> root,
                                    bool separate, bool recursive);
        // The polygons of the models' first levels, corners carried into `space` (points and lines add none).
        void CollectPolygons(std::vector<std::vector<Vec3>>& polygons, const Mat4& space, bool recursive) const;
        bool HasPhysicsNode() const { return physicsnode != nullptr; }
        const Physics::PhysicsNode* GetPhysicsNode() const { return physicsnode.get(); }
        std::weak_ptr<Physics::PhysicsNode> GetPhysicsTwin() const { return physicsnode; }
        // Joint factories record their joints here (weakly); references to joints that are gone are dropped then.
        void AddJoint(const std::shared_ptr<Joint>& joint);
        const std::vector<std::weak_ptr<Joint>>& GetJoints() const { return joints; }

        // Scene operations.
        virtual void Free();
        virtual void Collapse(std::shared_ptr<Model> target);
        virtual void CascadeToKids(bool flag);
        virtual void Listen();
        // Plays `sound` from the entity's global position through a new speaker that follows the entity until it
        // stops. With `cull`, a mono, non-looping sound whose range does not reach the listener is not played.
        // Empty when culled or without a sound device.
        std::shared_ptr<Speaker> EmitSound(std::shared_ptr<Sound> sound, float range = 50.0f, float volume = 1.0f,
                                           float pitch = 1.0f, bool loop = false, bool cull = true);
        virtual void RegisterLuaUpdate();
        virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra);
        // Whether something hides the entity from the camera; a camera with occlusion culling on asks it after the
        // frustum and distance tests. A plain entity is never occluded.
        virtual bool IsOccluded(std::shared_ptr<Camera> camera, bool recursive);

        // Components.
        std::shared_ptr<LuaComponent> AddComponent(sol::object definition, bool start = true);
        std::shared_ptr<LuaComponent> AddComponent(const WString& path, bool start = true);
        std::shared_ptr<CComponent> AddComponent(const CComponentCallbacks& callbacks, void* userdata,
                                                 bool start = true);
        void AddComponent(std::shared_ptr<Component> component, bool start = true);
        // Hooks the components of this entity with a collision; false when every component declined.
        virtual bool Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed,
                             std::shared_ptr<Material> material);

        // Child queries over the whole subtree, depth first (a kid before its descendants); the entity itself is
        // never tested. FindChild compares whole names, FindChildren matches a pattern ('*' any run, '?' one
        // character) and appends to found; without casesensitive both compare lower-cased names.
        std::shared_ptr<Entity> FindChild(const WString& name, bool casesensitive = true) const;
        int FindChildren(const WString& pattern, std::vector<std::shared_ptr<Entity>>& found,
                         bool casesensitive = true) const;

        // Following a bone of a model's skeleton or a navigation agent, with the current local transform as the
        // offset. Every Attach first detaches; a model that is this entity or lies below it is refused, as is a
        // bone outside the model's skeleton.
        bool Attach(std::shared_ptr<Model> model, std::shared_ptr<Bone> bone);
        bool Attach(std::shared_ptr<Model> model, const WString& bonename);
        bool Attach(std::shared_ptr<Model> model, const String& bonename);
        bool Attach(std::shared_ptr<NavAgent> agent);
        void Detach();
        // The model root above a limb: this entity when it is a root, else the first root up the limb chain.
        std::shared_ptr<Entity> GetEnclosingModel();

        virtual void SetNavObstacle(bool obstacle);
        // The agent the entity follows (empty when none) and its offset from it.
        std::shared_ptr<NavAgent> GetAttachedAgent() const;
        const Mat4& GetAgentOffset() const;
        // The navigation tiles built from this entity's geometry; they are rebuilt when it changes.
        std::vector<std::weak_ptr<Navigation::NavTile>> navtiles;

        // Object's table of Lua fields with the transform, name, bounds, colour, world, parent and kids.
        sol::table debug(sol::this_state state) const override;
        // The Lua type name of entity[field] as scripts see it (members of the class first, then the Lua fields),
        // looked up in the state of the entity's Lua fields or the main state; "nil" without a state or when the
        // lookup raises an error.
        std::string GetTypeName(const std::string& field);

        // Tags (letter case kept; the world's index is lower case).
        void AddTag(const WString& tag);
        void RemoveTag(const WString& tag);
        void ClearTags();
        String GetUuid();
        // The scene reader gives a loaded entity the identity its file recorded.
        void SetUuid(const String& identity) { uuid = identity; }

        // Scene data: the entity object of a scene file. Save fills `object` (false when a component or an
        // embedded collider fails); Load applies one to this existing entity, making its non-limb kids with the
        // scene's entity factory (false when a limb kid fails, when nesting is too deep, or when a vector holds a
        // value of the wrong type; the JSON library's type error is then caught and printed). `data` is the
        // scene's data block stream; `scene` may be empty.
        virtual bool Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags);
        virtual bool Load(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags);
        // Applies the small settings object an imported glTF node carries under "extras"."vornek".
        void ApplyProperties(const nlohmann::json& properties);
        // Exports the entity and its subtree as glTF 2.0: a ".glb" container, or a ".gltf" document with its data
        // and image files beside it. False when a file cannot be written.
        virtual bool SaveGLTF(const WString& path, int flags);

        // Publishes the usertype "EntityClass" and the "BOUNDS_" and "PICK_" constants.
        static void BindClass(sol::state* lua);

        // The entity's name.
        WString name;
        // The navigation mesh the entity carries. Saving into a scene lists it there and stores its index under
        // "navmesh" in `properties`; loading takes it back from the scene's list.
        std::shared_ptr<NavMesh> navmesh;
        // With this set and no navigation mesh, a save stores null under "navmesh" in `properties`.
        bool navmeshflag = false;
        // The player controller's height, radius, step height and crouch height, given to the player twin when it
        // is made.
        std::array<float, 4> playersize{1.8f, 0.4f, 0.51f, 1.2f};
        // Extra members of the entity's saved object, written before the entity's own members (which win).
        orvantis::table recordfields;
        // The Lua property "properties".
        orvantis::table properties;
        // The physics and pick settings as last applied; copies inherit it.
        nlohmann::json physicsrecord;
        // What the last Load kept of the object it applied (an empty table when the entity was never loaded); the
        // scene reader restores components and "static" from it.
        orvantis::table loadrecord;
        // The prefab this entity was instanced from; empty for other entities.
        std::shared_ptr<Prefab> prefab;
        // Counted up by component hooks that had nothing to do.
        int idlecount = 0;
        // Marks the top entity of a loaded model hierarchy, and its limbs.
        bool modelroot = false;
        bool islimb = false;
        // Index of the entity in its world's entity table; -1 when none.
        int worldindex = -1;
        // Set for light entities: the octree keeps them in its light lists too.
        int lightmarker = 0;

        // Read-only views of the transform and the lists.
        const Vec3& position;
        const Vec3& rotation;
        const Quat& quaternion;
        const Vec3& scale;
        const Mat4& matrix;
        const Vec4& color;
        const std::vector<std::shared_ptr<Entity>>& kids;
        const Vec3& velocity;
        const Vec3& omega;
        const std::vector<std::shared_ptr<Component>>& components;
        const std::set<WString>& tags;

        // For the kinds' factories: joins the world's tables, queues the octree placement and tells the render twin
        // which world it draws in.
        static void AddToWorld(const std::shared_ptr<Entity>& entity, const std::shared_ptr<World>& world);

    protected:
        friend class World;
        friend class Terrain;
        friend class Core::OctreeNode;
        friend class Component;
        friend struct EntityLuaAccess;

        void DetachKidsOfDyingEntity();
        void ReleaseTwins();
        void DetachFrom(const std::shared_ptr<Entity>& oldparent, bool global);
        void AttachTo(const std::shared_ptr<Entity>& newparent, bool global);
        void RefreshKidsAfterTransform(int locks);
        void AfterGlobalChange();
        void UpdateSpeakers();
        // One command holding the change (not a change wrapped in a command: moving entities post their boxes
        // every frame).
        template <class Change>
        void PostToRenderNode(Change change)
        {
            if (rendernode)
                Render::AddRenderCommand([twin = rendernode, change = std::move(change)] { change(*twin); });
        }
        // The twin's box of the kind (0 global, 1 recursive, 2 local), packed with the other entities' boxes.
        void PostBoundsToRenderNode(const Aabb& box, int kind);
        // The entity's own shape along the global segment p0..p1; on a hit, where it lies as a fraction of the
        // segment.
        bool PickOwnShape(const Vec3& p0, const Vec3& p1, float radius, float& fraction);
        // The collider test of a pick, with the segment in the entity's space.
        virtual bool PickCollider(const Vec3& p0, const Vec3& p1, float radius, float& fraction);
        // Fills the record with a hit on this entity's own shape (no mesh, no face).
        void RecordHit(PickInfo& info, const Vec3& position, float fraction);
        // The kids' part of a recursive pick (nothing unless recursive), along p0..p1.
        bool PickKids(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                      const PickFilter& filter, const std::shared_ptr<Object>& extra);
        // Runs change(twin) on the physics thread with the world's next step; one closure per command, as a script
        // making thousands of bodies posts thousands of them.
        template <class Change>
        void PostToPhysicsNode(Change&& change)
        {
            if (physicsnode)
                PostPhysicsCommand([twin = physicsnode, change = std::forward<Change>(change)] { change(*twin); });
        }
        void PostPhysicsCommand(std::function<void()> command);
        // The render side of a collider change: the collider's renderable count and drawable mesh.
        void ShowCollider();
        void RecordNavMesh(const std::shared_ptr<Map>& scene);
        void FindNavMesh(const std::shared_ptr<Map>& scene);
        void ReleaseJoints();
        bool IsDescendantOf(const Entity* other) const;
        void UpdateRecursiveBounds();
        void SetRotationFromQuat(const Quat& rotation, bool global);
        // The attachment record, made on first use.
        EntityAttachments& Attachments();

        std::weak_ptr<World> world;
        std::weak_ptr<Entity> parent;
        std::vector<std::shared_ptr<Entity>> kidlist;
        std::vector<std::shared_ptr<Component>> componentlist;
        std::vector<std::shared_ptr<Component>> copiedcomponents;
        std::set<WString> tagset;
        // Made by the first Lua field.
        std::unique_ptr<EntityLuaNames> luanames;
        String uuid;

        std::shared_ptr<Render::RenderNode> rendernode;
        std::shared_ptr<Physics::PhysicsNode> physicsnode;
        // The speakers EmitSound made, moved with the entity and dropped once they stop.
        std::vector<std::shared_ptr<Speaker>> speakers;
        std::shared_ptr<Collider> collider;
        std::vector<std::weak_ptr<Joint>> joints;

        // The local transform and the global matrix.
        Vec3 localposition;
        Vec3 localrotation;
        Quat localquaternion;
        Vec3 localscale{1.0f, 1.0f, 1.0f};
        Mat4 globalmatrix;
        Vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
        Vec3 linearvelocity;
        Vec3 angularvelocity;
        int transformlocks = 0;
        bool staticized = false;

        Aabb localbounds;
        Aabb bounds;
        Aabb recursivebounds;
        bool boundsdirty = true;

        // Octree filing: the node, the category list position and the light list position.
        std::shared_ptr<Core::OctreeNode> octreenode;
        int viewrange = 3;
        size_t categoryposition = 0;
        bool inlightlist = false;
        size_t lightposition = 0;
        // In the world's shadow queue.
        bool shadowqueued = false;

        // Render settings.
        bool hidden = false;
        bool castshadows = false;
        unsigned renderlayers = 1;
        int reflection = 2;
        bool occlusionculling = false;
        int pickmode = PICK_NONE;
        bool renderflag = true;
        float sparescalar = 0.5f;
        bool spareflag = true;
        float floatproperty = 0.0f;
        Vec2 sparepaira;
        Vec2 sparepairb;
        int spareint = 1;
        unsigned renderablecount = 0;
        int lightcount = 0;
        // The entity counts once in renderablecount for its collider while it has one.
        bool colliderrenderable = false;

        // Physics settings.
        int physicsmode = PHYSICS_DISABLED;
        int collisiontype = COLLISION_PROP;
        float mass = 0.0f;
        float staticfriction = 0.9f;
        float kineticfriction = 0.5f;
        float elasticity = 0.4f;
        Vec2 damping{0.1f, 0.1f};
        bool gravitymode = true;
        bool sweptcollision = false;
        bool navobstacle = false;
        bool collisionreporting = false;
        bool recordcollisions = false;
        bool airborne = false;
        bool crouched = false;
        bool custommass = false;
        std::array<float, 6> massproperties{};

        // The agent or bone followed; made by the first Attach.
        std::unique_ptr<EntityAttachments> attachments;

        // The render pass's view of motion: the sync marker, the frame number of the last sync, whether the entity
        // is new, and the translation and static flag last sent to the render twin.
        bool syncmarker = false;
        uint64_t syncframe = 0;
        bool newentity = true;
        Vec3 lastsenttranslation;
        bool lastsentstatic = false;
    };
}
