#include "PhysicsTestSupport.h"

#include "physics/PhysicsJoint.h"

#include <btBulletDynamicsCommon.h>

#include <numbers>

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

    // A weightless box (a unit cube unless sized) with a joint on it that is not built yet.
    struct FloatingBlock
    {
        explicit FloatingBlock(const Vec3& pin, const Vec3& at = Vec3(), const Vec3& size = Vec3(1, 1, 1))
        {
            block = simulation.Body(BoxShape(size), 1.0f, at);
            block->SetGravityMode(false);
            joint = std::make_shared<Physics::PhysicsJoint>();
            joint->child = block;
            joint->pin = pin;
        }

        Simulation simulation;
        std::shared_ptr<Physics::PhysicsNode> block;
        std::shared_ptr<Physics::PhysicsJoint> joint;
    };

    // The lowest and the highest offset (from 0) the pendulum's joint passes through over the steps.
    std::pair<float, float> OffsetRange(Pendulum& pendulum, int steps)
    {
        float low = 0, high = 0;
        for (int n = 0; n < steps; ++n)
        {
            pendulum.simulation.Step();
            low = std::min(low, pendulum.joint->GetOffset());
            high = std::max(high, pendulum.joint->GetOffset());
        }
        return {low, high};
    }

    float Degrees(float radians)
    {
        return radians * float(180.0 / std::numbers::pi);
    }

    // A unit-length arm whose centre starts one unit along x from a ball joint at the origin, held to the world.
    struct BallArm
    {
        explicit BallArm(bool gravity)
        {
            arm = simulation.Body(BoxShape(Vec3(1, 0.2f, 0.2f)), 1.0f, Vec3(1, 0, 0));
            arm->SetGravityMode(gravity);
            joint = std::make_shared<Physics::PhysicsJoint>();
            joint->child = arm;
            joint->position = Vec3();
            joint->BuildBallAndSocket();
        }

        // Angle between the arm's direction from the pivot and its start direction, x.
        float Swing() const
        {
            const Vec3 direction = arm->GetMatrix().GetTranslation().Normalize();
            return Degrees(std::acos(std::clamp(direction.x, -1.0f, 1.0f)));
        }

        // The arm's turn about its own length, from its y axis.
        float Twist() const
        {
            const Mat4& m = arm->GetMatrix();
            return Degrees(std::atan2(m.j.z, m.j.y));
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
    const auto [low, high] = OffsetRange(pendulum, 180);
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

// Released level, the arm swings down and up the other side unless the cone stops it; cones wider than 120 degrees
// are held at 120.
TEST(PhysicsJointTest, BallConeLimitsTheSwing)
{
    struct Case
    {
        float cone;
        float lowest;
        float highest;
    };
    for (const Case& c : {Case{0, 170, 181}, Case{30, 25, 35}, Case{150, 112, 126}, Case{-60, 54, 66}})
    {
        BallArm ball(true);
        ball.joint->SetLimits(c.cone, 360);
        float widest = 0;
        for (int n = 0; n < 150; ++n)
        {
            ball.simulation.Step();
            widest = std::max(widest, ball.Swing());
        }
        EXPECT_GE(widest, c.lowest) << "cone " << c.cone;
        EXPECT_LE(widest, c.highest) << "cone " << c.cone;
        EXPECT_NEAR(ball.arm->GetMatrix().GetTranslation().Length(), 1.0f, 0.03f) << "on its pivot, cone " << c.cone;
    }
}

TEST(PhysicsJointTest, BallTwistLimitHoldsASpinningArm)
{
    struct Case
    {
        float twist;
        float highest;
    };
    for (const Case& c : {Case{45, 48}, Case{10, 12}, Case{360, 181}})
    {
        BallArm ball(false);
        ball.joint->SetLimits(0, c.twist);
        ball.arm->SetAngularVelocity(3, 0, 0);
        float widest = 0;
        for (int n = 0; n < 60; ++n)
        {
            ball.simulation.Step();
            widest = std::max(widest, std::fabs(ball.Twist()));
        }
        EXPECT_LE(widest, c.highest) << "twist " << c.twist;
        EXPECT_GE(widest, std::min(c.twist, 170.0f) - 3.0f) << "twist " << c.twist;
        EXPECT_LT(ball.Swing(), 2.0f) << "the twist alone does not swing the arm";
    }
}

// Limits on and off again: the joint goes back to a plain ball that lets the arm swing through.
TEST(PhysicsJointTest, BallLimitsSwitchOffAgain)
{
    BallArm ball(true);
    ball.joint->SetLimits(30, 45);
    ball.simulation.Step(60);
    EXPECT_LE(ball.Swing(), 32.0f);
    ball.joint->SetLimits(0, 360);
    float widest = 0;
    for (int n = 0; n < 120; ++n)
    {
        ball.simulation.Step();
        widest = std::max(widest, ball.Swing());
    }
    EXPECT_GT(widest, 80.0f);
    EXPECT_EQ(ball.joint->GetOffset(), 0.0f);
}

// The plane holds the body's origin in the plane normal to the pin and lets it turn about the pin only.
TEST(PhysicsJointTest, PlaneKeepsTheBodyInItsPlane)
{
    Simulation simulation;
    auto block = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 5, 2));
    auto joint = std::make_shared<Physics::PhysicsJoint>();
    joint->child = block;
    joint->pin = Vec3(0, 0, 1);
    joint->BuildPlane();
    block->SetVelocity(1, 2, 3);
    block->SetAngularVelocity(2, 3, 1);
    simulation.Step(60);
    const Mat4& m = block->GetMatrix();
    EXPECT_NEAR(m.t.z, 2.0f, 0.01f);
    EXPECT_NEAR(m.t.x, 1.0f, 0.05f) << "free within the plane";
    EXPECT_NEAR(m.t.y, 5.0f + 2.0f - 4.9f, 0.1f) << "falls within the plane";
    EXPECT_NEAR(m.k.z, 1.0f, 1e-3f) << "turns only about the pin";
    EXPECT_GT(std::fabs(m.i.y), 0.1f) << "and does turn about it";
    EXPECT_EQ(joint->GetOffset(), 0.0f);
    EXPECT_FALSE(joint->Reports());
}

