#include "PhysicsTestSupport.h"

#include "physics/PhysicsJoint.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A unit box whose centre is one unit along x from a hinge at the origin turning about z, held to the world.
    struct Pendulum
    {
        explicit Pendulum(bool gravity)
        {
            arm = simulation.Body(BoxShape(Vec3(1, 0.2f, 0.2f)), 1.0f, Vec3(1, 0, 0));
            arm->SetGravityMode(gravity);
            joint = std::make_shared<Physics::PhysicsJoint>();
            joint->child = arm;
            joint->position = Vec3();
            joint->pin = Vec3(0, 0, 1);
            joint->BuildHingeActuator();
        }

        Simulation simulation;
        std::shared_ptr<Physics::PhysicsNode> arm;
        std::shared_ptr<Physics::PhysicsJoint> joint;
    };
}

TEST(PhysicsJointTest, AHingeMotorDrivesToItsTarget)
{
    Pendulum pendulum(false);
    ASSERT_TRUE(pendulum.joint->IsBuilt());
    EXPECT_NEAR(pendulum.joint->GetOffset(), 0.0f, 1e-3f);
    pendulum.joint->SetMaxTorque(50);
    pendulum.joint->SetMotorSpeed(90);
    pendulum.joint->SetTargetOffset(90);
    pendulum.simulation.Step(240);
    EXPECT_NEAR(std::fabs(pendulum.joint->GetOffset()), 90.0f, 1.0f);
    EXPECT_NEAR(pendulum.arm->GetMatrix().GetTranslation().Length(), 1.0f, 0.01f) << "the arm stays on its pivot";
}

TEST(PhysicsJointTest, HingeLimitsHoldUnderGravity)
{
    Pendulum pendulum(true);
    pendulum.joint->SetLimits(-10, 20);
    float low = 0, high = 0;
    for (int n = 0; n < 180; ++n)
    {
        pendulum.simulation.Step();
        low = std::min(low, pendulum.joint->GetOffset());
        high = std::max(high, pendulum.joint->GetOffset());
    }
    EXPECT_GE(low, -11.0f);
    EXPECT_LE(high, 21.0f);
    EXPECT_TRUE(low < -9.0f || high > 19.0f) << "the arm fell to a limit: " << low << " " << high;
}

TEST(PhysicsJointTest, SliderForceSwitchesItsLimitRows)
{
    Simulation simulation;
    auto block = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 0, 0));
    block->SetGravityMode(false);
    auto joint = std::make_shared<Physics::PhysicsJoint>();
    joint->child = block;
    joint->pin = Vec3(1, 0, 0);
    joint->BuildSlider();
    joint->SetLimits(-1, 1);
    block->SetVelocity(5, 0, 0);
    simulation.Step(60);
    EXPECT_NEAR(joint->GetOffset(), 1.0f, 0.05f) << "stopped by the limit";
    joint->SetMaxForce(50);
    joint->SetMotorSpeed(1);
    joint->SetTargetOffset(0.5f);
    simulation.Step(120);
    EXPECT_NEAR(joint->GetOffset(), 0.5f, 0.05f);
    EXPECT_NEAR(block->GetMatrix().t.y, 0.0f, 1e-3f) << "only the pin's axis moves";
}

// Bullet keeps constraints when a body goes: the joint goes first, so the next step finds nothing dangling.
TEST(PhysicsJointTest, DestroyingABodyUnderAJointIsSafe)
{
    Pendulum pendulum(true);
    auto ball = std::make_shared<Physics::PhysicsJoint>();
    auto other = pendulum.simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 3, 0));
    ball->child = other;
    ball->parent = pendulum.arm;
    ball->position = Vec3(0, 2.5f, 0);
    ball->BuildBallAndSocket();
    pendulum.simulation.Step(10);
    pendulum.arm->DestroyBody();
    EXPECT_FALSE(pendulum.joint->IsBuilt());
    EXPECT_FALSE(ball->IsBuilt());
    pendulum.simulation.Step(10);
    pendulum.joint->FreeJoint();
    pendulum.joint->FreeJoint();
    EXPECT_EQ(pendulum.joint->GetOffset(), 0.0f);
}
