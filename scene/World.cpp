#include "scene/World.h"

#include "scene/AnimationThreadManager.h"

#include "assets/GameEngine.h"
#include "core/Clock.h"
#include "core/Print.h"
#include "math/ScalarMath.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderOctreeNode.h"
#include "render/RenderWorld.h"
#include "scene/Component.h"
#include "scene/Entity.h"
#include "scene/LuaEntityVisitor.h"
#include "scene/OctreeNode.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    std::shared_ptr<World> CreateWorld()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        auto world = std::make_shared<World>();
        engine->worlds.push_back(world);
        world->physicsoption = 1;
        world->SetAmbientLight(0.25f, 0.25f, 0.25f);
        if (!world->Initialize())
            return nullptr;
        return world;
    }

    World::World()
        : renderworld(std::make_shared<Render::RenderWorld>()),
          physicsthreads(Physics::CreatePhysicsThreadManager()), clock(Core::CreateClock(60))
    {
    }

    // The physics thread runs out what was queued (twin releases included) before the members go; the render
    // twin is released on the render thread.
    World::~World()
    {
        physicsthreads->Finish();
        // The animation threads read this world's skeleton list: they end before it goes.
        for (const auto& manager : animationmanagers)
            manager->Finish();
        if (renderworld)
            Render::AddRenderCommand([twin = std::move(renderworld)] { twin->Release(); });
    }

    bool World::Initialize()
    {
        if (Core::GameEngine* engine = Core::GetGameEngine())
        {
            engine->physicsthreads.push_back(physicsthreads);
            // Without the engine's threads a world steps its physics on the main thread as well, as the culling
            // and rendering do, so that a frame count always gives the same scene.
            physicsthreads->SetInline(!engine->multithreaded);
        }
        renderworld->world = std::static_pointer_cast<World>(SharedFromThis());
        viewranges = {15.0f, 30.0f, 100.0f};
        MakeOctree(1024.0f);
        physicsworld = std::make_shared<Physics::PhysicsWorld>();
        physicsworld->engine = physicsoption;
        physicsthreads->world = physicsworld;
        const int defaults[][3] = {{2, 3, 1}, {3, 3, 1}, {1, 3, 1}, {5, 2, 1}, {5, 5, 0}, {5, 1, 1},
                                   {2, 1, 1}, {1, 1, 1}, {3, 4, 2}, {6, 1, 1}, {6, 2, 1}};
        for (const auto& entry : defaults)
            SetCollisionResponse(entry[0], entry[1], entry[2]);
        return true;
    }

    void World::MakeOctree(float size)
    {
        octreesize = size;
        const float half = size / 2;
        octreebounds = Aabb(Vec3(-half, -half - 10, -half), Vec3(half, half, half));
        const int level = std::clamp(int(std::round(std::log2(size * 0.03125f))) + 1, 1, 12);
        octree = Core::CreateOctreeNode(octreebounds, level);
        octree->world = std::static_pointer_cast<World>(SharedFromThis());
        Render::AddRenderCommand([twin = renderworld, root = octree->rendernode] { twin->SetOctree(root); });
    }

    // Every entity filed in the old tree moves to the new one: they are taken out, the top-level ones queued and
    // the queue flushed.
    void World::SetOctreeSize(float size)
    {
        if (!std::isfinite(size) || size <= 0 || size == octreesize)
            return;
        for (const auto& record : shadowqueue)
            if (auto entity = record.entity.lock())
                entity->shadowqueued = false;
        shadowqueue.clear();
        for (const auto& reference : entities)
            if (auto entity = reference.lock())
            {
                entity->RemoveFromOctree();
                if (!entity->GetParent())
                    octreequeue.insert(entity);
            }
        changednodes.clear();
        MakeOctree(size);
        FlushOctree();
    }

    void World::AddEntity(const std::shared_ptr<Entity>& entity)
    {
        if (freeslots.empty())
        {
            entity->worldindex = int(entities.size());
            entities.push_back(entity);
            return;
        }
        entity->worldindex = freeslots.back();
        freeslots.pop_back();
        entities[entity->worldindex] = entity;
    }

    void World::ReleaseEntitySlot(int index)
    {
        if (index < 0 || index >= int(entities.size()))
            return;
        entities[index].reset();
        freeslots.push_back(index);
    }

    uint64_t World::GetTime() const
    {
        return clock->GetTime();
    }

    void World::Pause()
    {
        clock->Pause();
    }

    void World::Resume()
    {
        clock->Resume();
    }

    void World::InitPhysics()
    {
        if (physicsstarted)
            return;
        physicsstarted = true;
        physicsthreads->AddCommand([twin = physicsworld] { twin->Start(); });
    }

    void World::SetGravity(float x, float y, float z)
    {
        if (gravity == Vec3(x, y, z))
            return;
        gravity = Vec3(x, y, z);
        InitPhysics();
        Assert(physicsworld);
        physicsthreads->AddCommand([twin = physicsworld, x, y, z] { twin->SetGravity(x, y, z); });
    }

    void World::SetCollisionResponse(int a, int b, int response)
    {
        collisionresponses[{std::min(a, b), std::max(a, b)}] = response;
        physicsthreads->AddCommand([twin = physicsworld, a, b, response] { twin->SetCollisionResponse(a, b, response); });
    }

    int World::GetCollisionResponse(int a, int b)
    {
        return collisionresponses[{std::min(a, b), std::max(a, b)}];
    }

    void World::ClearCollisionResponses()
    {
        collisionresponses.clear();
        physicsthreads->AddCommand([twin = physicsworld] { twin->ClearCollisionResponses(); });
    }

    void World::SetDetailLevel(int level)
    {
        if (level >= 0 && level <= 2)
            detaillevel = level;
    }

    std::shared_ptr<Texture> World::GetEnvironmentMap(int index) const
    {
        if (index < 0 || index > 6)
            RuntimeError(u"Index out of range");
        return environmentmaps[index];
    }

    void World::SetRenderParameters(float value, int count)
    {
        Render::AddRenderCommand([twin = renderworld, value, count] { twin->SetBlockValues(value, count); });
    }

    void World::AddSubWorld(std::shared_ptr<World> other)
    {
        subworlds.push_back(other);
        Render::AddRenderCommand([twin = renderworld, sub = other->renderworld] { twin->AddSubWorld(sub); });
    }

    void World::AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep)
    {
        if (id != 1 && id != 2)
            RuntimeError(WString(u"Invalid function syntax fot hook ID ") + WString(std::to_string(id)));
        if (!Core::GetGameEngine())
            return;
        Render::AddRenderCommand([twin = renderworld, id, function, extra, keep] { twin->AddHook(id, function, extra, keep); });
        hooks[id].push_back(HookRecord{std::move(function), keep, extra, extra != nullptr});
    }

    void World::SetAmbientLight(const Vec3& light)
    {
        if (light == ambientlight)
            return;
        ambientlight = light;
        Render::AddRenderCommand([twin = renderworld, light] { twin->SetAmbientLight(light); });
    }

    void World::SetAmbientLight(float r, float g, float b)
    {
        SetAmbientLight(Vec3(r, g, b));
    }

    std::vector<std::shared_ptr<Entity>> World::GetTaggedEntities(const WString& tag)
    {
        std::vector<std::shared_ptr<Entity>> found;
        for (const auto& reference : tagindex[tag.Lower()])
            if (auto entity = reference.lock())
                found.push_back(std::move(entity));
        return found;
    }

    std::vector<std::shared_ptr<Entity>> World::GetEntitiesInArea(const Vec3& min, const Vec3& max)
    {
        FlushOctree();
        std::vector<std::shared_ptr<Entity>> found;
        octree->GetEntitiesInArea(Aabb(min, max), found);
        return found;
    }

    void World::ForEachEntityInArea(const Aabb& area, const EntityCallback& callback, const std::shared_ptr<Object>& extra)
    {
        FlushOctree();
        octree->ForEachEntityInArea(area, callback, extra);
    }

    void World::ForEachEntityInArea(const Aabb& area, const sol::protected_function& function,
                                    const std::shared_ptr<Object>& extra)
    {
        auto info = std::make_shared<WorldVisitInfo>();
        info->function = function;
        info->extra = extra;
        ForEachEntityInArea(area, &LuaEntityVisitor, info);
    }

    bool World::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, const PickFilter& filter,
                     const std::shared_ptr<Object>& extra)
    {
        DiscardTerrainEdits();
        FlushOctree();
        info = PickInfo();
        info.success = octree->Pick(p0, p1, info, radius, closest, filter, extra);
        if (info.success)
            info.UpdateTexCoords();
        return info.success;
    }

    bool World::Pick(float x0, float y0, float z0, float x1, float y1, float z1, PickInfo& info, float radius,
                     bool closest, const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        return Pick(Vec3(x0, y0, z0), Vec3(x1, y1, z1), info, radius, closest, filter, extra);
    }

    void World::FlushOctree()
    {
        // Placement may queue again (a refresh of bounds), so the queue is taken whole for each pass; area queries
        // rely on every filed entity having been placed with its current bounds.
        for (int pass = 0; pass < 8 && !octreequeue.empty(); ++pass)
        {
            const EntitySet queued = octreequeue.Take();
            // Placed in the order of their slots in the world, not of their addresses, so that a cell lists its
            // entities (and the culling walk meets them) in the same order in every run of the same scene.
            std::vector<std::shared_ptr<Entity>> placed;
            placed.reserve(queued.size());
            for (const auto& reference : queued)
                if (auto entity = reference.lock())
                    placed.push_back(std::move(entity));
            std::sort(placed.begin(), placed.end(),
                      [](const auto& a, const auto& b) { return a->worldindex < b->worldindex; });
            for (const auto& entity : placed)
                entity->UpdateOctree(true);
        }
        std::vector<std::shared_ptr<Core::OctreeNode>> changed;
        changed.swap(changednodes);
        for (const auto& node : changed)
            node->SendContents();
    }

    void World::SyncMovedEntities()
    {
        EntitySet moved;
        moved.swap(movedentities);
        // The frame's transforms go in one command; another command for a node first sends those before it. The
        // run names the twins without a share: an entity holds its twin until it dies, and then posts the twin's
        // release, which runs after every run sent before.
        auto send = [this] {
            if (!transformrun.empty())
                Render::AddRenderCommand(transformrun.Close(&Render::RenderNode::TakeHeldTransforms));
        };
        for (const auto& reference : moved)
        {
            auto entity = reference.lock();
            if (!entity || !entity->rendernode)
                continue;
            const Vec3 translation = entity->matrix.GetTranslation();
            const bool jump = entity->newentity || entity->syncmarker;
            const Vec3 motion = jump ? Vec3() : (translation - entity->lastsenttranslation) * 60.0f;
            transformrun.Add({entity->rendernode.get(), entity->matrix, entity->position, entity->quaternion,
                              entity->scale, entity->color, motion});
            entity->lastsenttranslation = translation;
            if (entity->syncmarker)
            {
                entity->syncmarker = false;
                send();
                Render::AddRenderCommand([twin = entity->rendernode] { twin->ResetInterpolation(); });
            }
            if (entity->staticized != entity->lastsentstatic)
            {
                entity->lastsentstatic = entity->staticized;
                send();
                Render::AddRenderCommand([twin = entity->rendernode, value = entity->staticized] { twin->SetStatic(value); });
            }
            entity->newentity = false;
        }
        send();
    }

    // The component pass: the set may change while hooks run (entities added or leaving), so it is walked as a
    // copy; an entity whose components all declined leaves it.
    void World::UpdateComponents()
    {
        const EntitySet current = updateentities;
        for (const auto& reference : current)
        {
            auto entity = reference.lock();
            if (!entity)
            {
                updateentities.erase(reference);
                continue;
            }
            entity->idlecount = 0;
            const auto list = entity->componentlist;
            for (const auto& component : list)
                component->Update();
            if (entity->idlecount == int(list.size()))
                updateentities.erase(reference);
        }
    }

}
