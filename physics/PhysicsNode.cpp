#include "physics/PhysicsNode.h"

#include "render/RenderNode.h"
#include "render/TwinTrace.h"

namespace Vornek::Physics
{
    using Render::ReportTwinCall;
    using Render::TwinArguments;
    using Render::TwinText;

    void PhysicsNode::CreateBody()
    {
        ReportTwinCall(this, "PhysicsNode::CreateBody");
    }

    void PhysicsNode::SetMatrix(const Mat4& m)
    {
        matrix = m;
        ReportTwinCall(this, "PhysicsNode::SetMatrix", Render::TwinMatrixText(m));
    }

    void PhysicsNode::SetCollisionReporting(bool report)
    {
        reporting = report;
        ReportTwinCall(this, "PhysicsNode::SetCollisionReporting", TwinText(report));
    }

    void PhysicsNode::SetMass(float value)
    {
        mass = value;
        ReportTwinCall(this, "PhysicsNode::SetMass", TwinText(value));
    }

    void PhysicsNode::SetFriction(float kinetic, float stationary)
    {
        ReportTwinCall(this, "PhysicsNode::SetFriction", TwinArguments(kinetic, stationary));
    }

    void PhysicsNode::SetElasticity(float elasticity)
    {
        ReportTwinCall(this, "PhysicsNode::SetElasticity", TwinText(elasticity));
    }

    void PhysicsNode::SetDamping(float linear, float angular)
    {
        ReportTwinCall(this, "PhysicsNode::SetDamping", TwinArguments(linear, angular));
    }

    void PhysicsNode::SetGravityMode(bool mode)
    {
        ReportTwinCall(this, "PhysicsNode::SetGravityMode", TwinText(mode));
    }

    void PhysicsNode::SetSweptCollision(bool swept)
    {
        ReportTwinCall(this, "PhysicsNode::SetSweptCollision", TwinText(swept));
    }

    void PhysicsNode::SetCollisionType(int type)
    {
        ReportTwinCall(this, "PhysicsNode::SetCollisionType", TwinText(type));
    }

    void PhysicsNode::SetVelocity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::SetVelocity", TwinArguments(x, y, z));
    }

    void PhysicsNode::SetAngularVelocity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::SetAngularVelocity", TwinArguments(x, y, z));
    }

    void PhysicsNode::AddForce(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::AddForce", TwinArguments(x, y, z));
    }

    void PhysicsNode::AddTorque(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::AddTorque", TwinArguments(x, y, z));
    }

    void PhysicsNode::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global)
    {
        ReportTwinCall(this, "PhysicsNode::AddPointForce", TwinArguments(fx, fy, fz, px, py, pz, global));
    }

    void PhysicsNode::DestroyBody()
    {
        ReportTwinCall(this, "PhysicsNode::DestroyBody");
    }
}
