#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Vec3.h"
#include "physics/PhysicsStats.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Vornek
{
    class Entity;
    class Joint;
}

namespace Vornek::Physics
{
    // One state the physics step reports back to the main thread.
    class PhysicsDescription : public Object
    {
    public:
        ~PhysicsDescription() override = default;
    };

    // A body's state after the step. The angular velocity is in radians per second; the matrix has no scale.
    class PhysicsBodyDescription : public PhysicsDescription
    {
    public:
        std::weak_ptr<Entity> entity;
        bool crouched = false;
        Mat4 matrix;
        Vec3 velocity;
        Vec3 omega;
        bool airborne = false;
    };

    class PhysicsJointDescription : public PhysicsDescription
    {
    public:
        std::weak_ptr<Joint> joint;
        float offset = 0.0f;
    };

    // A contact between two bodies as the step found it. The part index counts from 1; 0 is none.
    struct CollisionRecord
    {
        std::weak_ptr<Entity> a;
        std::weak_ptr<Entity> b;
        Vec3 position;
        Vec3 normal;
        float speed = 0.0f;
        int part = 0;
    };

    // What one physics step hands the main thread: body descriptions first, then joint descriptions.
    class PhysicsThreadResult : public Object
    {
    public:
        uint64_t framestamp = 0;
        std::vector<std::shared_ptr<PhysicsDescription>> descriptions;
        std::vector<CollisionRecord> collisions;
        PhysicsStats stats;
        // The first exception a command of the batch threw; the step ran all the same.
        std::exception_ptr error;
    };
}
