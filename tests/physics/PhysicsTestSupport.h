/*
 * Gives the physics tests short ways to describe shapes, place bodies and step a world by hand on
 * the calling thread. Simulation starts a world and sets the responses between collision types;
 * Body then adds nodes to it, and Step advances it and collects what the last step moved and
 * touched. Near compares vectors with a tolerance and prints both on failure.
 */
#pragma once

#include "physics/PhysicsNode.h"
#include "physics/PhysicsShape.h"
#include "physics/PhysicsThreadResult.h"
#include "physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Vornek::Testing
{
    inline std::shared_ptr<Physics::PhysicsShape> BoxShape(const Vec3& size)
    {
        auto shape = std::make_shared<Physics::PhysicsShape>();
        shape->box = true;
        shape->size = size;
        return shape;
    }

    // The description holds whole widths, so the radius counts twice: 0.5 gives a size of (1, 1,
    // 1).
    inline std::shared_ptr<Physics::PhysicsShape> SphereShape(float radius)
    {
        auto shape = std::make_shared<Physics::PhysicsShape>();
        shape->sphere = true;
        shape->size = Vec3(radius * 2.0f, radius * 2.0f, radius * 2.0f);
        return shape;
    }

    inline Mat4 At(const Vec3& position)
    {
        Mat4 m;
        m.t = Vec4(position, 1.0f);
        return m;
    }

    // A started physics world driven directly, as its physics thread would drive it, with the world's default
    // responses.
    class Simulation
    {
    public:
        Simulation()
        {
            world->Start();
            // Each triple is a pair of collision types and the response between them. The pair (1,
            // 1) is listed because 1 is the default type in Body.
            for (const auto& [a, b, r] : std::vector<std::array<int, 3>>{
                     {2, 3, 1}, {3, 3, 1}, {1, 3, 1}, {5, 2, 1}, {5, 5, 0}, {5, 1, 1}, {2, 1, 1}, {1, 1, 1},
                     {3, 4, 2}, {6, 1, 1}, {6, 2, 1}})
                world->SetCollisionResponse(a, b, r);
        }

        // World and settings are filled in before CreateBody, while shape and mass are set on the
        // finished node. The list keeps each node alive for as long as the simulation, so a test
        // may ignore the returned pointer.
        std::shared_ptr<Physics::PhysicsNode> Body(std::shared_ptr<Physics::PhysicsShape> shape, float mass,
                                                   const Vec3& position, int type = 1)
        {
            auto node = std::make_shared<Physics::PhysicsNode>();
            node->world = world;
            node->settings.matrix = At(position);
            node->settings.mass = mass;
            node->settings.collisiontype = type;
            // Undamped, so motion follows the textbook.
            node->settings.damping = Vec2(0, 0);
            node->CreateBody();
            node->SetShape(std::move(shape));
            node->SetMass(mass);
            nodes.push_back(node);
            return node;
        }

        // Steps as the physics thread does; keeps the records of the last step.
        void Step(int count = 1, int frequency = 60, int substeps = 1)
        {
            for (int n = 0; n < count; ++n)
            {
                world->Step(10, substeps, 0, frequency);
                // Emptied on every pass, so after Step(30) the lists hold the records of the
                // thirtieth step and not a sum.
                moved.clear();
                world->TakeMovedBodies(moved);
                collisions = world->TakeCollisions();
            }
        }

        // Declared first and so destroyed last: the simulation lets go of its nodes before its own
        // hold on the world.
        std::shared_ptr<Physics::PhysicsWorld> world = std::make_shared<Physics::PhysicsWorld>();
        std::vector<std::shared_ptr<Physics::PhysicsNode>> nodes;
        std::vector<Physics::PhysicsNode*> moved;
        std::vector<Physics::CollisionRecord> collisions;
    };

    // Compares axis by axis, not by distance. The bound is inclusive, so a tolerance of 0 asks for
    // equal values, and a NaN on either side fails.
    inline ::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float tolerance)
    {
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                             << tolerance << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
    }
}
