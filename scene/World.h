#pragma once

#include "core/Object.h"
#include "core/PackedRun.h"
#include "core/WString.h"
#include "math/Aabb.h"
#include "math/Vec3.h"
#include "physics/Collision.h"
#include "physics/PhysicsThreadResult.h"
#include "render/NodeTransform.h"
#include "render/RenderStats.h"
#include "scene/AnimationStats.h"
#include "scene/PickInfo.h"
#include "scene/QueuedEntities.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace sol
{
    class protected_function;
}

namespace Vornek::Render
{
    class RenderWorld;
    struct VkRenderer;
}

namespace Vornek::Physics
{
    class PhysicsThreadManager;
    class PhysicsWorld;
}

namespace Vornek::Core
{
    class OctreeNode;
    class Clock;
}

namespace Vornek::Animation
{
    class AnimSkeleton;
    class AnimationThreadManager;
}

namespace Vornek
{
    class Entity;
    class Camera;
    class DirectionalLight;
    class Framebuffer;
    class Interface;
    class Material;
    class Mesh;
    class NavMesh;
    class Texture;


    // The scene: it refers to its entities weakly, keeps them in the scene octree, answers area queries and picks,
    // and owns the main-thread side of the physics and render twins of the scene. Made only by CreateWorld.
    class World : public Object
    {
    public:
        using EntityCallback = std::function<void(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)>;
        using Hook = std::function<void(const Render::VkRenderer&, std::shared_ptr<Object>)>;

        World();
        World(const World&) = delete;
        World& operator=(const World&) = delete;
        ~World() override;

        // Finishes construction: octree, physics twin, default collision responses. Always true.
        virtual bool Initialize();

        // Calls the stop operation of the live objects of the world's object list (at process exit).
        virtual void StopObjects() {}

        uint64_t GetTime() const;
        void Pause();
        void Resume();

        Vec3 GetGravity() const { return gravity; }
        virtual void SetGravity(float x, float y, float z);
        // The first call posts the physics world's start; later calls do nothing.
        virtual void InitPhysics();

        virtual void SetCollisionResponse(int a, int b, int response);
        virtual int GetCollisionResponse(int a, int b);
        virtual void ClearCollisionResponses();

        virtual void SetDetailLevel(int level);
        int GetDetailLevel() const { return detaillevel; }
        virtual std::shared_ptr<Texture> GetEnvironmentMap(int index) const;
        virtual void SetRenderParameters(float value, int count);
        virtual void AddSubWorld(std::shared_ptr<World> other);
        virtual void AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep);
        // The sky quad and its material, once.
        virtual void InitEnvironment();
        // Index 0 (background), 1 (diffuse) and 2 (specular) take cube maps only; 3 is the BRDF look-up texture;
        // 4 to 6 are passed on. "Index out of range" outside 0..6.
        virtual void SetEnvironmentMap(std::shared_ptr<Texture> texture, int index);
        virtual void SetIblIntensity(float intensity);
        virtual void RecordStats(bool enable);
        // The render resources of the world's first render (and the engine's default material and full-screen
        // quad when no world made them yet): the unit cube and sphere of the render twin.
        virtual void BuildRenderResources();
        // The engine's default material, once per process.
        static void BuildDefaultMaterial();
        // The engine's refraction effect and full-screen filter shaders, once per process.
        static void BuildFullscreenResources();

        // Draws the world into the framebuffer's window: sends what changed since the last frame and the frame's
        // own commands to the render thread, submits them and applies what the render thread reported back. Never
        // waits for the frame. "Assert failed." for a target without a window (an off-screen texture buffer).
        virtual void Render(std::shared_ptr<Framebuffer> framebuffer, bool vsync = true, int framerate = 0);
        // Applies every result the render thread posted so far, whichever world it belongs to.
        static void CollectRenderResults();
        // The statistics of the last collected frame (zero unless the world records them).
        Render::RenderStats renderstats;
        virtual void SetAmbientLight(const Vec3& light);
        virtual void SetAmbientLight(float r, float g, float b);
        Vec3 GetAmbientLight() const { return ambientlight; }
        float GetIblIntensity() const { return iblintensity; }

