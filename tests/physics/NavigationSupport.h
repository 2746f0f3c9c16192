#pragma once

#include "../support/RecordingRenderThread.h"

#include "core/Thread.h"
#include "physics/Collider.h"
#include "physics/navigation/NavAgent.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"
#include "scene/ModelPrimitives.h"
#include "scene/Model.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>

namespace Vornek::Testing
{
    // A world with a navigation mesh of 4 × 4 tiles of 8 units (32 × 32 units around the origin) over a floor whose
    // top is at y = 0.
    class NavigationTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            floor = Block(Vec3(32, 1, 32), Vec3(0, -0.5f, 0));
            mesh = CreateNavMesh(world, 20, 4, 4);
        }

        void TearDown() override
        {
            mesh.reset();
            floor.reset();
            world.reset();
            render.Run();
        }

        // A box model with a box collider, an obstacle as models are.
        std::shared_ptr<Model> Block(const Vec3& size, const Vec3& position)
        {
            auto model = CreateBox(world, size.x, size.y, size.z);
            model->SetCollider(CreateBoxCollider(size.x, size.y, size.z));
            model->SetPosition(position, true);
            return model;
        }

        // Runs world updates until the mesh has nothing left to rebuild (at most limit updates).
        void Settle(int limit = 600)
        {
            for (int n = 0; n < limit; ++n)
            {
                world->Update(60);
                if (mesh->dirtytiles.empty() && !mesh->IsBuilding() && world->navobstaclemoves.empty())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            FAIL() << "the navigation mesh never settled";
        }

        // Runs updates until the condition holds; false when it never did within limit updates.
        bool UpdateUntil(const std::function<bool()>& condition, int limit, int frequency = 60)
        {
            for (int n = 0; n < limit; ++n)
            {
                if (condition())
                    return true;
                world->Update(frequency);
            }
            return condition();
        }

        RecordingRenderThread render;
        std::shared_ptr<World> world = CreateWorld();
        std::shared_ptr<Model> floor;
        std::shared_ptr<NavMesh> mesh;
    };
}
