/*
 * Checks what happens to a navigation mesh and its agents while the world changes: tiles are
 * marked dirty, rebuilt on a pool of workers and put back into use during updates. Build finishes
 * the whole mesh before it returns, whereas a moved obstacle needs further updates until its tiles
 * are rebuilt. Agents join the mesh's crowd, walk with each world update and give their place back
 * when destroyed. Several tests read the mesh's tiles, pool and crowd directly to see the state
 * between these steps.
 */
#include "NavigationSupport.h"

#include "physics/navigation/NavBuildPool.h"
#include "physics/navigation/NavTileJob.h"
#include "scene/Pivot.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Whether a path between the points runs around the wall standing across z = -6..6 at x = 0.
    bool GoesAround(const std::vector<Vec3>& path)
    {
        // The wall ends at z = -6 and 6, so a path around it must have a corner beyond one of
        // them.
        for (const auto& corner : path)
            if (std::abs(corner.z) > 6.0f)
                return true;
        return false;
    }

    // A tile whose tileref is 0 has no polygons in the mesh; the comparison adds 1 for each of the
    // others.
    int TilesWithPolygons(const NavMesh& mesh)
    {
        int count = 0;
        for (const auto& column : mesh.tiles)
            for (const auto& tile : column)
                count += tile->tileref != 0;
        return count;
    }
}

TEST_F(NavigationTest, AFullBuildRunsOnNoMoreWorkersThanThePoolAllows)
{
    EXPECT_LE(mesh->MaxBuildWorkers(), MaxThreads());
    // Tiles of 16 cells at 0.25 are 4 units wide, so 8 x 8 of them span 32 units. The floor is
    // then made 40 wide so that it reaches under each of them.
    auto big = CreateNavMesh(world, 20, 8, 8, 16, 0.25f);
    floor->SetCollider(CreateBoxCollider(40, 1, 40));
    // Swapped in before Build, so the limit is 2 whatever the machine offers.
    big->pool = std::make_unique<Navigation::NavBuildPool>(2);
    big->Build();
    EXPECT_EQ(TilesWithPolygons(*big), 64) << "every tile of the floor was built and added";
    // A peak of at least 1 shows that the tiles really went through the pool.
    EXPECT_GE(big->PeakBuildWorkers(), 1);
    EXPECT_LE(big->PeakBuildWorkers(), 2);
    EXPECT_FALSE(big->IsBuilding());
}

TEST_F(NavigationTest, TilesWithoutObstacleGeometryStartNoBuildAndLoseTheirPolygons)
{
    mesh->Build();
    ASSERT_EQ(TilesWithPolygons(*mesh), 16);
    floor->SetNavObstacle(false);
    // A single update, with no settling, so the polygons have to go in that update itself.
    world->Update(60);
    EXPECT_FALSE(mesh->IsBuilding()) << "no build started";
    EXPECT_EQ(TilesWithPolygons(*mesh), 0) << "the polygons went at once";
    EXPECT_TRUE(mesh->dirtytiles.empty());
}

TEST_F(NavigationTest, AnObstacleMovedIntoThePathIsWalkedAroundAndMovedAwayNoLonger)
{
    mesh->Build();
    ASSERT_FALSE(GoesAround(mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0))));

    // Centred on z = 40, the wall covers 34 to 46, well clear of the mesh's edge at 16.
    auto wall = Block(Vec3(1, 4, 12), Vec3(0, 2, 40));
    Settle();
    ASSERT_FALSE(GoesAround(mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)))) << "the wall stands outside the mesh";
    wall->SetPosition(Vec3(0, 2, 0), true);
    Settle();
    const auto around = mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0));
    // Start, at least one corner at the wall's end, and the goal.
    ASSERT_GE(around.size(), 3u);
    EXPECT_TRUE(GoesAround(around));

    // Moving away has to dirty the place the wall left, not just the one it arrives at, or the old
    // detour would remain.
    wall->SetPosition(Vec3(0, 2, 40), true);
    Settle();
    EXPECT_EQ(mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)).size(), 2u) << "both tiles the wall left are rebuilt";
}

