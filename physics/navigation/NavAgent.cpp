/*
 * Ties an agent to a slot in its mesh's Detour crowd, where a crowdindex of -1 means it has none.
 * Joining is lazy: navigating or updating takes the slot, and the settings and position kept here
 * are what the crowd receives then. After each crowd step Update copies the position back, derives
 * velocity and heading, and passes them on to the attached entities.
 */
#include "physics/navigation/NavAgent.h"

#include "math/Quat.h"
#include "math/ScalarMath.h"
#include "math/Transform.h"
#include "physics/navigation/NavMesh.h"
#include "scene/Entity.h"

#include <DetourCrowd.h>

#include <cmath>

namespace Vornek
{
    std::shared_ptr<NavAgent> CreateNavAgent(std::shared_ptr<NavMesh> mesh, float radius, float height)
    {
        auto agent = std::make_shared<NavAgent>();
        auto& p = *agent->parameters;
        // Zero takes the mesh's own size; without a mesh it stays zero.
        p.radius = radius == 0 && mesh ? mesh->agentradius : radius;
        p.height = height == 0 && mesh ? mesh->agentheight : height;
        p.maxAcceleration = 16;
        p.maxSpeed = 3.5f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
        p.obstacleAvoidanceType = 0;
        p.queryFilterType = 0;
        agent->mesh = mesh;
        if (mesh)
            mesh->agents.push_back(agent);
        return agent;
    }

    // make_unique zeroes the record, so settings that are not assigned later start at 0.
    NavAgent::NavAgent() : parameters(std::make_unique<dtCrowdAgentParams>()) {}

    // Defined here because destroying the parameters needs Detour's complete type. The slot goes
    // back to the crowd, which would otherwise keep simulating it.
    NavAgent::~NavAgent()
    {
        if (crowdindex != -1 && mesh)
            mesh->crowd->removeAgent(crowdindex);
    }

    bool NavAgent::AddToCrowd()
    {
        if (crowdindex != -1)
            return true;
        if (!mesh)
            return false;
        // The ranges follow the radius at the time of joining: 0.5 gives a query range of 6, an
        // optimization range of 15 and a separation weight of 0.25.
        parameters->collisionQueryRange = parameters->radius * 12;
        parameters->pathOptimizationRange = parameters->radius * 30;
        parameters->separationWeight = parameters->radius * parameters->radius;
        // Without this the first Update would count the distance from an older position as
        // velocity.
        previousposition = position;
        // A full crowd returns -1, so the agent stays outside and a later call tries again.
        crowdindex = mesh->crowd->addAgent(&position.x, parameters.get());
        return crowdindex != -1;
    }

    void NavAgent::Stop()
    {
        if (crowdindex != -1)
            mesh->crowd->resetMoveTarget(crowdindex);
    }

    void NavAgent::EnsureWalking()
    {
        if (!AddToCrowd())
            return;
        dtCrowdAgent* agent = mesh->crowd->getEditableAgent(crowdindex);
        // Detour neither steers nor moves an agent in the invalid state, which it gets when no
        // polygon is found under it. Other states are left alone.
        if (agent && agent->state == DT_CROWDAGENT_STATE_INVALID)
            agent->state = DT_CROWDAGENT_STATE_WALKING;
    }

    void NavAgent::SetPosition(const Vec3& point) { SetPosition(point.x, point.y, point.z); }

    void NavAgent::SetPosition(float x, float y, float z)
    {
        if (!mesh)
            return;
        Stop();
        const Vec3 p = mesh->ToLocal(Vec3(x, y, z));
        if (crowdindex != -1)
        {
            dtCrowdAgent* agent = mesh->crowd->getEditableAgent(crowdindex);
            // A move of 0.001 or more on some axis rejoins the crowd, since Detour's path corridor
            // is still anchored at the old place. The position is set first because AddToCrowd
            // reads it, and the index may change.
            if (std::abs(agent->npos[0] - p.x) >= 0.001f || std::abs(agent->npos[1] - p.y) >= 0.001f
                || std::abs(agent->npos[2] - p.z) >= 0.001f)
            {
                position = previousposition = p;
                mesh->crowd->removeAgent(crowdindex);
                crowdindex = -1;
                AddToCrowd();
                UpdateEntities();
                return;
            }
            // A smaller move is written in place, with the velocities cleared so the agent does
            // not drift on.
            for (int n = 0; n < 3; ++n)
            {
                agent->npos[n] = (&p.x)[n];
                agent->targetPos[n] = (&p.x)[n];
                agent->dvel[n] = agent->nvel[n] = agent->vel[n] = 0;
            }
            EnsureWalking();
        }
        // Outside the crowd the point is just remembered until the agent joins.
        position = previousposition = p;
        UpdateEntities();
    }

