/*
 * Checks the render step of a world from both ends, with a recording render thread in place of a
 * real one. Drawing into a target posts commands, and the tests read them back from the record, in
 * order and with their arguments. The other direction is played by hand: a posted
 * RenderThreadResult waits in the engine's rendering thread manager until the next render, of
 * whichever world, or a direct collect applies it. Most tests clear the record just before the
 * frame they look at, since set-up and earlier frames leave entries of their own. The last fixture
 * makes the same calls from Lua.
 */
#include "MeshTestSupport.h"
#include "SceneLuaSupport.h"
#include "TracingWorld.h"
#include "../support/EngineRenderState.h"
#include "../support/FreshCoreState.h"

#include "assets/GameEngine.h"
#include "core/Events.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/PostEffect.h"
#include "image/Shader.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "io/Buffer.h"
#include "io/BufferPool.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderContext.h"
#include "scene/AnimSkeleton.h"
#include "scene/BrdfLookup.h"
#include "scene/Skeleton.h"
#include "scene/Terrain.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
    // Writes a pointer the way the record does, so an expected line can name the exact object
    // passed.
    std::string Address(const void* object)
    {
        return Render::TwinText(object);
    }


    // Runs in the folder the build puts the engine's data in (shaders, look-up table), and goes back after.
    class DataFolder
    {
    public:
        // The member is initialised before the body runs, so it holds the folder from before the
        // change.
        DataFolder() : previous(CurrentDir()) { ChangeDir(WString(VORNEK_DATA_DIR)); }
        ~DataFolder() { ChangeDir(previous); }
        // A copy would change the folder back a second time, at the end of its own life.
        DataFolder(const DataFolder&) = delete;
        DataFolder& operator=(const DataFolder&) = delete;

    private:
        WString previous;
    };

    // A window's framebuffer as the window side makes it: the window and its render context. The window is never
    // opened: the world only asks it for its client size.
    std::shared_ptr<Framebuffer> WindowTarget()
    {
        auto target = std::make_shared<Framebuffer>();
        target->window = std::make_shared<Window>();
        target->renderbuffer = std::make_shared<Render::RenderContext>();
        return target;
    }

    class WorldRenderTest : public SceneTest
    {
    protected:
        void SetUp() override
        {
            // Kept in an optional so that it begins here, ahead of the world made by the base
            // SetUp, and can be ended in TearDown after that world is gone.
            state.emplace();
            ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
            // Carries out and then forgets what creating the world posted, so a test's record
            // starts with its own calls.
            render.Run();
            twins.Clear();
        }

        void TearDown() override
        {
            // Takes things down in the reverse order: first the scene, then the target, and the
            // engine state they were used with last.
            SceneTest::TearDown();
            target.reset();
            state.reset();
        }

        Core::RenderingThreadManager* Manager() const { return Core::GetGameEngine()->renderingthread.get(); }

        // The operations the frame ran on the rendering thread manager, without their arguments.
        std::vector<std::string> ManagerOperations()
        {
            std::vector<std::string> names;
            for (const std::string& line : RenderLinesOf(Manager()))
                names.push_back(line.substr(0, line.find(' ')));
            return names;
        }

        std::vector<std::string> LinesStartingWith(const void* twin, const std::string& prefix)
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(twin))
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        void PostResult(std::shared_ptr<Render::RenderThreadResult> result)
        {
            // Plays the part of the render thread, which hands results over to the main thread
            // through the same queue.
            Core::GetGameEngine()->renderingthread->PostResult(std::move(result));
        }

        std::optional<EngineRenderState> state;
        // A member and not part of SetUp, so the folder is already switched when SetUp runs and is
        // switched back after TearDown.
        DataFolder data;
        std::shared_ptr<Framebuffer> target = WindowTarget();
    };

    TEST_F(WorldRenderTest, TheFirstRenderBuildsTheResourcesThenPostsTheFrame)
    {
        PrintedLines printed;
        world->Render(target);
        EXPECT_EQ(world->rendercount, 1u);
        EXPECT_EQ(render.Submits(), 1);
        // The order is part of the check: the resources come first and the four commands of the
        // frame itself last, so the frame can rely on them. Later frames must post just those last
        // four.
        EXPECT_THAT(ManagerOperations(),
                    ElementsAre("RenderingThreadManager::SetDefaultMaterial", "RenderingThreadManager::SetFullscreenQuad",
                                "RenderingThreadManager::SetRefraction", "RenderingThreadManager::SetGammaEffect",
                                "RenderingThreadManager::SetShader", "RenderingThreadManager::SetShader",
                                "RenderingThreadManager::SetShader", "RenderingThreadManager::SetShader",
                                "RenderingThreadManager::SetShader", "RenderingThreadManager::SetShader",
                                "RenderingThreadManager::DropStaleVisibility", "RenderingThreadManager::SetFrameState",
                                "RenderingThreadManager::SetRenderBuffer", "RenderingThreadManager::SetFrameParameters"));
        EXPECT_THAT(LinesStartingWith(world->renderworld.get(), "RenderWorld::Set"),
                    ElementsAre("RenderWorld::SetSkyMesh " + Address(world->skymesh->GetRenderMesh().get()),
                                "RenderWorld::SetEnvironmentMap " +
                                    Address(world->GetEnvironmentMap(3)->rendertexture.get()) + " 3",
                                "RenderWorld::SetCubeMesh " + Address(world->cubemesh->GetRenderMesh().get()),
                                ::testing::StartsWith("RenderWorld::SetSphereMesh ")));
        EXPECT_THAT(RenderLinesOf(target->renderbuffer.get()), ElementsAre("RenderContext::SetVSync true true"));
        // The refraction effect the engine asks for is shipped: no start reports it missing.
        EXPECT_THAT(printed.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Failed to load posteffect"))));
        ASSERT_TRUE(Core::GetGameEngine()->refractioneffect);
        // The engine holds the main side's object and the manager its render twin. Comparing the
        // two shows that the effect was handed on and not merely loaded.
        EXPECT_EQ(Manager()->refraction, Core::GetGameEngine()->refractioneffect->renderposteffect);

        // The full-screen shaders the build compiled all reach their slots (the two of the depth pyramid among them);
        // the fifth has no fragment stage.
        Core::GameEngine* engine = Core::GetGameEngine();
        ASSERT_TRUE(engine->iblfiltershader);
        EXPECT_EQ(Manager()->shaders[Core::RenderingThreadManager::SHADER_IBLFILTER], engine->iblfiltershader->rendershader);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_TRUE(Manager()->shaders[size_t(slot)]) << slot;
        EXPECT_FALSE(Manager()->shaders[Core::RenderingThreadManager::SHADER_FIFTH]);
        EXPECT_TRUE(Manager()->shaders[Core::RenderingThreadManager::SHADER_PYRAMIDREDUCE]);
        EXPECT_TRUE(Manager()->shaders[Core::RenderingThreadManager::SHADER_PYRAMIDCOPY]);
        EXPECT_EQ(engine->keptobjects.size(), 5u) << "the two blur shaders, the two pyramid shaders and the gamma effect";
        EXPECT_TRUE(Manager()->gammaeffect);
        EXPECT_EQ(Manager()->currentrenderworld, world->renderworld);
        EXPECT_EQ(Manager()->currentworld.lock(), world);
        // The value posted with the frame is the world's render count, which is 1 after this first
        // render.
        EXPECT_EQ(Manager()->framevalue, 1u);
    }

    uint32_t HeaderWord(const std::vector<uint8_t>& file, size_t offset)
    {
        uint32_t word = 0;
        // Copies the bytes because the position need not be aligned for a 32-bit read. The result
        // is in the machine's own byte order, and the caller must make sure that four bytes exist
        // at the offset.
        std::memcpy(&word, file.data() + offset, 4);
        return word;
    }

    TEST_F(WorldRenderTest, TheLookUpTableTheBuildWroteIsTheOneOurCodeComputes)
    {
        // Read as plain bytes: a DDS header (magic, height, width, half-float RGBA format code 113) and the texels.
        auto stream = ReadFile(u"Materials/BRDF/lut_ggx.dds");
        ASSERT_TRUE(stream) << "the build writes the table into the data folder";
        std::vector<uint8_t> file(size_t(stream->GetSize()));
        stream->Read(file.data(), file.size());
        // The texels start after 128 bytes, the four of the magic word and the 124 of the header.
        // Checking this first keeps the reads of the header and the subtraction below within
        // range.
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(HeaderWord(file, 0), 0x20534444u);
        EXPECT_EQ(HeaderWord(file, 12), uint32_t(BrdfLookupSize));
        EXPECT_EQ(HeaderWord(file, 16), uint32_t(BrdfLookupSize));
        EXPECT_EQ(HeaderWord(file, 84), 113u);
        auto computed = CreateBrdfLookupPixmap(BrdfLookupSize, 1024);
        // The sizes must agree before the bytes are compared, or the comparison could read past
        // the end of the smaller block.
        ASSERT_EQ(file.size() - 128, computed->pixels->GetSize());
        // Compares bytes without any tolerance, so even a change in rounding in the computation
        // makes the file and the code differ.
        EXPECT_EQ(std::memcmp(file.data() + 128, computed->pixels->Data(), file.size() - 128), 0);

        // The same table must also arrive by the normal route, loaded by the first render into
        // environment index 3.
        world->Render(target);
        auto lookup = world->GetEnvironmentMap(3);
        ASSERT_TRUE(lookup);
        EXPECT_EQ(lookup->GetType(), TEXTURE_2D);
        EXPECT_EQ(lookup->GetMipmapWidth(0), BrdfLookupSize);
    }

    // The frame's commands name the main thread's world and window weakly: let go before the render thread runs
    // them, both go at once on the main thread instead of with the render thread's batch.
    TEST_F(WorldRenderTest, AWorldAndWindowLetGoBeforeTheirFrameRanGoOnTheMainThread)
    {
        world->Render(target);
        // Without waiting commands the pointers would expire anyway and the test would prove
        // nothing.
        ASSERT_GT(render.Pending(), 0u);
        std::weak_ptr<World> lastworld = world;
        std::weak_ptr<Window> lastwindow = target->window;
        world.reset();
        target.reset();
        EXPECT_TRUE(lastworld.expired()) << "a frame command waiting for the render thread holds the world";
        EXPECT_TRUE(lastwindow.expired()) << "a frame command waiting for the render thread holds the window";
        // The commands now run with their world and window gone and have to cope with weak
        // pointers that no longer lead anywhere.
        render.Run();
    }

    TEST_F(WorldRenderTest, LaterRendersAndOtherWorldsBuildOnlyTheirOwn)
    {
        world->Render(target, true, 30);
        const auto material = Core::GetGameEngine()->defaultmaterial;
        // Finishes the frame that builds everything and drops its record, so what follows is the
        // cost of an ordinary frame.
        render.Run();
        twins.Clear();

        world->Render(target, true, 30);
        EXPECT_EQ(world->rendercount, 2u);
        // The parameters are the frame rate limit, the client width and height, which are 0 for a
        // window that was never opened, and the render count. The flag false after the world's
        // address says that the same world was drawn before.
        EXPECT_THAT(RenderLinesOf(Manager()),
                    ElementsAre("RenderingThreadManager::DropStaleVisibility " + Address(world->renderworld.get()) + " false",
                                ::testing::StartsWith("RenderingThreadManager::SetFrameState "),
                                "RenderingThreadManager::SetRenderBuffer " + Address(target->renderbuffer.get()),
                                "RenderingThreadManager::SetFrameParameters 30 0 0 2"));
        EXPECT_THAT(RenderLinesOf(target->renderbuffer.get()), ElementsAre("RenderContext::SetVSync true false"))
            << "an unchanged vsync flag rebuilds nothing";

        auto other = CreateWorld();
        // Creating the second world posts operations too. They are dropped here, so the list below
        // holds those of its first render alone.
        twins.Clear();
        other->Render(target);
        EXPECT_EQ(Core::GetGameEngine()->defaultmaterial, material);
        ASSERT_TRUE(other->cubemesh);
        EXPECT_NE(other->cubemesh, world->cubemesh);
        EXPECT_THAT(ManagerOperations(),
                    ElementsAre("RenderingThreadManager::DropStaleVisibility", "RenderingThreadManager::SetFrameState",
                                "RenderingThreadManager::SetRenderBuffer", "RenderingThreadManager::SetFrameParameters"))
            << "no second material, quad or shaders";
        other.reset();
    }

    TEST_F(WorldRenderTest, WorldsTakingTurnsDropTheirStaleVisibility)
    {
        auto other = CreateWorld();
        // The flag says whether the visibility is stale, which it is when the world drawn differs
        // from the one before it. The very first frame counts as a change, a repeated world does
        // not, and coming back to the first world after the other one does again.
        const std::vector<std::pair<World*, bool>> frames = {
            {world.get(), true}, {world.get(), false}, {other.get(), true}, {world.get(), true}, {world.get(), false}};
        for (const auto& [drawn, stale] : frames)
        {
            twins.Clear();
            drawn->Render(target);
            const auto lines = LinesStartingWith(Manager(), "RenderingThreadManager::DropStaleVisibility");
            EXPECT_THAT(lines, ElementsAre("RenderingThreadManager::DropStaleVisibility " +
                                           Address(drawn->renderworld.get()) + (stale ? " true" : " false")));
            // Dropping shows at two places: the command to the manager comes every time with its
            // flag, while the release at the world's own twin happens once on a change and not at
            // all otherwise.
            EXPECT_EQ(LinesStartingWith(drawn->renderworld.get(), "RenderWorld::ReleaseVisibility").size(), stale ? 1u : 0u);
            EXPECT_EQ(Manager()->currentrenderworld, drawn->renderworld);
        }
        other.reset();
    }

    TEST_F(WorldRenderTest, ThePoseReachesTheRenderThreadOnTwoFramesAfterAChange)
    {
        auto skeleton = CreateSkeleton(world);
        ASSERT_GE(skeleton->index, 0);
        skeleton->gpuData.assign(16, 0x3c00); // two bones of eight half floats, all 1.0
        skeleton->MarkModified();
        auto unslotted = CreateSkeleton(world);
        // A skeleton without a slot has no place in the shared buffer, as an offset made from -1
        // would lie far outside it. It must be passed over, yet still leave the pending list.
        unslotted->index = -1;
        unslotted->gpuData.assign(8, 0x3c00);
        unslotted->MarkModified();

        std::vector<size_t> handovers;
        std::shared_ptr<Buffer> firsthandover;
        // One change leads to an upload on the first two frames and none on the next two. The
        // buffer handed over on the first is kept for a closer look below.
        for (int frame = 0; frame < 4; ++frame)
        {
            twins.Clear();
            world->Render(target);
            EXPECT_TRUE(Core::GetGameEngine()->pendingskeletons.empty());
            const auto lines = LinesStartingWith(Manager(), "RenderingThreadManager::UploadAnimationBuffer");
            handovers.push_back(lines.size());
            if (frame == 0)
                firsthandover = Manager()->animationbuffer;
        }
        EXPECT_THAT(handovers, ElementsAre(1u, 1u, 0u, 0u));

        // The render thread got the written buffer; the main thread writes on into a copy of it.
        ASSERT_TRUE(firsthandover);
        auto current = Core::GetGameEngine()->animationbuffer;
        // The two sides must not share a buffer once it was handed over, or the main thread would
        // write into data the render thread is still reading.
        EXPECT_NE(current, firsthandover);
        EXPECT_EQ(firsthandover->GetSize() % 4096, 0u);
        // Each skeleton has a slot of 4096 bytes at its index, so index 2 begins at 8192. The pose
        // written here has 16 half floats of two bytes, which is the 32 bytes compared below.
        const uint64_t at = uint64_t(skeleton->index) * 4096;
        ASSERT_GE(firsthandover->GetSize(), at + 32);
        EXPECT_EQ(std::memcmp(firsthandover->Data() + at, skeleton->gpuData.data(), 32), 0);
        // The copy carries the pose along, so a later frame that changes another skeleton does not
        // lose this one.
        EXPECT_EQ(std::memcmp(current->Data() + at, skeleton->gpuData.data(), 32), 0);
    }

    // The render step redraws the world's interfaces first and gives the terrain-edit hook its turn just before the
    // octree flush, every frame.
    TEST_F(WorldRenderTest, InterfacesAreRedrawnFirstAndTheTerrainEditHookRunsBeforeTheOctreeFlush)
    {
        auto traced = TracingWorld::Create();
        ASSERT_TRUE(traced);
        for (int frame = 0; frame < 2; ++frame)
        {
            // Cleared for each frame, so the second round shows that the full sequence runs again
            // and not just on the first render.
            traced->calls.clear();
            traced->Render(target);
            EXPECT_EQ(traced->calls,
                      (std::vector<std::string>{"RedrawInterfaces", "DiscardTerrainEdits", "FlushOctree"}))
                << "frame " << frame;
            render.Run();
        }
        // Ends the world while the recording thread is still there and then runs what its
        // destruction may have posted.
        traced.reset();
        render.Run();
    }

    TEST_F(WorldRenderTest, ATargetWithoutRenderBufferClearsTheFrameAndStillCollects)
    {
        target->renderbuffer.reset();
        auto result = std::make_shared<Render::RenderThreadResult>();
        auto pool = Core::GetGameEngine()->bufferpool;
        ASSERT_TRUE(pool);
        // The pool belongs to the engine and may hold spare buffers already, so the test compares
        // with the count from before.
        const size_t spares = pool->CountSpares();
        result->buffers.push_back(CreateBuffer(4096));
        // Posted before the render, so it is waiting when the frame is cut short for want of a
        // render buffer. The buffer in it must still find its way into the pool.
        PostResult(result);

        world->Render(target);
        EXPECT_EQ(world->rendercount, 1u);
        EXPECT_EQ(render.Submits(), 1);
        EXPECT_THAT(RenderLinesOf(Manager()), ::testing::Contains("RenderingThreadManager::ClearFrameState"));
        EXPECT_FALSE(Manager()->HasResults()) << "results are applied, not left to pile up";
        EXPECT_EQ(pool->CountSpares(), spares + 1);
    }

    TEST_F(WorldRenderTest, TerrainEditsReachTheRenderThreadOnTheNextFrameOnly)
    {
        auto terrain = CreateTerrain(world, 64, 64);
        ASSERT_TRUE(terrain);
        world->Render(target);
        // The first frame may send the new terrain's own textures. They are carried out and
        // dropped, so the counts below start from zero.
        render.Run();
        twins.Clear();
        // Runs the queue, counts the uploads and clears the record, so each call tells what
        // happened since the one before. The comparison yields a bool, which adds 1 or 0.
        auto uploads = [&] {
            int count = 0;
            render.Run();
            for (const auto& call : twins.Calls())
                count += call.operation == "RenderTexture::SetPixels" || call.operation == "RenderTexture::SetSubPixels";
            twins.Clear();
            return count;
        };

        terrain->SetHeight(3, 4, 0.5f);
        EXPECT_EQ(uploads(), 0) << "an edit waits for the frame";
        // Even a target without a render buffer takes the edit, so it is not sent twice later.
        target->renderbuffer.reset();
        world->Render(target);
        EXPECT_GT(uploads(), 0);
        // The entry is taken off the list by the frame that sends it. If it stayed, the frame with
        // a working target would send the same edit again.
        EXPECT_TRUE(world->refreshterrains.empty());
        target->renderbuffer = std::make_shared<Render::RenderContext>();
        world->Render(target);
        EXPECT_EQ(uploads(), 0);
    }

    // A mesh is sent to its twin on the frame after it changed, and never again until it changes: the world's own
    // meshes and the edited one stay where they are while frames go on.
    TEST_F(WorldRenderTest, MeshesAreSentOnTheFrameAfterAnEditAndNotAgainUntilTheNext)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2});
        const void* twin = mesh->GetRenderMesh().get();
        world->Render(target);
        render.Run();
        // Returns the twins that were sent data since the last call and empties the record, so a
        // mesh sent twice appears twice in the list.
        auto sent = [&] {
            render.Run();
            std::vector<const void*> meshes;
            for (const auto& call : twins.Calls())
                if (call.operation == "RenderMesh::QueueData")
                    meshes.push_back(call.twin);
            twins.Clear();
            return meshes;
        };
        // The result is dropped on purpose: the first frame sends the new mesh and the world's own
        // ones.
        sent();
        for (int frame = 0; frame < 3; ++frame)
        {
            world->Render(target);
            EXPECT_THAT(sent(), ElementsAre()) << "frame " << frame;
        }
        mesh->SetVertexPosition(0, -1, 0, 0);
        EXPECT_THAT(sent(), ElementsAre()) << "an edit waits for the frame";
        world->Render(target);
        EXPECT_THAT(sent(), ElementsAre(twin));
        // Moving the first corner from x = 0 to -1 moves the lower bound with it. This shows that
        // the data sent is from after the edit.
        EXPECT_EQ(mesh->GetRenderMesh()->boundsmin, Vec3(-1, 0, 0));
        world->Render(target);
        world->Render(target);
        // Two frames are drawn before looking, so a mesh that was sent one frame late would still
        // be caught.
        EXPECT_THAT(sent(), ElementsAre());
        EXPECT_TRUE(Core::GetGameEngine()->pendingmeshes.empty());
    }

    TEST_F(WorldRenderTest, TargetsWithoutAWindowFailTheAssertion)
    {
        // Without a target the assertion comes before the count goes up, unlike in the case with a
        // framebuffer but no window below.
        EXPECT_EQ(ErrorOf([&] { world->Render(nullptr); }), "Assert failed.");
        EXPECT_EQ(world->rendercount, 0u);
        auto offscreen = std::make_shared<Framebuffer>();
        offscreen->renderbuffer = std::make_shared<Render::RenderBuffer>();
        EXPECT_EQ(ErrorOf([&] { world->Render(offscreen); }), "Assert failed.");
        EXPECT_EQ(world->rendercount, 1u) << "the count goes up before the window is asked for";
        render.Run();
        twins.Clear();
        // A render that failed half-way must not spoil the next one. The count goes on from 1 to
        // 2.
        world->Render(target);
        EXPECT_EQ(world->rendercount, 2u);
    }

    TEST_F(WorldRenderTest, TheVSyncFlagRebuildsTheSwapChainOnlyWhenItChanges)
    {
        // The text holds the flag and then whether the swap chain is rebuilt. The first frame
        // rebuilds because this context has not been given a flag yet; after that a rebuild comes
        // only with a switch.
        const std::vector<std::pair<bool, std::string>> frames = {
            {true, "true true"}, {true, "true false"}, {false, "false true"}, {false, "false false"}, {true, "true true"}};
        for (const auto& [vsync, expected] : frames)
        {
            twins.Clear();
            world->Render(target, vsync);
            EXPECT_THAT(RenderLinesOf(target->renderbuffer.get()), ElementsAre("RenderContext::SetVSync " + expected));
        }
    }

    TEST_F(WorldRenderTest, ResultsReachTheirWorldEvenDuringAnotherWorldsRender)
    {
        auto other = CreateWorld();
        Render::RenderStats stats;
        stats.polygons = 12;
        stats.framerate = 60;

        const auto resultFor = [&](const std::shared_ptr<World>& owner) {
            auto result = std::make_shared<Render::RenderThreadResult>();
            result->world = owner;
            result->stats = stats;
            return result;
        };
        PostResult(resultFor(world));
        // Drawing one world collects the waiting results of all of them, so this render also
        // handles the one meant for the other world.
        other->Render(target);
        EXPECT_EQ(world->renderstats.polygons, 0) << "not recording: the world keeps zeroed statistics";

        // Recording must be on by the time the result is collected. The one above was used up
        // while it was off, so a fresh one is posted.
        world->RecordStats(true);
        PostResult(resultFor(world));
        other->Render(target);
        EXPECT_EQ(world->renderstats.polygons, 12);
        EXPECT_EQ(world->renderstats.framerate, 60);
        EXPECT_EQ(other->renderstats.polygons, 0);
        other.reset();
    }

    TEST_F(WorldRenderTest, AGoneWorldsResultStillDeliversEventsCapturesAndBuffers)
    {
        FreshCoreState core;
        // The plus sign turns the lambda into a plain function pointer, which cannot capture, so
        // the list it fills has to be static. It is cleared at once because it would otherwise
        // keep entries when the test is repeated in one process.
        static std::vector<std::string> texts;
        texts.clear();
        ListenEvent(EVENT_STARTRENDERER, nullptr, +[](const Event& event, std::shared_ptr<Object>) {
            texts.push_back(event.text.ToUtf8String());
            return true;
        });
        auto gone = CreateWorld();
        auto result = std::make_shared<Render::RenderThreadResult>();
        result->world = gone;
        // The world goes while its result is still waiting. Statistics and skeletons have no
        // receiver any more, but the other contents do not depend on the world.
        gone.reset();
        result->events.emplace_back(EVENT_STARTRENDERER, nullptr, 0, iVec2(), iVec2(), nullptr, WString("ready"));
        auto capture = CreatePixmap(2, 2);
        auto capturetarget = std::make_shared<Framebuffer>();
        result->captures.push_back({capture, capturetarget, 0, nullptr});
        result->releases.push_back(std::make_shared<Object>());
        std::weak_ptr<Object> released = result->releases.back();
        PostResult(result);
        // Gives up the test's own hold on the result. With it the released object would stay alive
        // after the collect and the check on its end would fail.
        result.reset();

        World::CollectRenderResults();
        EXPECT_THAT(texts, ElementsAre("ready"));
        EXPECT_THAT(capturetarget->GetCaptures(), ElementsAre(capture));
        EXPECT_TRUE(released.expired()) << "released on the main thread";
        EXPECT_TRUE(PeekEvent()) << "listeners first, then the queue";
    }

    TEST_F(WorldRenderTest, VisibleSkeletonsAreAnimatedFromTheWorldsNextFanOut)
    {
        auto first = CreateSkeleton(world);
        auto second = CreateSkeleton(world);
        first->AddBone(nullptr);
        second->AddBone(nullptr);
        // Takes one visibility result through the whole round: posted, collected, sent out for
        // animation and gathered again. It returns a copy of the world's list, so later rounds do
        // not alter what was compared.
        const auto visible = [&](std::set<uint16_t> ids, bool updated) {
            auto result = std::make_shared<Render::RenderThreadResult>();
            result->world = world;
            result->ids = std::make_shared<std::set<uint16_t>>(std::move(ids));
            result->newframe = updated;
            PostResult(result);
            World::CollectRenderResults();
            world->SendAnimationData();
            world->CollectAnimationResults();
            return world->skeletons;
        };
        // Ascending identifiers, whatever the order of creation (released indices are reused, so the second
        // skeleton may hold the lower one).
        const auto& low = first->index < second->index ? first : second;
        const auto& high = first->index < second->index ? second : first;
        // The identifiers travel in a std::set, which sorts them, so the order in which they are
        // listed here makes no difference.
        EXPECT_THAT(visible({uint16_t(high->index), uint16_t(low->index)}, false),
                    ElementsAre(low->animSkeleton, high->animSkeleton));
        EXPECT_THAT(visible({}, false), ElementsAre(low->animSkeleton, high->animSkeleton))
            << "no new visibility list: the list stays";
        EXPECT_THAT(visible({uint16_t(second->index)}, true), ElementsAre(second->animSkeleton));
        EXPECT_TRUE(visible({}, true).empty()) << "a new list that saw no skeleton empties it";
    }

    // Frames of two worlds drawn before the main thread collects: each world gets its own statistics and skeleton
    // list, and one world's later frames count as they would applied one by one (the newest statistics; the
    // skeletons of the newest list, none when that list saw none).
    TEST_F(WorldRenderTest, WaitingResultsOfTwoWorldsEachReachTheirOwnWorld)
    {
        auto other = CreateWorld();
        world->RecordStats(true);
        other->RecordStats(true);
        auto skeleton = CreateSkeleton(world);
        auto otherskeleton = CreateSkeleton(other);
        skeleton->AddBone(nullptr);
        otherskeleton->AddBone(nullptr);
        const auto post = [this](const std::shared_ptr<World>& owner, int polygons, std::set<uint16_t> ids,
                                 bool newframe) {
            auto result = std::make_shared<Render::RenderThreadResult>();
            result->world = owner;
            result->stats.polygons = polygons;
            result->ids = std::make_shared<std::set<uint16_t>>(std::move(ids));
            result->newframe = newframe;
            PostResult(result);
        };
        // Three results wait at once. The second one of this world has newer statistics but no new
        // list, so the outcome must be 11 polygons together with the skeleton from the first. The
        // result of the other world stands behind them and must not mix in.
        post(world, 10, {uint16_t(skeleton->index)}, true);
        post(world, 11, {}, false);
        post(other, 20, {uint16_t(otherskeleton->index)}, true);
        World::CollectRenderResults();
        for (const auto& each : {world, other})
        {
            each->SendAnimationData();
            each->CollectAnimationResults();
        }
        EXPECT_EQ(world->renderstats.polygons, 11);
        EXPECT_EQ(other->renderstats.polygons, 20);
        EXPECT_THAT(world->skeletons, ElementsAre(skeleton->animSkeleton));
        EXPECT_THAT(other->skeletons, ElementsAre(otherskeleton->animSkeleton));

        // A later list of the world that saw no skeleton empties its list, though an earlier waiting one had ids.
        post(world, 12, {uint16_t(skeleton->index)}, true);
        post(world, 13, {}, true);
        World::CollectRenderResults();
        world->SendAnimationData();
        world->CollectAnimationResults();
        EXPECT_EQ(world->renderstats.polygons, 13);
        EXPECT_TRUE(world->skeletons.empty());
        // The other world got nothing in this second round, so its list must be the one from
        // before.
        EXPECT_THAT(other->skeletons, ElementsAre(otherskeleton->animSkeleton));
        otherskeleton.reset();
        other.reset();
    }

    TEST(RenderStats, ClearKeepsTheFrameRateAndAddingLeavesIt)
    {
        Render::RenderStats total;
        total.framerate = 58;
        total.polygons = 3;
        Render::RenderStats frame;
        frame.meshbatches = 1;
        frame.pipelines = 2;
        frame.polygons = 3;
        frame.vertices = 4;
        frame.instances = 5;
        frame.shadows = 6;
        frame.shadowpolygons = 7;
        frame.cullingtime = 8;
        frame.rendertime = 9;
        frame.framerate = 99;
        total += frame;
        // Compares all the fields as one list, so a failure prints them side by side. The polygons
        // add up to 3 + 3 = 6, and the frame rate stays at 58 although the added record says 99,
        // since a rate cannot be summed.
        EXPECT_EQ(std::vector<int>({total.meshbatches, total.pipelines, total.polygons, total.vertices, total.instances,
                                    total.shadows, total.shadowpolygons, total.cullingtime, total.rendertime,
                                    total.framerate}),
                  std::vector<int>({1, 2, 6, 4, 5, 6, 7, 8, 9, 58}));
        total.Clear();
        EXPECT_EQ(total.polygons, 0);
        EXPECT_EQ(total.rendertime, 0);
        EXPECT_EQ(total.framerate, 58);
    }

    class WorldRenderLuaTest : public SceneLuaTest
    {
    protected:
        void SetUp() override
        {
            state.emplace();
            ASSERT_NO_FATAL_FAILURE(SceneLuaTest::SetUp());
            // Stored in the Lua state under a name, so the scripts can pass it on and FrameOf can
            // fetch it again.
            lua->set("target", WindowTarget());
        }

        void TearDown() override
        {
            SceneLuaTest::TearDown();
            state.reset();
        }

        // Runs one script and returns the arguments of the frame it posted, followed by the vsync
        // flag of the target's context as 1 or 0. If no frame was posted, the part before "vsync"
        // is empty. The cast relies on the target having been made by WindowTarget.
        std::string FrameOf(const std::string& call)
        {
            render.Run();
            twins.Clear();
            lua->script(call);
            std::string line;
            for (const std::string& each : RenderLinesOf(Core::GetGameEngine()->renderingthread.get()))
                if (each.rfind("RenderingThreadManager::SetFrameParameters", 0) == 0)
                    line = each.substr(each.find(' ') + 1);
            const auto context = lua->get<std::shared_ptr<Framebuffer>>("target")->renderbuffer;
            return line + " vsync " + std::to_string(std::static_pointer_cast<Render::RenderContext>(context)->GetVSync());
        }

        std::optional<EngineRenderState> state;
        DataFolder data;
    };

    TEST_F(WorldRenderLuaTest, RenderFillsInVSyncAndNoFrameRateLimit)
    {
        // Frame parameters: limit, window width and height, frame value.
        EXPECT_EQ(FrameOf("world:Render(target)"), "0 0 0 1 vsync 1");
        // The last of the four numbers is the render count, so it rises by one with each of these
        // calls.
        EXPECT_EQ(FrameOf("world:Render(target, false)"), "0 0 0 2 vsync 0");
        EXPECT_EQ(FrameOf("world:Render(target, true, 30)"), "30 0 0 3 vsync 1");
        // A missing target and a text in place of the vsync flag must be refused with an error
        // instead of being filled in or converted.
        EXPECT_NE(ErrorOf("world:Render()"), "");
        EXPECT_NE(ErrorOf("world:Render(target, 'yes')"), "");
    }

    TEST_F(WorldRenderLuaTest, RenderStatsAreReadNotWritten)
    {
        world->RecordStats(true);
        // Written straight into the record from C++, so the values the script reads do not depend
        // on a frame.
        world->renderstats.polygons = 7;
        world->renderstats.framerate = 60;
        EXPECT_EQ(Eval<int>("return world.renderstats.polygons"), 7);
        EXPECT_EQ(Eval<int>("return world.renderstats.framerate"), 60);
        EXPECT_NE(ErrorOf("world.renderstats = world.renderstats"), "");
        lua->script("local copy = world.renderstats; copy.polygons = 99");
        EXPECT_EQ(world->renderstats.polygons, 7) << "scripts change a copy, never the world's record";
        // The debug table has its own keys: vertices and pipelines, but no frame rate.
        EXPECT_EQ(Eval<int>("local t = world.renderstats:debug(); return t.polygons"), 7);
        EXPECT_TRUE(Eval<bool>("local t = world.renderstats:debug(); return t.framerate == nil and t.pipelines == 0"));
        // Scripts can also make a record of their own, and its fields can be written.
        EXPECT_EQ(Eval<int>("local s = RenderStatsClass.new(); s.shadows = 3; return s.shadows"), 3);
    }
}
