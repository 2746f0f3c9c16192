/*
 * Loads small test libraries through LoadPlugin and follows them from a name to a listed plugin,
 * through a Core::Loader into an asset, and out again when the last reference goes. PrintedLines
 * gathers what the engine prints, and the fixture clears it before each test so that a line found
 * belongs to that test. The call counters live inside the library and are reached through its
 * exported functions, so the tests that judge them reset them first. The plugin and loader lists
 * belong to the engine and are shared by the tests.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "assets/Plugin.h"
#include "core/FileQueries.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <thread>

using namespace Vornek;
using AssetTests::PrintedLines;

namespace
{
    using CountFunction = int (*)();

    // A missing export gives -1, so a mistyped name cannot pass for a count of zero.
    int Count(Plugin& plugin, const char* name)
    {
        auto function = reinterpret_cast<CountFunction>(plugin.GetFunction(name));
        return function ? function() : -1;
    }

    // The export is called without a null check, so the plugin must provide TestResetCounts.
    void ResetCounts(Plugin& plugin)
    {
        reinterpret_cast<void (*)()>(plugin.GetFunction("TestResetCounts"))();
    }

    // Binds a loader straight to the plugin, so the test does not depend on which loader the
    // engine would pick. The loader holds the plugin weakly, and the caller has to keep it alive
    // during the load.
    std::shared_ptr<Core::Loader> LoaderFor(const std::shared_ptr<Plugin>& plugin)
    {
        auto loader = std::make_shared<Core::Loader>();
        loader->plugin = plugin;
        return loader;
    }

    // Copies the bytes into a buffer stream with a fixed path; position is where the stream stands
    // when it is handed over.
    std::shared_ptr<Stream> BytesStream(const std::string& bytes, uint64_t position = 0)
    {
        auto buffer = CreateBuffer(bytes.size());
        buffer->Poke(0, bytes.data(), bytes.size());
        auto stream = CreateBufferStream(buffer, u"/models/thing.fbx");
        stream->Seek(position);
        return stream;
    }

    class PluginTest : public ::testing::Test
    {
    protected:
        void SetUp() override { PrintedLines::Get().Clear(); }
    };

    // Compares pointers, not paths, because the same library can be listed twice under one path.
    bool Listed(const std::shared_ptr<Plugin>& plugin)
    {
        for (const auto& live : Core::GetGameEngine()->GetPlugins())
            if (live == plugin)
                return true;
        return false;
    }
}

TEST_F(PluginTest, RelativeNamesLoadFromThePluginsFolderBesideTheProgram)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->path, WString(AssetTests::TestPluginDir() + "/TestModel.so"));
    EXPECT_TRUE(plugin->loaded);
    EXPECT_TRUE(Listed(plugin));
    EXPECT_TRUE(PrintedLines::Get().Contains("Loading plugin \"Plugins/TestModel.so\""));

    // The folder prefix, a foreign suffix and a full path all lead to a library that loads.
    EXPECT_TRUE(LoadPlugin(u"Plugins/TestModel"));
    EXPECT_TRUE(LoadPlugin(u"TestModel.dll"));
    EXPECT_TRUE(LoadPlugin(WString(AssetTests::TestPluginDir() + "/TestModel.so")));
}

TEST_F(PluginTest, DescriptionPrefersTheQuillonObjectAndSplitsExtensionsAsWritten)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->title, "Test model loader");
    EXPECT_EQ(plugin->author, "Tests");
    EXPECT_EQ(plugin->description, "models");
    EXPECT_EQ(plugin->filter, "Test files|*.fbx");
    EXPECT_FALSE(plugin->threadSafe);
    EXPECT_EQ(plugin->extensions, (std::vector<std::string>{"fbx", "3ds"}));
    EXPECT_TRUE(plugin->info.contains("saveTextureExtensions"));

    const auto& loaders = Core::GetGameEngine()->modelloaders;
    ASSERT_FALSE(loaders.empty());
    // Loading appends a model loader to the engine's list, so the last entry is the one this
    // plugin brought.
    EXPECT_EQ(loaders.back()->plugin.lock(), plugin);
    EXPECT_EQ(loaders.back()->extensions, (std::vector<WString>{u"fbx", u"3ds"}));
}

TEST_F(PluginTest, ALibraryPlantedInTheCurrentFolderIsNotLoaded)
{
    ZipFixtures::TempFolder folder;
    std::filesystem::copy_file(AssetTests::TestPluginDir() + "/TestModel.so", folder / "Planted.so");
    // The working folder belongs to the whole process, so it is put back before the expectations
    // run.
    const WString previous = CurrentDir();
    ASSERT_TRUE(ChangeDir(WString(folder.Path().string())));
    // The file exists only in the current folder, so a search that looked there would find it and
    // the load would succeed.
    const auto planted = LoadPlugin(u"Planted", LOAD_DEFAULT);
    ChangeDir(previous);
    EXPECT_FALSE(planted);
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load plugin \""));
}

TEST_F(PluginTest, SameLibraryTwiceGivesTwoListedPlugins)
{
    const auto first = LoadPlugin(u"TestModel");
    const auto second = LoadPlugin(u"TestModel");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Listed(first));
    EXPECT_TRUE(Listed(second));
}

TEST_F(PluginTest, ReleasedPluginLeavesTheListAndItsLoaderAnswersFalse)
{
    auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    // Holds the loader itself, so it outlives the plugin and can be asked once more below.
    const auto loader = Core::GetGameEngine()->modelloaders.back();
    const std::weak_ptr<Plugin> weak = plugin;
    plugin.reset();
    // Expiry proves that neither the engine's list nor the loader keeps a strong reference; the
    // test held the only one.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(PrintedLines::Get().Contains("Unloading plugin \"Plugins/TestModel.so\"."));
    auto model = std::make_shared<AssetTests::TestModel>();
    EXPECT_FALSE(loader->Load(BytesStream("A"), model, LOAD_DEFAULT));
    // The dead plugin must not remain in the list as an empty entry.
    for (const auto& live : Core::GetGameEngine()->GetPlugins())
        EXPECT_NE(live.get(), nullptr);
}

TEST_F(PluginTest, InformationLongerThanTheFirstBufferIsReadWhole)
{
    const auto plugin = LoadPlugin(u"TestLongInfo");
    ASSERT_TRUE(plugin);
    // Comparing the whole text catches a description that was cut as well as one that was padded.
    EXPECT_EQ(plugin->description, std::string(2000, 'x'));
}

TEST_F(PluginTest, BrokenLibrariesAndDescriptionsAreRefusedWithTheirLines)
{
    // Each line is the start of the expected message, since some go on with a path.
    const struct
    {
        const char16_t* name;
        const char* line;
    } cases[] = {
        {u"TestNoFree", "Error: Required plugin function FreePackage is missing."},
        {u"TestNegativeInfo", "Warning: Invalid plugin information."},
        {u"TestBadInfo", "Warning: Invalid plugin information."},
        {u"NoSuchPlugin", "Error: Failed to load library \""},
    };
    for (const auto& c : cases)
    {
        // Clearing for each case keeps an earlier library's lines from satisfying a later check.
        PrintedLines::Get().Clear();
        EXPECT_FALSE(LoadPlugin(c.name)) << c.line;
        EXPECT_TRUE(PrintedLines::Get().AnyStartsWith(c.line)) << c.line;
        EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load plugin \"")) << c.line;
    }
    // The loop clears at the start of a turn, so the lines of the last case are still here.
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load library \"")); // NoSuchPlugin
}

TEST_F(PluginTest, QuietLoadsKeepOnlyTheLinesThatAlwaysShow)
{
    EXPECT_FALSE(LoadPlugin(u"NoSuchPlugin", LOAD_QUIET));
    EXPECT_FALSE(LoadPlugin(u"TestNegativeInfo", LOAD_QUIET));
    // This prefix covers both the library message and the plugin message.
    EXPECT_FALSE(PrintedLines::Get().AnyStartsWith("Error: Failed to load"));
    EXPECT_FALSE(PrintedLines::Get().AnyStartsWith("Loading plugin"));
    EXPECT_FALSE(PrintedLines::Get().AnyStartsWith("Warning: Invalid plugin information."));
}

TEST_F(PluginTest, FilesThatAreNoLibraryGiveTheSystemsReason)
{
    ZipFixtures::TempFolder folder;
    ZipFixtures::WriteWholeFile(folder / "Fake.so", "not an ELF file");
    ZipFixtures::WriteWholeFile(folder / "Other.txt", "text");
    EXPECT_FALSE(LoadPlugin(WString((folder / "Fake.so").string())));
    // This line starts without "Error: ", so the prefix check tells it from the general failure
    // line that the other tests look for.
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Failed to load plugin \""));
    PrintedLines::Get().Clear();
    EXPECT_FALSE(LoadPlugin(WString((folder / "Other.txt").string())));
    EXPECT_FALSE(PrintedLines::Get().AnyStartsWith("Failed to load plugin \""));
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load library \""));
    PrintedLines::Get().Clear();
    // The parent folder is absent too, and that has a message of its own.
    EXPECT_FALSE(LoadPlugin(WString((folder / "missing" / "X.so").string())));
    EXPECT_TRUE(PrintedLines::Get().Contains("Folder does not exist."));
}

TEST_F(PluginTest, ALoadedPluginCannotBeReloadedUntilUnloaded)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    // The path is copied before Unload and put back before the second Reload, so the reload names
    // the same library whatever Unload leaves in the field.
    const WString path = plugin->path;
    EXPECT_FALSE(plugin->Reload(LOAD_QUIET));
    // The refusal is printed although the call asked for quiet.
    EXPECT_TRUE(PrintedLines::Get().Contains("Error: Plugins cannot be reloaded."));
    plugin->Unload();
    // Unload clears the function pointers, and the successful Reload fills them again.
    EXPECT_EQ(plugin->exports.LoadModel, nullptr);
    plugin->path = path;
    EXPECT_TRUE(plugin->Reload(LOAD_QUIET));
    EXPECT_NE(plugin->exports.LoadModel, nullptr);
}

TEST_F(PluginTest, ModelRouteHandsTheWholeBufferAndFreesEveryContext)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    ResetCounts(*plugin);
    const auto loader = LoaderFor(plugin);
    auto model = std::make_shared<AssetTests::TestModel>();
    // The stream stands at 3, on a 'd', so a route that handed over only the rest would report 'd'
    // instead of 'Z'.
    ASSERT_TRUE(loader->Load(BytesStream("Zmiddle", 3), model, LOAD_DEFAULT));
    EXPECT_EQ(model->firstByte, 'Z'); // the whole buffer, not the rest after the position
    EXPECT_EQ(model->meshes, 1);
    EXPECT_EQ(model->vertices, 3);
    EXPECT_EQ(model->streamPath, "/models/thing.fbx");

    EXPECT_FALSE(loader->Load(BytesStream("FAIL"), model, LOAD_DEFAULT));
    // One context for the load that worked and one for the refused load; both must be gone by the
    // next check.
    EXPECT_EQ(Count(*plugin, "TestContextsCreated"), 2);
    EXPECT_EQ(Count(*plugin, "TestContextsLive"), 0);
    bool lockedElsewhere = false;
    // The proof is that join returns, since a mutex still held would block this thread. It has to
    // be another thread, because a mutex that lets its owner lock again would tell nothing here.
    std::thread([&] {
        lockedElsewhere = true;
        plugin->mutex->Lock();
        plugin->mutex->Unlock();
    }).join();
    EXPECT_TRUE(lockedElsewhere); // the mutex was free after the refused call
}

TEST_F(PluginTest, OtherAssetKindsAreRefusedWithoutCallingThePlugin)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    ResetCounts(*plugin);
    auto material = std::make_shared<AssetTests::TestMaterial>();
    EXPECT_FALSE(LoaderFor(plugin)->Load(BytesStream("A"), material, LOAD_DEFAULT));
    EXPECT_EQ(material->loads, 0);
    // No context was created, so the refusal came before the plugin was entered.
    EXPECT_EQ(Count(*plugin, "TestContextsCreated"), 0);
}

TEST_F(PluginTest, NonBufferStreamsHandOverTheirRest)
{
    ZipFixtures::TempFolder folder;
    ZipFixtures::WriteWholeFile(folder / "in.bin", "..Q");
    const auto plugin = LoadPlugin(u"TestModel");
    auto stream = ReadFile(WString((folder / "in.bin").string()));
    ASSERT_TRUE(plugin && stream);
    // Unlike a buffer stream, a file stream gives only what follows its position, here the single
    // byte 'Q'.
    stream->Seek(2);
    auto model = std::make_shared<AssetTests::TestModel>();
    ASSERT_TRUE(LoaderFor(plugin)->Load(stream, model, LOAD_DEFAULT));
    EXPECT_EQ(model->firstByte, 'Q');
}

TEST_F(PluginTest, TextureRouteReadsTheRecordBeforeTheContextIsFreed)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    auto texture = std::make_shared<AssetTests::TestTexture>();
    // The test plugin takes the first byte as the edge of the square: 4 gives a first level of 4 *
    // 4 * 4 = 64 bytes, each holding 1. They are compared after Load has returned, when the
    // plugin's context is gone.
    ASSERT_TRUE(LoaderFor(plugin)->Load(BytesStream("\x04"), texture, LOAD_DEFAULT));
    EXPECT_EQ(texture->header.width, 4);
    EXPECT_EQ(texture->header.mipmaps, 2);
    EXPECT_EQ(texture->pixels, std::vector<uint8_t>(64, 1));
}

namespace
{
    // Loads textures through the plug-in from several threads at once; answers the most calls seen running
    // together inside the plug-in.
    int MostConcurrentCalls(const std::shared_ptr<Plugin>& plugin)
    {
        ResetCounts(*plugin);
        const auto loader = LoaderFor(plugin);
        constexpr int threads = 6;
        // The barrier releases the six threads together, to give their calls a chance to overlap.
        std::barrier start(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < 4; ++i)
                {
                    // Each load has its own texture and stream; only the loader and the plugin are
                    // shared.
                    auto texture = std::make_shared<AssetTests::TestTexture>();
                    EXPECT_TRUE(loader->Load(BytesStream("\x02"), texture, LOAD_DEFAULT));
                }
            });
        for (auto& worker : workers)
            worker.join();
        // Six threads with four loads each make 24 contexts, which also shows that no load was
        // skipped.
        EXPECT_EQ(Count(*plugin, "TestContextsCreated"), threads * 4);
        EXPECT_EQ(Count(*plugin, "TestContextsLive"), 0);
        return Count(*plugin, "TestMostRunning");
    }
}

TEST_F(PluginTest, CallsIntoAPluginThatIsNotThreadSafeNeverOverlap)
{
    const auto plugin = LoadPlugin(u"TestModel");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(MostConcurrentCalls(plugin), 1);
}

TEST_F(PluginTest, AThreadSafePluginIsCalledConcurrently)
{
    const auto plugin = LoadPlugin(u"TestThreadsafe");
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->threadSafe);
    // This needs at least two of the 24 calls to be inside the plugin at the same moment.
    EXPECT_GT(MostConcurrentCalls(plugin), 1);
}

TEST_F(PluginTest, TextureLoaderPluginDecodesAPngForATextureAsset)
{
    const auto plugin = LoadPlugin(WString(AssetTests::ProgramPluginDir() + "/FITextureLoader"));
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->threadSafe);
    ASSERT_NE(plugin->exports.SaveTexture, nullptr);

    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128};
    std::string png;
    {
        // The braces end this call before the loader makes its own. The encoded bytes are copied
        // into png while the context is alive, so nothing rests on how long the plugin keeps them.
        Plugin::Call call(*plugin);
        const void* levels[] = {rgba.data()};
        // Two pixels by one row at four bytes each make 8.
        const int sizes[] = {8};
        uint64_t size = 0;
        const auto* out = static_cast<const char*>(
            plugin->exports.SaveTexture(call.Context(), u"png", 2, 2, 1, 37, levels, sizes, 1, 1, &size, 0));
        ASSERT_NE(out, nullptr);
        png.assign(out, size);
    }
    auto texture = std::make_shared<AssetTests::TestTexture>();
    ASSERT_TRUE(LoaderFor(plugin)->Load(BytesStream(png), texture, LOAD_DEFAULT));
    EXPECT_EQ(texture->header.width, 2);
    EXPECT_EQ(texture->header.height, 1);
    // PNG is lossless, so the pixels must come back exactly, the half-transparent alpha of 128
    // included.
    EXPECT_EQ(texture->pixels, rgba);
    EXPECT_FALSE(LoaderFor(plugin)->Load(BytesStream("garbage bytes"), texture, LOAD_DEFAULT));
}
