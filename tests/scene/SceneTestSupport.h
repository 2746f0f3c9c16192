#pragma once

#include "../support/RecordingRenderThread.h"
#include "../support/TwinRecorder.h"

#include "physics/Collider.h"
#include "physics/PhysicsThreadManager.h"
#include "render/RenderNode.h"
#include "scene/Entity.h"
#include "scene/OctreeNode.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace Vornek::Testing
{
    // The message of the exception an action throws, or "" when it throws none.
    inline std::string ErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& failure)
        {
            return failure.what();
        }
        return "";
    }

    // An entity kind with a box of its own (in its local space) and a box pick, standing in for geometry.
    class BoxEntity : public Entity
    {
    public:
        explicit BoxEntity(const Aabb& box = Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f))) : box(box)
        {
            pickmode = PICK_MESH;
        }

        // In collider mode the box is its own collider, held without a physics body (entities of the physics tests
        // keep theirs without a shape).
        void SetPickMode(int mode, bool recursive = false) override
        {
            Entity::SetPickMode(mode, recursive);
            if (mode == PICK_COLLIDER)
                TakeCollider();
        }

        void UpdateBounds(int flags) override
        {
            if (flags & BOUNDS_LOCAL)
                localbounds = box;
            Entity::UpdateBounds(flags & ~BOUNDS_LOCAL);
        }

        void SetBox(const Aabb& newbox)
        {
            box = newbox;
            UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
            if (pickmode == PICK_COLLIDER)
                TakeCollider();
        }

        void TakeCollider() { collider = CreateBoxCollider(box.max - box.min, (box.max + box.min) * 0.5f); }

        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override
        {
            return Duplicate(world, recursive, callstart, true);
        }
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override
        {
            return Duplicate(world, recursive, callstart, false);
        }
        using Entity::Copy;
        using Entity::Instantiate;

        std::shared_ptr<Core::OctreeNode> Node() const { return octreenode; }
        bool Dirty() const { return boundsdirty; }

        static std::shared_ptr<BoxEntity> Create(const std::shared_ptr<World>& world, const Aabb& box)
        {
            auto entity = std::make_shared<BoxEntity>(box);
            entity->InitRender();
            entity->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
            AddToWorld(entity, world);
            return entity;
        }

    private:
        std::shared_ptr<Entity> Duplicate(std::shared_ptr<World> world, bool recursive, bool callstart, bool copy)
        {
            auto made = Create(world, box);
            CopyProperties(made, copy);
            if (recursive)
                CopyKids(made, copy ? 1 : 0, callstart);
            made->StartCopiedComponents(callstart);
            return made;
        }

        Aabb box;
    };

    // A world whose render commands are recorded (run them with render.Run()) and whose physics commands run
    // on the submitting thread.
    class SceneTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            world = CreateWorld();
            world->physicsthreads->SetInline(true);
        }

        void TearDown() override
        {
            world.reset();
            render.Run();
        }

        // Runs the physics commands added so far.
        void RunPhysics() { world->physicsthreads->Submit(); }

        std::vector<std::string> RenderLinesOf(const void* twin)
        {
            render.Run();
            return twins.LinesOf(twin);
        }

        RecordingRenderThread render;
        TwinRecorder twins;
        std::shared_ptr<World> world;
    };

    inline bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
    }

    inline bool Near(const Mat4& a, const Mat4& b, float tolerance = 1e-4f)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if (std::fabs(a[row][column] - b[row][column]) > tolerance)
                    return false;
        return true;
    }
}
