#include "physics/PhysicsWorld.h"

#include "render/TwinTrace.h"

#include <algorithm>

namespace Vornek::Physics
{
    using Render::ReportTwinCall;
    using Render::TwinArguments;

    void PhysicsWorld::Start()
    {
        started = true;
        ReportTwinCall(this, "PhysicsWorld::Start");
    }

    void PhysicsWorld::SetGravity(float x, float y, float z)
    {
        gravity[0] = x;
        gravity[1] = y;
        gravity[2] = z;
        ReportTwinCall(this, "PhysicsWorld::SetGravity", TwinArguments(x, y, z));
    }

    void PhysicsWorld::SetCollisionResponse(int a, int b, int response)
    {
        responses[{std::min(a, b), std::max(a, b)}] = response;
        ReportTwinCall(this, "PhysicsWorld::SetCollisionResponse", TwinArguments(a, b, response));
    }

    void PhysicsWorld::ClearCollisionResponses()
    {
        responses.clear();
        ReportTwinCall(this, "PhysicsWorld::ClearCollisionResponses");
    }

    void PhysicsWorld::RecordStats(bool record)
    {
        ReportTwinCall(this, "PhysicsWorld::RecordStats", Render::TwinText(record));
    }
}