        // Queries; each first files the entities waiting for the octree.
        virtual std::vector<std::shared_ptr<Entity>> GetTaggedEntities(const WString& tag);
        virtual std::vector<std::shared_ptr<Entity>> GetEntitiesInArea(const Vec3& min, const Vec3& max);
        virtual void ForEachEntityInArea(const Aabb& area, const EntityCallback& callback,
                                         const std::shared_ptr<Object>& extra);
        // The same with a Lua function, called with each entity and `extra` (LuaEntityVisitor).
        virtual void ForEachEntityInArea(const Aabb& area, const sol::protected_function& function,
                                         const std::shared_ptr<Object>& extra);
        virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius = 0.0f, bool closest = true,
                          const PickFilter& filter = nullptr, const std::shared_ptr<Object>& extra = nullptr);
        virtual bool Pick(float x0, float y0, float z0, float x1, float y1, float z1, PickInfo& info,
                          float radius = 0.0f, bool closest = true, const PickFilter& filter = nullptr,
                          const std::shared_ptr<Object>& extra = nullptr);

        // A new octree root of the given edge length; every filed entity moves to it. Sizes that are not finite
        // and above 0 are refused.
        virtual void SetOctreeSize(float size);
        float GetOctreeSize() const { return octreesize; }
        std::shared_ptr<Core::OctreeNode> GetOctree() const { return octree; }
        // Files the entities waiting for the octree and sends the changed nodes to their render twins.
        virtual void FlushOctree();
        // Sends the transform state of the moved entities to their render twins.
        virtual void SyncMovedEntities();
        // One frame of game logic: the component pass, the argument checks and, unless the clock is paused, one
        // physics step exchanged with the physics thread (whose previous result is applied here), the animation
        // results and the frame pacing. Bad arguments raise "Error" messages, threads first.
        virtual void Update(int frequency = 60, int threads = 0, int iterations = 1, int substeps = 1);
        // The component pass of one frame: runs the components of the entities of the component-update set.
        virtual void UpdateComponents();
        // Drops the shadow-queue entries (shadows are the renderer's; the queue keeps its bookkeeping).
        virtual void RefreshMovedShadows();
        // The render step's part for interfaces drawn in the world: each live interface rebuilds its queued widgets'
        // sprites; the redraw set is emptied and interfaces that are gone are dropped from the list.
        virtual void RedrawInterfaces();
        // Hooks that have nothing to do in this engine: entities learn of their changes as they happen, and terrain
        // edits are kept until they are sent. DiscardTerrainEdits runs before the octree flush of every render and
        // pick, so a derived world can act there; the engine calls NotifyEntities nowhere.
        virtual void NotifyEntities() {}
        virtual void DiscardTerrainEdits() {}
        // The render step's terrain part: refreshes every live listed terrain (patch bounds included) and empties
        // the lists.
        void RefreshTerrains();
        // The update's terrain part: posts the listed terrains' changed heights and holes to their physics shapes.
        void SyncTerrainPhysics();

        // The render step's light part: gives every shown directional light a per-camera light for each shown
        // camera that renders shadows and fits their cascades to this frame.
        void UpdateDirectionalLights(const std::shared_ptr<Framebuffer>& framebuffer);
        // Marks for redrawing the shadows of the lights that reach the region, filed in the node's subtree or in
        // its ancestors.
        void RefreshShadowsInRegion(const std::shared_ptr<Core::OctreeNode>& node, const Aabb& region);
        // Drops the camera's per-camera light from every directional light of the world.
        void ForgetCameraLights(const Camera& camera);
        // The world's cameras in order of creation and its user-made directional lights (both held weakly).
        std::vector<std::weak_ptr<Camera>> cameras;
        std::vector<std::weak_ptr<DirectionalLight>> directionallights;

        // Interfaces drawn in the world (held weakly), and those whose blocks were painted since the last update.
        std::vector<std::weak_ptr<Interface>> interfaces;
        std::set<std::weak_ptr<Interface>, std::owner_less<std::weak_ptr<Interface>>> redrawinterfaces;

        // Animation fan-out. SendAnimationData poses the world's animated skeletons on its animation threads (first
        // collecting a fan-out still outstanding); CollectAnimationResults waits for the threads of the outstanding
        // fan-out only, copies the poses back and publishes them in the engine's animation buffer. Every world has
        // its own animation threads, so worlds never wait for or read each other's batches.
        virtual void SendAnimationData();
        virtual void CollectAnimationResults();
        // The skeletons the next fan-out poses (those the last rendered frame saw); taken in at the next fan-out,
        // after the outstanding one is collected.
        void SetAnimatedSkeletons(std::vector<std::shared_ptr<Animation::AnimSkeleton>> list);

        // Publishes the usertype "World" and the global "CreateWorld".
        static void BindClass(sol::state* lua);

        // The render and physics twins and the physics thread.
        std::shared_ptr<Render::RenderWorld> renderworld;
        std::shared_ptr<Physics::PhysicsWorld> physicsworld;
        std::shared_ptr<Physics::PhysicsThreadManager> physicsthreads;

        // Entity tables: every entity created in the world (slot = Entity::worldindex, cleared when it dies), the
        // component-update set, the Lua-update set, the tag index, the octree queue, the moved set.
        std::vector<std::weak_ptr<Entity>> entities;
        EntitySet updateentities;
        EntitySet luaupdateentities;
        std::map<WString, EntitySet> tagindex;
        QueuedEntities octreequeue;
        EntitySet movedentities;
        QueuedEntities navobstaclemoves;
        // The world's navigation meshes (each adds itself when made) and the navigation step of an update: the
        // tiles around every changed obstacle are marked dirty, then every mesh rebuilds and steps its agents.
        std::vector<std::weak_ptr<NavMesh>> navmeshes;
        virtual void UpdateNavigation(int frequency);
        // Terrains waiting for their once-per-frame refresh, for their physics sync and for patch bounds.
        EntitySet refreshterrains;
        EntitySet physicsterrains;
        EntitySet boundsterrains;
        std::vector<std::shared_ptr<Core::OctreeNode>> changednodes;
        std::weak_ptr<Entity> listener;

        // A moved entity whose shadows may change.
        struct ShadowRecord
        {
            Aabb bounds;
            std::weak_ptr<Core::OctreeNode> node;
            std::weak_ptr<Entity> entity;
            bool noprevious = false;
        };
        std::vector<ShadowRecord> shadowqueue;

        // The skeletons being animated, the number of this world's animation threads holding a batch, and the
        // animation requests queued for the next time no thread runs.
        std::shared_ptr<Mesh> skymesh;
        std::shared_ptr<Material> skymaterial;
        std::shared_ptr<Mesh> cubemesh;

        std::vector<std::shared_ptr<Animation::AnimSkeleton>> skeletons;
        int animationthreads = 0;
        std::vector<std::function<void()>> animationcommands;
        AnimationStats animationstats;
        // The animation time smoothed over the updates, which sets how many threads the next fan-out uses.
        float animationsmoothedtime = 0.0f;
        bool recordstats = false;

        std::array<float, 3> viewranges{15.0f, 30.0f, 100.0f};
        uint64_t rendercount = 0;
        int physicsoption = 1;

        // The collisions of the last applied physics result and its statistics.
        std::vector<Physics::Collision> collisions;
        Physics::PhysicsStats physicsstats;

    protected:
        friend class Entity;
        void AddEntity(const std::shared_ptr<Entity>& entity);
        void ReleaseEntitySlot(int index);
        void MakeOctree(float size);
        void RunLuaUpdates();
        void CheckUpdateArguments(int frequency, int threads, int iterations, int substeps) const;
        void ExchangePhysicsStep(int frequency, int threads, int iterations, int substeps);
        void ApplyPhysicsResult(const Physics::PhysicsThreadResult& result);
        void ApplyCollision(const Physics::CollisionRecord& record);
        void ApplyBody(const Physics::PhysicsBodyDescription& description, uint64_t framestamp);

        struct HookRecord
        {
            Hook function;
            bool keep = false;
            std::weak_ptr<Object> extra;
            bool hasextra = false;
        };

        std::shared_ptr<Core::Clock> clock;
        std::shared_ptr<Core::OctreeNode> octree;
        Aabb octreebounds;
        float octreesize = 1024.0f;
        std::vector<int> freeslots;
        std::map<std::pair<int, int>, int> collisionresponses;
        std::map<int, std::vector<HookRecord>> hooks;
        std::vector<std::shared_ptr<World>> subworlds;
        std::array<std::shared_ptr<Texture>, 7> environmentmaps;
        Vec3 gravity{0.0f, -9.81f, 0.0f};
        Vec3 ambientlight;
        float iblintensity = 1.0f;
        int detaillevel = 1;
        int frequency = 60;
        bool physicsstarted = false;
        bool physicspending = false;
        std::vector<std::shared_ptr<Animation::AnimationThreadManager>> animationmanagers;
        std::shared_ptr<std::vector<std::shared_ptr<Animation::AnimSkeleton>>> pendingskeletons;
        // The frame's transform updates for the render twins (SyncMovedEntities); the storage of a list the render
        // thread has taken comes back for the next frames.
        Core::PackedRun<Render::HeldNodeTransform> transformrun;
    };

    // A new world, listed in the engine's worlds.
    std::shared_ptr<World> CreateWorld();
}
