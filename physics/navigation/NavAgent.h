#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <memory>
#include <vector>

struct dtCrowdAgentParams;

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class NavMesh;

    // A character walking on a navigation mesh: it owns one agent of the mesh's Detour crowd, which does the path
    // following, steering and avoidance, reads back its position once per crowd step, derives a velocity and a
    // heading, and moves the entities attached to it. Positions are in the mesh's local space. Main thread only.
    class NavAgent : public Object
    {
    public:
        NavAgent();
        ~NavAgent() override;

        // Joins the crowd at the current position; true when in the crowd.
        virtual bool AddToCrowd();
        // Reads back the crowd agent after a crowd step of timestep seconds.
        virtual void Update(float timestep);
        virtual void EnsureWalking();
        virtual void UpdateEntities();
        virtual void SetMaxSpeed(float speed);
        virtual void SetMaxAcceleration(float acceleration);
        virtual void SetRotation(float heading);
        virtual void Stop();
        virtual void SetPosition(const Vec3& point);
        virtual void SetPosition(float x, float y, float z);
        // Sends the agent to the walkable point nearest the destination (world space); false when it cannot join
        // the crowd or no polygon lies near the destination.
        virtual bool Navigate(const Vec3& point);
        virtual bool Navigate(float x, float y, float z);

        // Publishes "NavAgentClass" and "CreateNavAgent".
        static void BindClass(sol::state* lua);

        int crowdindex = -1;
        // In the mesh's space, per second.
        Vec3 velocity;
        float rotation = 0;
        // The crowd settings; a Detour record, kept out of this header.
        std::unique_ptr<dtCrowdAgentParams> parameters;
        std::shared_ptr<NavMesh> mesh;
        std::vector<std::weak_ptr<Entity>> entities;
        Vec3 previousposition;
        Vec3 position;
    };

    // An agent of the mesh's size when radius or height is 0; it joins the crowd at its first navigation or the
    // mesh's next agent update.
    std::shared_ptr<NavAgent> CreateNavAgent(std::shared_ptr<NavMesh> mesh, float radius = 0, float height = 0);
}