TEST_F(NavigationTest, AgentsWalkAroundAnObstacleThatMovedIntoTheirWay)
{
    mesh->Build();
    auto wall = Block(Vec3(1, 4, 12), Vec3(0, 2, 40));
    auto agent = CreateNavAgent(mesh);
    auto rider = CreatePivot(world);
    // Set as a local position, this becomes the rider's height above the agent once it is
    // attached.
    rider->SetPosition(Vec3(0, 1, 0), false);
    ASSERT_TRUE(rider->Attach(agent));
    agent->SetPosition(-10, 0, 0);
    ASSERT_TRUE(agent->Navigate(10, 0, 0));
    // Lets the agent join the crowd and set off on the straight way before the wall moves into it.
    world->Update(60);
    wall->SetPosition(Vec3(0, 2, 0), true);

    float widest = 0;
    const bool arrived = UpdateUntil(
        [&] {
            // Only counts while the agent is level with the wall, which reaches 0.5 either side of
            // x = 0; how far it swings out elsewhere proves nothing.
            if (std::abs(agent->position.x) < 0.6f)
                widest = std::max(widest, std::abs(agent->position.z));
            return (agent->position - Vec3(10, 0, 0)).Length() < 0.5f;
        },
        1200);
    ASSERT_TRUE(arrived) << "stopped at " << agent->position.x << ", " << agent->position.z;
    EXPECT_GT(widest, 6.0f) << "the agent passed the wall's end, not through it";
    const Vec3 riding = rider->GetPosition(true);
    EXPECT_NEAR(riding.x, agent->position.x, 1e-3f);
    EXPECT_NEAR(riding.y, agent->position.y + 1.0f, 1e-3f) << "the attached entity rides one unit above";
    EXPECT_TRUE(world->navobstaclemoves.empty()) << "a rider moved by its agent dirties no tile";
}

// The velocity is measured over the crowd's time step, so an agent at full speed reports its speed whatever the
// update frequency.
TEST_F(NavigationTest, AnAgentsVelocityIsItsSpeedAtEveryUpdateFrequency)
{
    mesh->Build();
    for (int frequency : {30, 60, 120})
    {
        auto agent = CreateNavAgent(mesh);
        // Gives each frequency its own lane: z is -2.5 at 30, -1 at 60 and 2 at 120.
        agent->SetPosition(-12, 0, float(frequency) / 20.0f - 4.0f);
        ASSERT_TRUE(agent->Navigate(12, 0, agent->position.z));
        float fastest = 0;
        int updates = 0;
        // Horizontal speed, after the first updates that settle the agent onto the polygons' height.
        UpdateUntil(
            [&] {
                if (++updates > 5)
                    fastest = std::max(fastest, Vec3(agent->velocity.x, 0, agent->velocity.z).Length());
                // Never satisfied, so the full frequency * 2 updates run, which is two seconds at
                // each frequency. At 3.5 units a second that covers about 7 of the 24 units, so
                // the agent is still walking when its heading is read.
                return false;
            },
            frequency * 2, frequency);
        EXPECT_NEAR(fastest, 3.5f, 0.35f) << frequency << " Hz";
        EXPECT_NEAR(agent->rotation, 90.0f, 5.0f) << "heading along +x";
    }
}