// The controller reaches its target pose while its friction can pay for it, and gives way when it cannot.
TEST(PhysicsJointTest, KinematicControllerDrivesToItsTarget)
{
    struct Case
    {
        float friction;
        bool reaches;
    };
    for (const Case& c : {Case{1000, true}, Case{50, true}, Case{2, false}})
    {
        Simulation simulation;
        auto block = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 5, 0));
        auto joint = std::make_shared<Physics::PhysicsJoint>();
        joint->child = block;
        joint->BuildKinematicController();
        ASSERT_TRUE(joint->IsBuilt());
        joint->SetMaxForce(c.friction);
        joint->SetMaxTorque(c.friction);
        simulation.Step(30);
        EXPECT_EQ(block->GetMatrix().t.y > 4.9f, c.reaches) << "held where it was built, friction " << c.friction;
        joint->SetTargetPosition(2, 6, -1);
        joint->SetTargetRotation(Quat(90, Vec3(0, 1, 0)));
        simulation.Step(120);
        const Vec3 at = block->GetMatrix().GetTranslation();
        EXPECT_EQ((at - Vec3(2, 6, -1)).Length() < 0.01f, c.reaches) << "friction " << c.friction;
        if (c.reaches)
        {
            EXPECT_NEAR(std::fabs(block->GetMatrix().i.z), 1.0f, 0.01f) << "turned a quarter";
        }
    }
}

