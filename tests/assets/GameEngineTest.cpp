/*
 * Checks the one live engine: its identity, the thread managers and tables set up at start, how
 * project settings are read from JSON, and how animation records land in a buffer that grows. The
 * tests share that engine, so settings and animation data written by one test stay for the next,
 * and a test that needs a known state sets it first. Settings tests write a JSON file to a
 * temporary folder, load it through the engine and read the result from its settings table.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "assets/GameEngine.h"
#include "core/CoreState.h"
#include "core/IDSystem.h"
#include "culling/CullingThreadManager.h"
#include "io/Buffer.h"
#include "render/RenderingThreadManager.h"
#include "scene/AnimationThreadManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace Vornek;

namespace
{
    Core::GameEngine& Engine()
    {
        return *Core::GetGameEngine();
    }

    // Writes the same file name on each call, so a second call in one test replaces the settings
    // of the first.
    WString SettingsFile(ZipFixtures::TempFolder& folder, const std::string& json)
    {
        ZipFixtures::WriteWholeFile(folder / "Vornek.json", json);
        return WString((folder / "Vornek.json").string());
    }

    // A value of another type gives a marker instead of its text, so a wrong type fails the
    // comparison with a readable message.
    std::string Text(orvantis::table& settings, const char* key)
    {
        return settings[key].is_string() ? settings[key].text : "<not text>";
    }
}

TEST(GameEngine, IsOneObjectThatHoldsTheCoreStateInPlace)
{
    Core::GameEngine* engine = Core::GetGameEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(Core::GetGameEngine(), engine);
    EXPECT_EQ(engine->core.get(), &Core::GetCoreState());
    // An engine is already alive here, so constructing another must throw.
    EXPECT_THROW(Core::GameEngine(), std::runtime_error);
}

TEST(GameEngine, ThreadManagersAreSetUpForMultithreadedWork)
{
    auto& engine = Engine();
    ASSERT_TRUE(engine.renderingthread && engine.cullingthread);
    EXPECT_TRUE(engine.multithreaded);
    EXPECT_EQ(engine.renderingthread->culling, engine.cullingthread);
    EXPECT_FALSE(engine.renderingthread->IsInline());
    EXPECT_FALSE(engine.cullingthread->IsInline());
    EXPECT_TRUE(engine.renderingthread->limitsmutex && engine.renderingthread->tablesmutex);
    // The start-up settings reach the engine and the rendering thread manager.
    const Core::EngineSettings& start = engine.startsettings;
    EXPECT_TRUE(start.multithreaded && start.deviceoption);
    EXPECT_EQ(engine.multithreaded, start.multithreaded);
    EXPECT_EQ(engine.renderingthread->deviceoption, start.deviceoption);
    const Render::GPUDeviceSettings& device = engine.renderingthread->devicesettings;
    // The first comparison fixes the numbers and the second fixes where they come from, so a
    // changed default fails only the first.
    EXPECT_EQ(std::vector<int>({device.textures2d, device.shadowmaps2d, device.texturescube}),
              std::vector<int>({512, 256, 256}));
    EXPECT_EQ(std::vector<int>({device.textures2d, device.shadowmaps2d, device.texturescube}),
              std::vector<int>({start.texturetable, start.shadowmaptable, start.cubemaptable}));
    for (int number = 0; number < Core::GameEngine::AnimationThreadCount; ++number)
        EXPECT_EQ(engine.animationthreads[number]->slot, number);
    EXPECT_TRUE(engine.bufferpool && engine.debuggermutex);
    for (const auto& pool : engine.renderids)
        EXPECT_TRUE(pool);
    EXPECT_EQ(engine.renderids[2]->GetNext(), 1); // one identifier reserved
}

TEST(GameEngineSettings, WithoutAFileOnlyTheLuaErrorDefaultsAreSet)
{
    ZipFixtures::TempFolder folder;
    auto& engine = Engine();
    engine.LoadProjectSettings(WString((folder / "Vornek.json").string()));
    EXPECT_EQ(Text(engine.settings, "luaErrorCommand"), "code");
    const std::string arguments = Text(engine.settings, "luaErrorCommandArguments");
    EXPECT_EQ(arguments, "-g \"$CurrentFile\":$CurrentLine \"$BaseDir\"");
    // 3 + 14 + 1 + 12 + 1 + 10 characters: the quotes count, the backslashes of the literal do
    // not.
    EXPECT_EQ(arguments.size(), 41u);
    int keys = 0;
    for (auto& entry : engine.settings)
        (void)entry, ++keys;
    // Nothing but the two defaults may be in the table, whatever an earlier load left there.
    EXPECT_EQ(keys, 2);
}

TEST(GameEngineSettings, ProjectObjectAndValidationListsAreRead)
{
    ZipFixtures::TempFolder folder;
    auto& engine = Engine();
    // Each wrongly typed value is handled by itself: the number 5 leaves the default arguments in
    // place, 2.9 is cut to 2, and "three" and the layer 7 are skipped while their neighbours are
    // kept.
    engine.LoadProjectSettings(SettingsFile(folder, R"({"project": {
        "luaErrorCommand": "editor", "luaErrorCommandArguments": 5,
        "vkValidationFeatures": {"release": [1, 2.9, "three"]},
        "validationLayers": {"release": ["VK_LAYER_one", 7, "VK_LAYER_two"]}}})"));
    EXPECT_EQ(Text(engine.settings, "luaErrorCommand"), "editor");
    EXPECT_EQ(Text(engine.settings, "luaErrorCommandArguments"), "-g \"$CurrentFile\":$CurrentLine \"$BaseDir\"");
    EXPECT_EQ(engine.validationfeatures, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(engine.validationlayers, (std::set<std::string>{"VK_LAYER_one", "VK_LAYER_two"}));

    // JSON that is not an object and text that does not parse both bring back the defaults, so
    // "editor" from the load before must be gone.
    engine.LoadProjectSettings(SettingsFile(folder, "[1, 2]"));
    EXPECT_EQ(Text(engine.settings, "luaErrorCommand"), "code");
    engine.LoadProjectSettings(SettingsFile(folder, "{ not json"));
    EXPECT_EQ(Text(engine.settings, "luaErrorCommand"), "code");
}

TEST(GameEngine, AnimationBufferStartsWithIdentityQuaternionsAndGrowsInBlocks)
{
    auto& engine = Engine();
    // Dropping the buffer makes the next write create it, so the size checked below does not
    // depend on earlier tests.
    engine.animationbuffer.reset();
    engine.animationslots = 70;
    const float records[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(engine.WriteAnimationBuffer(3, records, 2));
    ASSERT_TRUE(engine.animationbuffer);
    // 0x20000 is 131072 bytes, or 32 slots of 4096, which is enough for slot 3 although 70 slots
    // are in use.
    EXPECT_EQ(engine.animationbuffer->GetSize(), 0x20000u);
    EXPECT_EQ(engine.animationbufferstate, 2);
    float read[8];
    engine.animationbuffer->Peek(3 * 4096, read, sizeof read);
    EXPECT_EQ(std::memcmp(read, records, sizeof read), 0);
    // Four little-endian half floats, 0, 0, 0 and 1 (0x3C00): what unwritten places must hold.
    const unsigned char identity[8] = {0, 0, 0, 0, 0, 0, 0, 0x3C};
    unsigned char unit[8];
    engine.animationbuffer->Peek(0, unit, 8);
    EXPECT_EQ(std::memcmp(unit, identity, 8), 0);

    // Slot 40 starts at byte 163840, past the end of the first buffer, so this write has to
    // enlarge it.
    ASSERT_TRUE(engine.WriteAnimationBuffer(40, records, 1));
    EXPECT_EQ(engine.animationbuffer->GetSize(), 2u * 262144); // 70 slots need two blocks of 64
    // The last eight bytes show that the added space is filled right to its end.
    engine.animationbuffer->Peek(2u * 262144 - 8, unit, 8);
    EXPECT_EQ(std::memcmp(unit, identity, 8), 0);

    // More than 256 records would run into the next slot: refused, and the next slot keeps its data.
    ASSERT_TRUE(engine.WriteAnimationBuffer(4, records, 2));
    std::vector<float> many(257 * 4, 9.0f);
    EXPECT_FALSE(engine.WriteAnimationBuffer(3, many.data(), 257));
    EXPECT_FALSE(engine.WriteAnimationBuffer(-1, records, 1));
    engine.animationbuffer->Peek(4 * 4096, read, sizeof read);
    EXPECT_EQ(std::memcmp(read, records, sizeof read), 0);
    // 256 records of 16 bytes fill the 4096 bytes of a slot exactly, so this is the largest write
    // accepted.
    EXPECT_TRUE(engine.WriteAnimationBuffer(3, many.data(), 256));
}
