#include "../support/RecordingRenderThread.h"
#include "../support/TwinRecorder.h"

#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/PhysicsJoint.h"
#include "scene/Pivot.h"
#include "scene/World.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Joints between entities of a world whose physics runs on its own thread; the twins' operations are
    // recorded as they run there.
    class JointTest : public testing::Test
    {
    protected:
        std::shared_ptr<Entity> Body(float mass, const Vec3& position, bool gravity = true)
        {
            auto entity = CreatePivot(world);
            entity->SetPosition(position, true);
            entity->SetCollider(CreateBoxCollider(1, 0.2f, 0.2f));
            entity->SetGravityMode(gravity);
            entity->SetMass(mass);
            return entity;
        }

        void Run(int updates)
        {
            for (int n = 0; n < updates; ++n)
                world->Update(60);
        }

        // The operations the joint's twin ran, from its build on.
        std::vector<std::string> Ran(const Joint& joint)
        {
            Run(2);
            return recorder.LinesOf(joint.GetPhysicsJoint().get());
        }

        sol::state& Lua()
        {
            if (!lua)
            {
                lua.emplace();
                lua->open_libraries();
                Core::InitLuaBindings(&*lua);
            }
            return *lua;
        }

        std::string ErrorOf(const std::string& code)
        {
            try
            {
                Lua().script(code);
            }
            catch (const std::exception& failure)
            {
                return failure.what();
            }
            return "";
        }

        void TearDown() override
        {
            lua.reset();
            world.reset();
            render.Run();
        }

        TwinRecorder recorder;
        RecordingRenderThread render;
        std::shared_ptr<World> world = CreateWorld();
        std::optional<sol::state> lua;
    };

    using Lines = std::vector<std::string>;
}

TEST_F(JointTest, FactoriesNeedAChildWithMass)
{
    struct Case
    {
        float childmass;
        float parentmass;
        bool made;
    };
    for (const Case& c : {Case{0, 1, false}, Case{std::nanf(""), 1, false}, Case{1, 0, true}, Case{2, 5, true}})
    {
        auto parent = Body(c.parentmass, Vec3());
        auto child = Body(c.childmass, Vec3(1, 0, 0));
        const auto hinge = CreateHingeJoint(Vec3(), Vec3(0, 0, 1), parent, child);
        const auto slider = CreateSliderJoint(Vec3(), Vec3(1, 0, 0), parent, child);
        const auto plane = CreatePlaneJoint(Vec3(), Vec3(0, 0, 1), parent, child);
        const auto ball = CreateBallAndSocketJoint(Vec3(), parent, child);
        const auto kinematic = CreateKinematicJoint(Vec3(), child);
        for (const auto& joint : {hinge, slider, plane, ball, kinematic})
            EXPECT_EQ(joint != nullptr, c.made) << "child mass " << c.childmass;
        if (!c.made)
            continue;
        EXPECT_EQ(hinge->parent, parent);
        EXPECT_EQ(hinge->child, child);
        EXPECT_EQ(kinematic->parent, nullptr);
        EXPECT_EQ(child->GetJoints().size(), 5u);
        EXPECT_EQ(parent->GetJoints().size(), 4u);
        EXPECT_EQ(ball->GetLimits(), Vec2(0, 360));
        EXPECT_EQ(hinge->GetLimits(), Vec2(0, 0));
    }
    EXPECT_EQ(CreateHingeJoint(Vec3(), Vec3(0, 0, 1), nullptr, nullptr), nullptr);
}

// A joint list drops the references of joints that are gone when the next one is added.
TEST_F(JointTest, EntitiesForgetJointsThatAreGone)
{
    auto child = Body(1, Vec3(1, 0, 0));
    for (int n = 0; n < 10; ++n)
        CreateBallAndSocketJoint(Vec3(), nullptr, child);
    const auto kept = CreateBallAndSocketJoint(Vec3(), nullptr, child);
    EXPECT_EQ(child->GetJoints().size(), 1u);
}