// A pendulum held level needs about 9.8 N m: friction above that holds it (Bullet's solver lets it creep a little),
// below lets it fall; a slider's
// friction force stops a sliding block after v^2 / 2a.
TEST(PhysicsJointTest, FrictionResistsTheFreeAxis)
{
    struct Case
    {
        float friction;
        float lowest;
        float highest;
    };
    for (const Case& c : {Case{0, 60, 181}, Case{4, 30, 181}, Case{20, 0, 10}})
    {
        Pendulum pendulum(true);
        pendulum.joint->SetFriction(c.friction);
        pendulum.simulation.Step(60);
        EXPECT_GE(std::fabs(pendulum.joint->GetOffset()), c.lowest) << "friction " << c.friction;
        EXPECT_LE(std::fabs(pendulum.joint->GetOffset()), c.highest) << "friction " << c.friction;
    }
    for (const Case& c : {Case{10, 1.1f, 1.4f}, Case{25, 0.4f, 0.6f}, Case{0, 9.5f, 10.5f}})
    {
        Simulation simulation;
        auto block = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 0, 0));
        block->SetGravityMode(false);
        auto joint = std::make_shared<Physics::PhysicsJoint>();
        joint->child = block;
        joint->pin = Vec3(1, 0, 0);
        joint->BuildSlider();
        joint->SetFriction(c.friction);
        block->SetVelocity(5, 0, 0);
        simulation.Step(120);
        EXPECT_GE(joint->GetOffset(), c.lowest) << "slider friction " << c.friction;
        EXPECT_LE(joint->GetOffset(), c.highest) << "slider friction " << c.friction;
    }
}

// A spring pulls the slider back towards offset 0 and the damper settles it; without stiffness it slides on.
TEST(PhysicsJointTest, SpringPullsTheSliderHome)
{
    struct Case
    {
        float stiffness;
        float damper;
        float highest;
    };
    for (const Case& c : {Case{100, 20, 0.05f}, Case{0, 20, 100}})
    {
        Simulation simulation;
        auto block = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 0, 0));
        block->SetGravityMode(false);
        auto joint = std::make_shared<Physics::PhysicsJoint>();
        joint->child = block;
        joint->pin = Vec3(0, 0, 1);
        joint->BuildSlider();
        joint->SetSpring(0.5f, c.stiffness, c.damper);
        block->SetVelocity(0, 0, 4);
        float farthest = 0;
        for (int n = 0; n < 60; ++n)
        {
            simulation.Step();
            farthest = std::max(farthest, joint->GetOffset());
        }
        simulation.Step(240);
        if (c.stiffness > 0)
        {
            EXPECT_GT(farthest, 0.1f) << "the push moved it first";
            EXPECT_LT(farthest, 1.0f);
        }
        EXPECT_LE(std::fabs(joint->GetOffset()), c.highest) << "stiffness " << c.stiffness;
        EXPECT_EQ(std::fabs(joint->GetOffset()) > 10.0f, c.stiffness == 0) << "stiffness " << c.stiffness;
    }
}

