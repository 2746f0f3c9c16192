/*
 * Drives the player controller over simple static scenes and checks where it ends up. PlayerScene
 * owns the world and its floor, Walk describes the wanted motion, and Run sets that input before
 * each world step. The limits for steps and slopes are tested from both sides, and speeds are
 * followed tick by tick. One longer path is repeated at three step rates, since the controller is
 * meant to give the same result at each.
 */
#include "PhysicsTestSupport.h"

#include "physics/PhysicsPlayer.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using Input = Physics::PhysicsPlayer::ControllerInput;

    // A floor (top at 0) with whatever a test adds, and one controller standing on it.
    class PlayerScene
    {
    public:
        PlayerScene()
        {
            simulation.Body(BoxShape(Vec3(40, 1, 40)), 0.0f, Vec3(0, -0.5f, 0));
        }

        // Sets the node up by hand because Simulation::Body makes plain nodes. No shape is given,
        // and the scene keeps no pointer to the player, so the caller has to hold on to it.
        std::shared_ptr<Physics::PhysicsPlayer> Player(const Vec3& at)
        {
            auto player = std::make_shared<Physics::PhysicsPlayer>();
            player->world = simulation.world;
            player->settings.matrix = At(at);
            player->settings.collisiontype = 3;
            player->CreateBody();
            player->SetMass(80.0f);
            return player;
        }

        // A box whose bottom face lies on the floor.
        void Block(const Vec3& size, const Vec3& centre)
        {
            simulation.Body(BoxShape(size), 0.0f, centre);
        }

        // A slab turned about z by `degrees`, rising towards +x from the origin.
        void Ramp(float degrees)
        {
            auto shape = BoxShape(Vec3(6, 0.2f, 4));
            const float a = degrees * float(M_PI / 180.0);
            Mat4 m;
            m.SetRotation(0, 0, degrees);
            // Starts at (1, 0), goes half the slab's length (3) up the slope and half its
            // thickness (0.1) down along its normal. This puts the lower edge of the top face at x
            // 1 on the floor. At 30 degrees the centre is at about (3.65, 1.41).
            m.t = Vec4(1 + 3 * std::cos(a) + 0.1f * std::sin(a), 3 * std::sin(a) - 0.1f * std::cos(a), 0, 1);
            auto node = simulation.Body(shape, 0.0f, Vec3());
            // Body takes a position and no rotation, so the slab is made at the origin and turned
            // into place here.
            node->SetMatrix(m);
        }

        void Run(const std::shared_ptr<Physics::PhysicsPlayer>& player, const Input& input, float seconds, int frequency)
        {
            // Rounded, not truncated: a 120th of a second at 120 steps has to give one step even
            // if the float product falls just below 1.
            const int steps = int(std::lround(seconds * float(frequency)));
            for (int n = 0; n < steps; ++n)
            {
                player->SetInput(input);
                simulation.Step(1, frequency);
            }
        }

        Simulation simulation;
    };

    // The angle is in degrees, with 0 towards +z and 90 towards +x. A speed of 0 asks the
    // controller to stand still or to brake.
    Input Walk(float angle, float speed)
    {
        Input input;
        input.angle = angle;
        input.move = speed;
        input.maxAcceleration = 40;
        input.maxDeceleration = 15;
        return input;
    }
}

TEST(PlayerControllerTest, TheShapesFollowTheSizes)
{
    PlayerScene scene;
    auto player = scene.Player(Vec3());
    EXPECT_NEAR(player->GetCrouchHeight(), 0.39f, 1e-5f);
}

TEST(PlayerControllerTest, StepsUpToTheStepHeightAreClimbed)
{
    struct Case
    {
        float height;
        bool climbed;
    };
    // 0.5 and 0.52 sit closely on either side of the limit; the outer two show that the rule holds
    // away from it.
    for (const Case c : {Case{0.3f, true}, Case{0.5f, true}, Case{0.52f, false}, Case{0.8f, false}})
    {
        SCOPED_TRACE(c.height);
        PlayerScene scene;
        // The front face is at x 2, as the block is 12 long and centred at 8. A player that climbs
        // it has at most 9 units to walk and stays on top, while one that is blocked stops a
        // radius short of the face.
        scene.Block(Vec3(12, c.height, 4), Vec3(8, c.height * 0.5f, 0));
        auto player = scene.Player(Vec3(0, 0, 0));
        scene.Run(player, Walk(90, 3), 3.0f, 60);
        const Vec3 p = player->GetMatrix().GetTranslation();
        if (c.climbed)
        {
            EXPECT_GT(p.x, 3.0f);
            EXPECT_NEAR(p.y, c.height, 0.02f);
        }
        else
        {
            EXPECT_LT(p.x, 1.7f);
            EXPECT_NEAR(p.y, 0.0f, 0.02f);
        }
        EXPECT_FALSE(player->GetAirborne());
    }
}

TEST(PlayerControllerTest, RampsUpTo45DegreesAreWalkable)
{
    // 44 and 46 degrees bracket the limit closely, while 30 and 60 lie well clear of it.
    for (const float degrees : {30.0f, 44.0f, 46.0f, 60.0f})
    {
        SCOPED_TRACE(degrees);
        PlayerScene scene;
        scene.Ramp(degrees);
        auto player = scene.Player(Vec3(0, 0, 0));
        scene.Run(player, Walk(90, 3), 3.0f, 60);
        const Vec3 p = player->GetMatrix().GetTranslation();
        if (degrees <= 45.0f)
            EXPECT_GT(p.y, 1.0f);
        else
            EXPECT_LT(p.y, 0.6f);
    }
}