// What each setter stores, and what it posts, in order.
TEST_F(JointTest, SettersStoreAndPostOnlyChanges)
{
    auto child = Body(1, Vec3(1, 0, 0), false);
    auto joint = CreateHingeJoint(Vec3(), Vec3(0, 0, 3), nullptr, child);
    joint->SetMaxForce(1);
    joint->SetMaxTorque(1);
    joint->SetSpring(0.5f, 0, 10);
    joint->SetLimits(-10, 20);
    joint->SetPose(30);
    EXPECT_EQ(joint->GetOffset(), 20.0f);
    joint->SetPose(40);
    joint->SetLimits(0, 0);
    joint->SetPose(90);
    EXPECT_EQ(joint->GetOffset(), 90.0f);
    joint->SetLimits(0, 45);
    EXPECT_EQ(joint->GetOffset(), 45.0f);
    joint->SetFriction(3);
    joint->SetFriction(3);
    joint->SetSpring(0.1f, 4, 2);
    joint->SetMaxForce(7);
    joint->SetPose(std::nanf(""));
    EXPECT_EQ(joint->GetMaxForce(), 7.0f);
    EXPECT_EQ(Ran(*joint), (Lines{"PhysicsJoint::BuildHingeActuator", "PhysicsJoint::SetLimits -10 20",
                                  "PhysicsJoint::SetTargetOffset 20", "PhysicsJoint::SetLimits 0 0",
                                  "PhysicsJoint::SetTargetOffset 90", "PhysicsJoint::SetLimits 0 45",
                                  "PhysicsJoint::SetTargetOffset 45", "PhysicsJoint::SetFriction 3",
                                  "PhysicsJoint::SetFriction 3", "PhysicsJoint::SetSpring 0.1 4 2",
                                  "PhysicsJoint::SetMaxForce 7"}));
    EXPECT_EQ(joint->GetPhysicsJoint()->pin, Vec3(0, 0, 1)) << "the hinge's pin is normalised";
}

TEST_F(JointTest, PosesPostPositionThenRotation)
{
    auto child = Body(1, Vec3(0, 2, 0));
    auto joint = CreateKinematicJoint(Vec3(), child);
    joint->SetPose(Vec3(1, 2, 3), Quat(0, 0, 0, 1));
    EXPECT_EQ(Ran(*joint), (Lines{"PhysicsJoint::BuildKinematicController", "PhysicsJoint::SetTargetPosition 1 2 3",
                                  "PhysicsJoint::SetTargetRotation (0,0,0,1)"}));
    joint->SetPose(Vec3(0, 4, 0), Vec3(0, 90, 0));
    Run(120);
    EXPECT_NEAR(child->GetPosition(true).y, 4.0f, 0.01f) << "held against gravity at its target";
    EXPECT_NEAR(std::fabs(child->GetMatrix(true).i.z), 1.0f, 0.01f) << "turned a quarter about y";
}

// Joints made or changed while the child is in no world post nothing; a bare joint only stores.
TEST_F(JointTest, NothingIsPostedWithoutAWorld)
{
    auto loose = CreatePivot(nullptr);
    loose->SetMass(1);
    auto joint = CreateHingeJoint(Vec3(), Vec3(0, 1, 0), nullptr, loose);
    ASSERT_NE(joint, nullptr);
    joint->SetMaxTorque(5);
    joint->SetPose(10);
    EXPECT_EQ(Ran(*joint), Lines{});
    Joint bare;
    bare.SetLimits(1, 2);
    bare.SetMaxTorque(3);
    bare.Break();
    EXPECT_EQ(bare.GetLimits(), Vec2(1, 2));
    EXPECT_EQ(bare.GetMaxTorque(), 3.0f);
}

// The hinge's servo turns the arm to its target and the step reports the angle back to the joint.
TEST_F(JointTest, AHingeReportsItsAngle)
{
    auto arm = Body(1, Vec3(1, 0, 0), false);
    auto joint = CreateHingeJoint(Vec3(), Vec3(0, 0, 1), nullptr, arm);
    joint->SetMaxTorque(100);
    joint->SetMotorSpeed(90);
    joint->SetPose(90);
    Run(150);
    EXPECT_NEAR(std::fabs(joint->GetOffset()), 90.0f, 1.0f);
    EXPECT_NEAR(arm->GetPosition(true).Length(), 1.0f, 0.02f);
}

// The last reference going posts the free; the constraint and the twin go on the physics thread.
TEST_F(JointTest, ADroppedJointIsFreedOnTheNextUpdate)
{
    auto parent = Body(1, Vec3(0, 0, 0));
    auto child = Body(1, Vec3(0, -1, 0));
    auto joint = CreateBallAndSocketJoint(Vec3(0, -0.5f, 0), parent, child);
    Run(2);
    std::weak_ptr<Physics::PhysicsJoint> twin = joint->GetPhysicsJoint();
    ASSERT_TRUE(twin.lock()->IsBuilt());
    const void* address = twin.lock().get();
    joint.reset();
    Run(2);
    EXPECT_TRUE(twin.expired());
    EXPECT_EQ(recorder.LinesOf(address).back(), "PhysicsJoint::FreeJoint");
    child->SetPhysicsMode(PHYSICS_DISABLED);
    Run(2);
}