// A plain hinge has no servo: it ignores target offsets, falls freely with its limits off (SetLimits only stores
// them), is held once EnableLimits switches them on, and its motor turns it at the motor speed.
TEST(PhysicsJointTest, PlainHingeTurnsFreelyUntilLimitedOrDriven)
{
    const auto build = [](Pendulum& pendulum) {
        pendulum.joint->FreeJoint();
        pendulum.joint = std::make_shared<Physics::PhysicsJoint>();
        pendulum.joint->child = pendulum.arm;
        pendulum.joint->pin = Vec3(0, 0, 1);
        pendulum.joint->BuildHinge();
    };
    {
        Pendulum pendulum(true);
        build(pendulum);
        ASSERT_TRUE(pendulum.joint->IsBuilt());
        EXPECT_FALSE(pendulum.joint->LimitsEnabled());
        pendulum.joint->SetLimits(-10, 20);
        EXPECT_FALSE(pendulum.joint->LimitsEnabled()) << "a plain hinge's limits are switched on by EnableLimits";
        pendulum.joint->SetTargetOffset(5);
        pendulum.simulation.Step(60);
        EXPECT_GT(std::fabs(pendulum.joint->GetOffset()), 45.0f) << "falls past its stored limits";
    }
    {
        Pendulum pendulum(true);
        build(pendulum);
        pendulum.joint->SetLimits(-10, 20);
        pendulum.joint->EnableLimits(true);
        const auto [low, high] = OffsetRange(pendulum, 120);
        EXPECT_GE(low, -11.0f);
        EXPECT_LE(high, 21.0f);
        EXPECT_TRUE(low < -9.0f || high > 19.0f) << "rests on a limit: " << low << " " << high;
    }
    {
        Pendulum pendulum(false);
        build(pendulum);
        pendulum.joint->EnableMotor(true);
        EXPECT_TRUE(pendulum.joint->MotorEnabled());
        pendulum.simulation.Step(30);
        EXPECT_NEAR(pendulum.joint->GetOffset(), 0.0f, 1.0f) << "the switch waits for the motor speed";
        pendulum.joint->SetMotorSpeed(45);
        pendulum.simulation.Step(60);
        EXPECT_NEAR(std::fabs(pendulum.joint->GetOffset()), 45.0f, 3.0f) << "one second at 45 degrees a second";
        pendulum.joint->EnableMotor(false);
        pendulum.joint->SetMotorSpeed(45);
        pendulum.arm->SetVelocity(0, 0, 0);
        pendulum.arm->SetAngularVelocity(0, 0, 0);
        const float stopped = pendulum.joint->GetOffset();
        pendulum.simulation.Step(30);
        EXPECT_NEAR(pendulum.joint->GetOffset(), stopped, 1.0f) << "without its motor nothing turns it";
    }
}

// The hinge actuator switches its servo from SetMaxTorque and its limits from SetLimits; both can be switched off
// again without changing the values.
TEST(PhysicsJointTest, ActuatorMotorAndLimitsFollowTheirSwitches)
{
    {
        Pendulum pendulum(false);
        pendulum.joint->SetMaxTorque(-5);
        EXPECT_FALSE(pendulum.joint->MotorEnabled()) << "-5 is not above 0";
        pendulum.joint->SetMaxTorque(50);
        EXPECT_TRUE(pendulum.joint->MotorEnabled());
        pendulum.joint->EnableMotor(false);
        pendulum.joint->SetMotorSpeed(90);
        pendulum.joint->SetTargetOffset(90);
        pendulum.simulation.Step(120);
        EXPECT_NEAR(pendulum.joint->GetOffset(), 0.0f, 1.0f) << "the servo is off";
        pendulum.joint->EnableMotor(true);
        pendulum.simulation.Step(240);
        EXPECT_NEAR(std::fabs(pendulum.joint->GetOffset()), 90.0f, 1.0f);
    }
    {
        Pendulum pendulum(true);
        pendulum.joint->SetLimits(-10, 20);
        EXPECT_TRUE(pendulum.joint->LimitsEnabled());
        pendulum.joint->SetLimits(0, 0);
        EXPECT_FALSE(pendulum.joint->LimitsEnabled());
        pendulum.joint->SetLimits(-10, 20);
        pendulum.joint->EnableLimits(false);
        pendulum.simulation.Step(60);
        EXPECT_GT(std::fabs(pendulum.joint->GetOffset()), 45.0f) << "falls past the limits switched off";
    }
    {
        FloatingBlock slider(Vec3(1, 0, 0));
        slider.joint->BuildSlider();
        slider.joint->SetLimits(-1, 1);
        slider.joint->EnableLimits(false);
        slider.block->SetVelocity(5, 0, 0);
        slider.simulation.Step(60);
        EXPECT_GT(slider.joint->GetOffset(), 4.0f) << "the slider's limits are off";
    }
}