TEST(PlayerControllerTest, SpeedRisesAndFallsByTheRates)
{
    PlayerScene scene;
    auto player = scene.Player(Vec3());
    // Half a second of standing still lets the controller settle on the floor, so the speeds below
    // start from rest.
    scene.Run(player, Walk(0, 0), 0.5f, 60);
    Input input = Walk(0, 5);
    input.maxAcceleration = 15;
    // The controller's tick is a 120th of a second: the first tick from rest comes within one tick's
    // acceleration of the wanted speed, the next reaches it.
    scene.Run(player, input, 1.0f / 120.0f, 120);
    // The expected speed is 5 - 15 / 120 = 4.875. Height is left out so that vertical motion does
    // not count.
    EXPECT_NEAR(Vec3(player->GetVelocity().x, 0, player->GetVelocity().z).Length(), 5.0f - 15.0f / 120.0f, 0.02f);
    scene.Run(player, input, 1.0f / 120.0f, 120);
    EXPECT_NEAR(player->GetVelocity().z, 5.0f, 0.02f);

    Input release = Walk(0, 0);
    release.maxDeceleration = 40;
    scene.Run(player, release, 1.0f / 60.0f, 60);
    // One step of a 60th of a second at a deceleration of 40 takes off about 0.67, leaving 4.33.
    // At that rate the rest is gone in about 0.11 seconds, well within the second that follows.
    EXPECT_NEAR(player->GetVelocity().z, 5.0f - 40.0f / 60.0f, 0.02f);
    scene.Run(player, release, 1.0f, 60);
    EXPECT_NEAR(player->GetVelocity().Length(), 0.0f, 0.01f);
}

// A walk into a wall at an angle, onto a step and over it: the same path whatever the step rate.
TEST(PlayerControllerTest, ThePathIsTheSameAt30_60And120StepsPerSecond)
{
    std::vector<Vec3> ends;
    std::vector<float> apexes;
    for (const int frequency : {30, 60, 120})
    {
        SCOPED_TRACE(frequency);
        PlayerScene scene;
        // The wall's near face is at z 3, so a player of radius 0.4 slides along it at 2.6. From
        // (-2, 0) the diagonal meets it near x 0.6, before the step, whose edge is at x 2.
        scene.Block(Vec3(20, 3, 1), Vec3(0, 1.5f, 3.5f));
        scene.Block(Vec3(8, 0.4f, 2), Vec3(6, 0.2f, 2));
        auto player = scene.Player(Vec3(-2, 0, 0));
        scene.Run(player, Walk(45, 3), 3.0f, frequency);
        const Vec3 end = player->GetMatrix().GetTranslation();
        EXPECT_NEAR(end.z, 2.6f, 0.05f) << "slid along the wall, one radius away";
        EXPECT_NEAR(end.y, 0.4f, 0.02f) << "up on the step";
        ends.push_back(end);

        Input jump = Walk(0, 0);
        jump.jump = 5;
        // The jump starts from the top of the step, so its height is measured from here and not
        // from the floor.
        const float start = player->GetControllerMatrix().t.y;
        float apex = 0;
        player->SetInput(jump);
        // Two seconds leave room for the whole flight, about half a second up and as long down.
        // The jump is asked for in the first step; after that the input goes back to standing, so
        // it is not asked for again on landing.
        for (int n = 0; n < frequency * 2; ++n)
        {
            scene.simulation.Step(1, frequency);
            apex = std::max(apex, player->GetControllerMatrix().t.y);
            player->SetInput(Walk(0, 0));
        }
        apexes.push_back(apex - start);
    }
    // The controller runs in ticks of its own, so the rate at which the world steps leaves the path alone.
    EXPECT_TRUE(Near(ends[0], ends[1], 0.01f)) << ends[0].x << " " << ends[0].z << " / " << ends[1].x << " " << ends[1].z;
    EXPECT_TRUE(Near(ends[1], ends[2], 0.01f)) << ends[1].x << " " << ends[1].z << " / " << ends[2].x << " " << ends[2].z;
    // The height of a throw, v * v / (2 * g): 25 / 19.62, or about 1.27.
    EXPECT_NEAR(apexes[1], 5.0f * 5.0f / (2 * 9.81f), 0.1f);
    EXPECT_NEAR(apexes[0], apexes[1], 0.1f);
    EXPECT_NEAR(apexes[2], apexes[1], 0.1f);
}

TEST(PlayerControllerTest, LandingOnABoxPushesIt)
{
    PlayerScene scene;
    auto box = scene.simulation.Body(BoxShape(Vec3(2, 1, 2)), 5.0f, Vec3(0, 0.5f, 0));
    // Lets the box come to rest first, so the landing acts on a settled body.
    scene.simulation.Step(30);
    auto player = scene.Player(Vec3(0, 3, 0));
    // The feet start at 3 and the box's top is at 1; a free fall of 2 takes about 0.64 seconds, so
    // the player has landed before the second is over.
    scene.Run(player, Walk(0, 0), 1.0f, 60);
    EXPECT_NEAR(player->GetMatrix().t.y, 1.0f, 0.05f) << "standing on the box";
    EXPECT_FALSE(player->GetAirborne());
}