    bool NavAgent::Navigate(const Vec3& point) { return Navigate(point.x, point.y, point.z); }

    bool NavAgent::Navigate(float x, float y, float z)
    {
        if (!AddToCrowd())
            return false;
        const Vec3 p = mesh->ToLocal(Vec3(x, y, z));
        EnsureWalking();
        dtQueryFilter filter;
        filter.setIncludeFlags(1);
        const double radius = std::max(parameters->radius, mesh->agentradius);
        const double height = std::max(mesh->agentheight, parameters->height);
        // Half sizes of the search box: radius 0.5 and height 2 reach 1.005 sideways and 4.02 up
        // and down.
        const float extents[3] = {float(radius * 2.01), float(height * 2.01), float(radius * 2.01)};
        dtPolyRef polygon = 0;
        float nearest[3];
        // Detour reports success with polygon 0 when the box holds nothing, so both are checked.
        // On failure an earlier target stays in force.
        if (dtStatusFailed(mesh->query->findNearestPoly(&p.x, extents, &filter, &polygon, nearest)) || !polygon)
            return false;
        // True means the request was accepted; the path itself is worked out during later crowd
        // updates.
        return mesh->crowd->requestMoveTarget(crowdindex, polygon, nearest);
    }

    void NavAgent::SetRotation(float heading)
    {
        if (heading == rotation)
            return;
        rotation = heading;
        UpdateEntities();
    }

    void NavAgent::SetMaxSpeed(float speed)
    {
        if (speed == parameters->maxSpeed)
            return;
        parameters->maxSpeed = speed;
        // The crowd works on its own copy of the settings, so a change must be handed over; before
        // joining, storing it is enough.
        if (crowdindex != -1)
            mesh->crowd->updateAgentParameters(crowdindex, parameters.get());
    }

    void NavAgent::SetMaxAcceleration(float acceleration)
    {
        if (acceleration == parameters->maxAcceleration)
            return;
        parameters->maxAcceleration = acceleration;
        if (crowdindex != -1)
            mesh->crowd->updateAgentParameters(crowdindex, parameters.get());
    }

    // The velocity is the change of position over the crowd's own time step, whatever the frame rate.
    void NavAgent::Update(float timestep)
    {
        if (crowdindex == -1)
        {
            // A newly joined agent has no step to read back yet.
            AddToCrowd();
            return;
        }
        const dtCrowdAgent* agent = mesh->crowd->getAgent(crowdindex);
        position = Vec3(agent->npos[0], agent->npos[1], agent->npos[2]);
        velocity = timestep > 0 ? (position - previousposition) * (1.0f / timestep) : Vec3();
        previousposition = position;
        // Below this speed the heading is kept, so small shifts at rest do not turn the agent.
        if (velocity.Length() > 0.25f)
        {
            const Vec3 d = velocity.Normalize();
            // Degrees about the y axis: moving along +z gives 0, along +x gives 90.
            const float heading = std::atan2(d.x, d.z) * 57.29578f;
            rotation = MixAngle(heading, rotation, 0.05f);
        }
        UpdateEntities();
    }

    void NavAgent::UpdateEntities()
    {
        if (!mesh)
            return;
        std::erase_if(entities, [](const std::weak_ptr<Entity>& entry) { return entry.expired(); });
        // Iterates over a copy, so a change to the list while entities are being moved cannot
        // invalidate the loop.
        for (const auto& entry : std::vector(entities))
        {
            auto entity = entry.lock();
            if (!entity)
                continue;
            const Mat4& offset = entity->GetAgentOffset();
            // The offset's translation is added in world space, so it does not turn with the
            // heading.
            entity->SetPosition(mesh->ToWorld(position) + offset.t.xyz(), true);
            const Quat q = TransformRotation(Quat(Vec3(0, rotation, 0)), mesh->matrix, Mat4());
            entity->SetRotation(q * offset.GetQuaternion(), true);
        }
    }
}
