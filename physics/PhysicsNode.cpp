#include "physics/PhysicsNode.h"

#include "render/RenderNode.h"
#include "render/TwinTrace.h"

namespace Vornek::Physics
{
    using Render::ReportTwinCall;

    void PhysicsNode::SetMatrix(const Mat4& m)
    {
        matrix = m;
        ReportTwinCall(this, "PhysicsNode::SetMatrix", Render::TwinMatrixText(m));
    }

    void PhysicsNode::SetCollisionReporting(bool report)
    {
        reporting = report;
        ReportTwinCall(this, "PhysicsNode::SetCollisionReporting", Render::TwinText(report));
    }

    void PhysicsNode::SetMass(float value)
    {
        mass = value;
        ReportTwinCall(this, "PhysicsNode::SetMass", Render::TwinText(value));
    }

    void PhysicsNode::DestroyBody()
    {
        ReportTwinCall(this, "PhysicsNode::DestroyBody");
    }
}