TEST_F(JointTest, ScriptsMakeAndDriveJoints)
{
    auto parent = Body(0, Vec3());
    auto child = Body(1, Vec3(1, 0, 0));
    Lua().set("parent", parent);
    Lua().set("child", child);
    Lua().script(R"(
        ball = CreateBallAndSocketJoint(Vec3(0), Vec3(0, 1, 0), nil, child)
        hinge = CreateHingeJoint(Vec3(0), Vec3(0, 0, 1), parent, child)
        none = CreateSliderJoint(Vec3(0), Vec3(1, 0, 0), child, parent)
        kinematic = CreateKinematicJoint(Vec3(0), child)
        hinge:SetLimits(-10, 20)
        hinge:SetPose(30)
        kinematic:SetPose(Vec3(1, 2, 3), Vec3(0, 0, 0))
        kinematic:SetPose(Vec3(1, 2, 3), Quat.new())
        bare = Joint.new()
        bare:SetMaxForce(4)
    )");
    EXPECT_TRUE(Lua()["none"].get<sol::object>().is<sol::nil_t>()) << "a parent without mass as the child";
    EXPECT_TRUE(Lua().script("return ball.parent == nil").get<bool>());
    EXPECT_TRUE(Lua().script("return hinge.parent ~= nil and hinge.child ~= nil").get<bool>());
    EXPECT_EQ(Lua().script("local l = ball:GetLimits() return l.y").get<float>(), 360.0f);
    EXPECT_EQ(Lua().script("return hinge:GetOffset()").get<float>(), 20.0f);
    EXPECT_TRUE(Lua().script("return bare.child == nil").get<bool>());
    const auto kinematic = Lua()["kinematic"].get<std::shared_ptr<Joint>>();
    const Lines ran = Ran(*kinematic);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "PhysicsJoint::SetTargetPosition 1 2 3"), 2);
    const std::string mismatch = "sol: no matching function call takes this number of arguments and the specified types";
    for (const char* call : {"CreateBallAndSocketJoint(Vec3(0), nil, child)", "CreateKinematicJoint(Vec3(0))",
                             "CreateKinematicJoint(Vec3(0), nil, child)", "CreateHingeJoint(Vec3(0), Vec3(0, 1, 0), child)"})
        EXPECT_NE(ErrorOf(call).find(mismatch), std::string::npos) << call;
}

// A joint holds both its entities; when it lets go of the last references, the dying entities ask their joints to
// release again, which finds the joint already broken; its twin is freed on the physics thread.
TEST_F(JointTest, EntitiesThatOnlyAJointKeepDieWhenItBreaks)
{
    auto joint = CreateHingeJoint(Vec3(), Vec3(0, 0, 1), Body(1, Vec3()), Body(1, Vec3(1, 0, 0)));
    ASSERT_TRUE(joint);
    std::weak_ptr<Entity> parent = joint->parent, child = joint->child;
    Run(2);
    std::weak_ptr<Physics::PhysicsJoint> twin = joint->GetPhysicsJoint();
    joint->Break();
    EXPECT_TRUE(parent.expired());
    EXPECT_TRUE(child.expired());
    EXPECT_EQ(joint->parent, nullptr);
    EXPECT_EQ(joint->GetPhysicsJoint(), nullptr);
    joint->Break();
    Run(2);
    EXPECT_TRUE(twin.expired()) << "the twin went on the physics thread";
}

// Every joint an entity lists is asked to release when the entity dies. A joint holds its own two entities, so only
// a joint listed by an entity it does not hold can still be whole then: it breaks, freeing its twin on the physics
// thread and letting go of its entities, rather than holding a constraint that an entity it named has outlived.
TEST_F(JointTest, AnEntityThatDiesReleasesTheJointsItLists)
{
    auto parent = Body(1, Vec3()), child = Body(1, Vec3(1, 0, 0));
    auto joint = CreateHingeJoint(Vec3(), Vec3(0, 0, 1), parent, child);
    ASSERT_TRUE(joint);
    Run(2);
    std::weak_ptr<Physics::PhysicsJoint> twin = joint->GetPhysicsJoint();
    ASSERT_FALSE(twin.expired());
    auto listing = Body(1, Vec3(3, 0, 0));
    listing->AddJoint(joint);
    std::weak_ptr<Entity> gone = listing;
    listing.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(joint->GetPhysicsJoint(), nullptr);
    EXPECT_EQ(joint->parent, nullptr);
    EXPECT_EQ(joint->child, nullptr);
    EXPECT_EQ(parent.use_count(), 1) << "the joint let go of its entities";
    Run(2);
    EXPECT_TRUE(twin.expired()) << "the twin went on the physics thread";
}
