// What a render world keeps of its commands: the values its world block carries, its environment maps and the
// sky's texture and depth switches, the statistics window and frame rate, and what a reset of its frame state forgets.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingWorld.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"
#include "render/vulkan/RenderTexture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vornek;

namespace
{
    // Keeps the texture given for slot 0.
    class SkyMaterial : public Render::RenderMaterial
    {
    public:
        // Only slot 0 is stored, but calls goes up for every slot, so a count that stands still
        // rules out writes to other slots too.
        void SetTexture(std::shared_ptr<Render::RenderTexture> texture, int slot) override
        {
            if (slot == 0)
                first = texture;
            ++calls;
        }
        std::shared_ptr<Render::RenderTexture> first;
        int calls = 0;
    };

    // The world block is an array of 32-bit words, some of them floats. Copying the bits avoids an
    // aliasing violation and a numeric conversion: 0x3F800000 comes back as 1.0f, not as
    // 1065353216.0f.
    float Float(uint32_t word)
    {
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
}

TEST(RenderWorldTwin, TheWorldBlockCarriesTheBlockNodeVectorPairValueAndCount)
{
    Testing::RecordingRenderThread renderthread;
    Render::RenderWorld world;
    // Moving the start back makes the elapsed time at least 1500 ms without sleeping. The upper
    // bound checked below leaves room for a slow run.
    world.starttime -= 1500.0;
    world.blockframe = 41;
    auto block = world.FillWorldBlock();
    EXPECT_GE(block[0], 1500u) << "milliseconds since the world was made";
    EXPECT_LT(block[0], 60000u);
    EXPECT_EQ(Float(block[1]), 1.0f) << "frames draw moving nodes at their newest transforms";
    EXPECT_EQ(block[7], 41u) << "the count of blocks written before this one";
    // Filling a block has a side effect: the counter's old value goes into word 7 and the counter
    // then moves on, so every further fill advances it again.
    EXPECT_EQ(world.blockframe, 42u);
    // With no block node set, the word holds all bits set, the same marker the map words use. The
    // count in word 23 starts at 8.
    EXPECT_EQ(block[16], uint32_t(-1));
    EXPECT_EQ(block[23], 8u);
    for (const size_t word : {2, 3, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(block[word], uint32_t(-1)) << "no map: word " << word;

    const auto node = std::make_shared<Render::RenderNode>(1);
    node->AllocateID();
    // An id of -1 would cast to the marker for no node, and the check of word 16 below would then
    // pass without the node having been carried.
    ASSERT_GE(node->GetId(), 0);
    world.SetBlockNode(node, Vec3(1.0f, 2.0f, 3.0f), Vec2(4.0f, 5.0f));
    world.SetBlockValues(6.5f, 3);
    block = world.FillWorldBlock();
    EXPECT_EQ(block[16], uint32_t(node->GetId()));
    const float expected[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.5f};
    // The values are packed without padding: the vector in words 17 to 19, the pair in 20 and 21,
    // the single value in 22. For n = 3, word 20 must hold 4.0f.
    for (size_t n = 0; n < 6; ++n)
        EXPECT_EQ(Float(block[17 + n]), expected[n]) << "word " << 17 + n;
    EXPECT_EQ(block[23], 3u);
}

TEST(RenderWorldTwin, AnUnchangedMapChangesNothingAndTheBackgroundIsTheSkysTexture)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto world = std::make_shared<Render::RenderWorld>();
    const auto sky = std::make_shared<Render::RenderMesh>();
    sky->Initialize();
    const auto material = std::make_shared<SkyMaterial>();
    material->Initialize();
    // Both switches must start on, or the checks that they are off after the background is set
    // would prove nothing.
    ASSERT_TRUE(material->GetSettings().depthtest && material->GetSettings().depthwrite);
    sky->SetMaterial(material);
    world->SetSkyMesh(sky);
    culling.Pass();

    const auto background = std::make_shared<Render::RenderTexture>();
    world->SetEnvironmentMap(background, 0);
    culling.Pass();
    EXPECT_EQ(material->first, background);
    EXPECT_EQ(world->cullingworld->skymaterial, material->cullingmaterial);

    // Both depth switches go off with the background, on the render side and in the settings the culling side has.
    EXPECT_FALSE(material->GetSettings().depthtest);
    EXPECT_FALSE(material->GetSettings().depthwrite);
    EXPECT_FALSE(material->cullingmaterial->pipelinesettings.depthtest);
    EXPECT_FALSE(material->cullingmaterial->pipelinesettings.depthwrite);

    // Emptying the culling side by hand makes a repeated post visible: if setting the same map
    // sent its command again, the pass would fill this pointer.
    world->cullingworld->skymaterial.reset();
    world->SetEnvironmentMap(background, 0);
    culling.Pass();
    EXPECT_EQ(material->calls, 1);
    EXPECT_EQ(world->cullingworld->skymaterial, nullptr) << "the same map posts nothing";

    // The culling side still draws a sky until the clear reaches it.
    world->cullingworld->skymaterial = material->cullingmaterial;
    world->SetEnvironmentMap(nullptr, 0);
    culling.Pass();
    EXPECT_EQ(material->first, nullptr);
    EXPECT_EQ(world->cullingworld->skymaterial, nullptr) << "clearing the background posts an empty map";

    const auto specular = std::make_shared<Render::RenderTexture>();
    world->SetEnvironmentMap(specular, 2);
    world->SetEnvironmentMap(background, 5);
    std::vector<std::shared_ptr<Render::RenderTexture>> registered;
    // Kind 0 was cleared above, so the callback must get just the two maps still set, with no null
    // entry in place of the background.
    world->RegisterEnvironmentMaps([&](const std::shared_ptr<Render::RenderTexture>& map) { registered.push_back(map); });
    EXPECT_EQ(registered, (std::vector<std::shared_ptr<Render::RenderTexture>>{specular, background}));
    // The two calls are the first background and its clearing. The repeated map and kinds 2 and 5
    // added none.
    EXPECT_EQ(material->calls, 2) << "other kinds leave the sky alone";
}

TEST(RenderWorldTwin, ChangingTheStatisticsSettingRestartsTheFrameRateWindow)
{
    Testing::RecordingRenderThread renderthread;
    Render::RenderWorld world;
    world.frameratestart = 1000;
    world.frameratecount = 12;
    world.RecordStats(false);
    EXPECT_EQ(world.frameratestart, 1000u) << "the same setting keeps the window";
    EXPECT_EQ(world.frameratecount, 12);
    world.RecordStats(true);
    EXPECT_TRUE(world.IsRecordingStats());
    // Start and count are dropped together, so frames counted under the old setting cannot enter
    // the next window's rate.
    EXPECT_EQ(world.frameratestart, 0u);
    EXPECT_EQ(world.frameratecount, 0);
}

TEST(RenderWorldTwin, TheFrameRateIsTheFramesOfAtLeastASecondPerSecondRounded)
{
    Render::RenderWorld world;
    world.UpdateFrameRate(5000);
    EXPECT_EQ(world.frameratestart, 5000u) << "the first recorded frame opens the window";
    world.frameratecount = 60;
    // Only 999 ms have passed since 5000, so the window stays open and keeps its 60 frames for the
    // next call.
    world.UpdateFrameRate(5999);
    EXPECT_EQ(world.GetStats().framerate, 0) << "not before a second has passed";
    world.UpdateFrameRate(6000);
    EXPECT_EQ(world.GetStats().framerate, 60) << "60 frames in 1000 ms: just under 60, reported as 60";
    EXPECT_EQ(world.frameratestart, 6000u);
    EXPECT_EQ(world.frameratecount, 0);
    world.frameratecount = 45;
    // The divisor is the time that really passed, not a fixed second: 45 frames over 7500 - 6000 =
    // 1500 ms give 30.
    world.UpdateFrameRate(7500);
    EXPECT_EQ(world.GetStats().framerate, 30);
}

TEST(RenderWorldTwin, ResettingTheFrameStateClearsTheStatisticsAndTheIdsAndNothingElse)
{
    Render::RenderWorld world;
    world.GetStats().instances = 7;
    world.GetStats().framerate = 60;
    world.ids = std::make_shared<std::set<uint16_t>>(std::set<uint16_t>{3, 9});
    // This count and the block values below are set to show what a reset must leave alone.
    world.frameratecount = 5;
    world.SetBlockValues(2.0f, 4);
    world.ResetFrameState(nullptr);
    EXPECT_EQ(world.GetStats().instances, 0);
    EXPECT_EQ(world.GetStats().framerate, 0);
    EXPECT_EQ(world.ids, nullptr);
    EXPECT_EQ(world.frameratecount, 5);
    // A reset that also cleared the block values would bring back the starting count of 8 here.
    EXPECT_EQ(world.FillWorldBlock()[23], 4u);
}