// Pulled off its pivot, a joint of full stiffness pulls the body back; one of stiffness 0 leaves it where it is.
TEST(PhysicsJointTest, StiffnessSetsHowFirmlyTheJointHolds)
{
    struct Case
    {
        const char* kind;
        float stiffness;
        float distance;
    };
    for (const Case& c : {Case{"hinge", 1, 1.0f}, Case{"hinge", 0, 1.5f}, Case{"hinge", 7, 1.0f},
                          Case{"ball", 1, 1.0f}, Case{"ball", 0, 1.5f}, Case{"cone", 1, 1.0f}, Case{"cone", -2, 1.5f}})
    {
        FloatingBlock held(Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(1, 0.2f, 0.2f));
        auto& simulation = held.simulation;
        const auto arm = held.block;
        const auto joint = held.joint;
        if (std::string(c.kind) == "hinge")
            joint->BuildHingeActuator();
        else
            joint->BuildBallAndSocket();
        if (std::string(c.kind) == "cone")
            joint->SetLimits(30, 45);
        joint->SetStiffness(c.stiffness);
        EXPECT_EQ(joint->GetStiffness(), std::clamp(c.stiffness, 0.0f, 1.0f));
        arm->SetMatrix(At(Vec3(1.5f, 0, 0)));
        simulation.Step(120);
        EXPECT_NEAR(arm->GetMatrix().GetTranslation().Length(), c.distance, 0.02f)
            << c.kind << " of stiffness " << c.stiffness;
    }
}

// The Euler form of the target applies like the quaternion form; the roll form only stores its rotation.
TEST(PhysicsJointTest, KinematicTargetRotationForms)
{
    FloatingBlock controlled(Vec3(), Vec3(0, 5, 0));
    auto& simulation = controlled.simulation;
    const auto block = controlled.block;
    const auto joint = controlled.joint;
    joint->BuildKinematicController();
    joint->SetTargetRotation(Quat(Vec3(10, 20, 30)));
    const Vec3 angles = joint->GetTargetAngles();
    EXPECT_NEAR(angles.x, 10.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 20.0f, 1e-3f);
    EXPECT_NEAR(angles.z, 30.0f, 1e-3f);
    joint->SetTargetRotation(0, 90, 0);
    EXPECT_EQ(joint->GetTargetAngles(), Vec3(0, 90, 0));
    simulation.Step(120);
    EXPECT_NEAR(std::fabs(block->GetMatrix().i.z), 1.0f, 0.01f) << "turned a quarter about y";
    joint->SetTargetRotation(45);
    EXPECT_EQ(joint->GetTargetAngles(), Vec3(0, 0, 45));
    const Quat rolled(Vec3(0, 0, 45));
    EXPECT_NEAR(std::fabs(joint->GetTargetRotation().Dot(rolled)), 1.0f, 1e-5f);
    simulation.Step(60);
    EXPECT_NEAR(std::fabs(block->GetMatrix().i.z), 1.0f, 0.01f) << "the roll form applies nothing";
    joint->SetTargetPosition(0, 5, 0);
    simulation.Step(120);
    const Mat4 rolledMatrix(Vec3(), rolled, Vec3(1, 1, 1));
    EXPECT_NEAR(block->GetMatrix().i.Dot(rolledMatrix.i), 1.0f, 0.01f) << "the next target applies the roll";
}

// A joint of no kind builds nothing, registers nowhere and reports 0; without a child body a plain hinge builds
// nothing either.
TEST(PhysicsJointTest, EmptyJointBuildsNothing)
{
    Pendulum pendulum(true);
    auto empty = std::make_shared<Physics::PhysicsJoint>();
    empty->child = pendulum.arm;
    empty->pin = Vec3(0, 0, 1);
    empty->BuildEmpty();
    EXPECT_FALSE(empty->IsBuilt());
    empty->SetLimits(-10, 10);
    empty->SetStiffness(0);
    EXPECT_EQ(empty->GetOffset(), 0.0f);
    EXPECT_EQ(empty.use_count(), 1) << "registered with no body";
    auto orphan = std::make_shared<Physics::PhysicsJoint>();
    orphan->BuildHinge();
    EXPECT_FALSE(orphan->IsBuilt());
}
