#include "physics/PhysicsThreadManager.h"

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadResult.h"
#include "physics/PhysicsWorld.h"

#include <set>

namespace Vornek::Physics
{
    PhysicsThreadManager::PhysicsThreadManager()
    {
        mode = WaitedResults;
    }

    std::shared_ptr<PhysicsThreadManager> CreatePhysicsThreadManager()
    {
        return std::make_shared<PhysicsThreadManager>();
    }

    // Each command runs guarded: the first error is kept for the step's result, and the batch goes on.
    void PhysicsThreadManager::RunCommand(const Command& command)
    {
        try
        {
            command();
        }
        catch (...)
        {
            if (!error)
                error = std::current_exception();
        }
    }

    void PhysicsThreadManager::SetStepSettings(const StepSettings& values)
    {
        settings = values;
        stepdue = true;
    }

    void PhysicsThreadManager::EndUpdate()
    {
        if (!stepdue)
            return;
        stepdue = false;
        auto result = RunStep();
        if (outgoing)
            result = std::exchange(outgoing, nullptr);
        if (error)
        {
            if (!result)
                result = std::make_shared<PhysicsThreadResult>();
            result->error = std::exchange(error, nullptr);
        }
        if (result)
            result->framestamp = settings.framestamp;
        PostResult(std::move(result));
    }

    // Empty while the world does not simulate.
    std::shared_ptr<PhysicsThreadResult> PhysicsThreadManager::RunStep()
    {
        if (!world || world->engine != 1)
            return nullptr;
        world->Step(settings.iterations, settings.substeps, settings.threads, settings.frequency);
        auto result = std::make_shared<PhysicsThreadResult>();
        result->stats = world->stats;
        Describe(*result);
        result->collisions = world->TakeCollisions();
        return result;
    }

    void PhysicsThreadManager::Describe(PhysicsThreadResult& result)
    {
        world->TakeMovedBodies(moved);
        const bool counting = world->IsRecordingStats();
        if (counting)
            result.stats.activebodies = int(moved.size());
        std::set<PhysicsJoint*> seen;
        std::vector<std::shared_ptr<PhysicsJoint>> joints;
        result.descriptions.reserve(moved.size());
        // One block for the step's body descriptions: a world of many moving bodies otherwise pays an allocation
        // per body per step on this thread and a release per body on the main thread.
        // Made in place as they are filled: the reserve keeps every description where its pointer points.
        const auto block = std::make_shared<std::vector<PhysicsBodyDescription>>();
        block->reserve(moved.size());
        for (PhysicsNode* node : moved)
        {
            PhysicsBodyDescription* body = &block->emplace_back();
            body->entity = node->entity;
            body->matrix = node->GetMatrix();
            body->velocity = node->GetVelocity();
            body->omega = node->GetOmega();
            body->airborne = node->GetAirborne();
            body->crouched = node->GetCrouched();
            result.descriptions.push_back(std::shared_ptr<PhysicsDescription>(block, body));
            if (!node->GetJoints().empty())
                for (const auto& reference : node->GetJoints())
                    if (auto joint = reference.lock(); joint && joint->Reports() && seen.insert(joint.get()).second)
                        joints.push_back(std::move(joint));
        }
        for (const auto& joint : joints)
        {
            auto description = std::make_shared<PhysicsJointDescription>();
            description->joint = joint->joint;
            description->offset = joint->GetOffset();
            result.descriptions.push_back(std::move(description));
        }
        if (counting)
            result.stats.activejoints = int(joints.size());
        moved.clear();
    }
}