TEST_F(NavigationTest, AgentsTakeTheMeshsSizeJoinTheCrowdWhereTheyWerePutAndTeleportFarOnly)
{
    auto agent = CreateNavAgent(mesh);
    EXPECT_FLOAT_EQ(agent->parameters->radius, 0.4f);
    EXPECT_FLOAT_EQ(agent->parameters->height, 1.8f);
    EXPECT_FLOAT_EQ(agent->parameters->maxSpeed, 3.5f);
    EXPECT_FLOAT_EQ(agent->parameters->maxAcceleration, 16.0f);

    agent->SetPosition(3, 0, 4);
    EXPECT_EQ(agent->crowdindex, -1) << "not in the crowd before the first update";
    // Forgets the obstacle moves recorded so far, so that the update does not build tiles from
    // them and the mesh stays without any.
    world->navobstaclemoves.clear();
    world->Update(60);
    EXPECT_EQ(agent->crowdindex, -1) << "a mesh without tiles steps no crowd";
    mesh->Build();
    world->Update(60);
    ASSERT_NE(agent->crowdindex, -1);
    // npos is Detour's position for the agent as x, y, z, so indices 0 and 2 are the ground
    // coordinates.
    const dtCrowdAgent* joined = mesh->crowd->getAgent(agent->crowdindex);
    EXPECT_NEAR(joined->npos[0], 3.0f, 1e-4f);
    EXPECT_NEAR(joined->npos[2], 4.0f, 1e-4f);

    const int index = agent->crowdindex;
    agent->SetPosition(joined->npos[0], joined->npos[1], joined->npos[2]);
    EXPECT_EQ(agent->crowdindex, index) << "a position within 0.001 keeps the crowd agent";
    // A jump this far may give the agent another index, so only its being in the crowd and its new
    // place are checked.
    agent->SetPosition(-5, 0, -5);
    EXPECT_NE(agent->crowdindex, -1);
    EXPECT_NEAR(mesh->crowd->getAgent(agent->crowdindex)->npos[0], -5.0f, 1e-4f);

    // Twice the agent height of 1.8 is 3.6: 3 lies within it and 9 does not.
    EXPECT_TRUE(agent->Navigate(5, 3.0f, 5)) << "a destination less than twice the height above the floor";
    EXPECT_FALSE(agent->Navigate(5, 9.0f, 5));
}

TEST_F(NavigationTest, TheThousandAndFirstAgentCannotJoinTheCrowd)
{
    mesh->Build();
    std::vector<std::shared_ptr<NavAgent>> agents;
    for (int n = 0; n < 1000; ++n)
    {
        agents.push_back(CreateNavAgent(mesh));
        // Joins at once, without waiting for a world update.
        ASSERT_TRUE(agents.back()->AddToCrowd()) << n;
    }
    auto extra = CreateNavAgent(mesh);
    // Navigate needs a place in the crowd, so it fails while all 1000 are taken.
    EXPECT_FALSE(extra->Navigate(0, 0, 0));
    // The vector holds the last reference, so this destroys the agent.
    agents.pop_back();
    EXPECT_TRUE(extra->Navigate(0, 0, 0)) << "a destroyed agent frees its place";
}

// Workers hold their build jobs only: a mesh dropped mid-build goes at once on the main thread, and its jobs end
// on their own.
TEST_F(NavigationTest, AMeshDroppedWhileItsTilesBuildGoesWithoutWaitingOnAWorker)
{
    auto big = CreateNavMesh(world, 20, 8, 8, 32, 0.25f);
    // A single worker for 64 tiles makes it likely that some are still waiting when the mesh is
    // dropped.
    big->pool = std::make_unique<Navigation::NavBuildPool>(1);
    auto wide = Block(Vec3(70, 1, 70), Vec3(0, -0.5f, 0));
    // A loaded machine can let the one worker finish every tile before Update looks: start again until a build
    // is under way when the mesh is dropped.
    for (int attempt = 0; attempt < 50 && !big->IsBuilding(); ++attempt)
    {
        for (const auto& column : big->tiles)
            for (const auto& tile : column)
                tile->Invalidate();
        big->Update(60);
    }
    ASSERT_TRUE(big->IsBuilding());
    // Shared references keep the jobs readable after the mesh and its tiles are gone.
    std::vector<std::shared_ptr<Navigation::NavTileJob>> jobs;
    for (const auto& tile : big->buildingtiles)
        jobs.push_back(tile->job);
    // Expiring right after the reset shows that neither a worker nor a job held the mesh.
    std::weak_ptr<NavMesh> gone = big;
    big.reset();
    EXPECT_TRUE(gone.expired());
    for (const auto& job : jobs)
        EXPECT_TRUE(job->IsFinished()) << "the pool stopped: each job ran or was dropped";
}
