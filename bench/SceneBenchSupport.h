#pragma once

// Shared pieces of the scene benchmarks: a rendering thread manager that drops what it is given (the render side
// is not measured) and an entity kind with a box of its own.

#include "assets/GameEngine.h"
#include "physics/Collider.h"
#include "render/RenderingThreadManager.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <memory>

namespace Vornek::Benchmarks
{
    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        // Open runs of boxes are dropped with the commands.
        void AddCommand(Command) override { TakeRun(); }
    };

    // Installs a dropping render thread for its lifetime.
    class QuietRenderThread
    {
    public:
        QuietRenderThread() : previous(Core::GetGameEngine()->renderingthread)
        {
            Core::GetGameEngine()->renderingthread = std::make_shared<DroppingRenderThread>();
        }
        ~QuietRenderThread() { Core::GetGameEngine()->renderingthread = previous; }
        QuietRenderThread(const QuietRenderThread&) = delete;
        QuietRenderThread& operator=(const QuietRenderThread&) = delete;

    private:
        std::shared_ptr<Core::RenderingThreadManager> previous;
    };

    class BoxEntity : public Entity
    {
    public:
        explicit BoxEntity(const Aabb& box) : box(box) { pickmode = PICK_MESH; }

        // In collider mode the box is its own collider (no physics body is made).
        void SetPickMode(int mode, bool recursive = false) override
        {
            Entity::SetPickMode(mode, recursive);
            if (mode == PICK_COLLIDER)
                collider = CreateBoxCollider(box.max - box.min, (box.max + box.min) * 0.5f);
        }

        void UpdateBounds(int flags) override
        {
            if (flags & BOUNDS_LOCAL)
                localbounds = box;
            Entity::UpdateBounds(flags & ~BOUNDS_LOCAL);
        }
        std::shared_ptr<Entity> Copy(std::shared_ptr<World>, bool, bool) override { return nullptr; }
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World>, bool, bool) override { return nullptr; }

        static std::shared_ptr<BoxEntity> Create(const std::shared_ptr<World>& world, const Aabb& box)
        {
            auto entity = std::make_shared<BoxEntity>(box);
            entity->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
            AddToWorld(entity, world);
            return entity;
        }

    private:
        Aabb box;
    };
}
