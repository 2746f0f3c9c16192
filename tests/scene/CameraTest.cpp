/*
 * Tests a scene camera from two sides: what its getters return, and the text of the commands its
 * render twin ran, read back with CameraLines or LinesOf. Creating a camera in a world posts
 * commands of its own, so tests that look only at a setter's commands call render.Run(), then
 * twins.Clear(), and only then the setter. The tests built on a Case table make a new camera for
 * each row, so no state carries over. Later tests follow the settings through Copy, through a JSON
 * entry written by Save and read by Load, and through Lua scripts.
 */
#include "CameraTestSupport.h"

#include "image/PostEffect.h"
#include "image/Texture.h"
#include "render/vulkan/TwinTrace.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
    // A refused mode gives a null camera and one error line. An accepted mode also picks the
    // starting range: -1 to 1 for orthographic, 0.1 to 1000 for perspective.
    TEST_F(CameraTest, CreationAcceptsOnlyTheTwoProjectionModes)
    {
        struct Case
        {
            int mode;
            bool made;
            Vec2 range;
        };
        for (const Case& c : {Case{0, false, {}}, Case{3, false, {}}, Case{-1, false, {}},
                              Case{PROJECTION_ORTHOGRAPHIC, true, Vec2(-1, 1)},
                              Case{PROJECTION_PERSPECTIVE, true, Vec2(0.1f, 1000.0f)}})
        {
            // Made before CreateCamera so that it catches the error, and inside the loop so that
            // it holds the lines of one case only.
            PrintedLines printed;
            auto camera = CreateCamera(world, c.mode);
            EXPECT_EQ(camera != nullptr, c.made) << c.mode;
            if (!c.made)
            {
                // The whole line is compared, so a change to the wording of the message has to be
                // made here too.
                EXPECT_THAT(printed.lines,
                            ElementsAre("Error: Camera projection mode must be orthographic or perpective at creation."));
                continue;
            }
            EXPECT_EQ(camera->GetProjectionMode(), c.mode);
            EXPECT_EQ(camera->GetRange(), c.range);
            // The two defaults describe the same lens: zoom is 1 / tan(fov / 2), and tan(45
            // degrees) is 1.
            EXPECT_FLOAT_EQ(camera->GetFov(), 90.0f);
            EXPECT_FLOAT_EQ(camera->GetZoom(), 1.0f);
        }
    }

    TEST_F(CameraTest, AnOrthographicCameraPostsItsModeBeforeInitialisingItsTwin)
    {
        auto camera = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
        // The trace prints a pointer argument as text, so the expected text is made from the same
        // world twin with TwinText.
        const std::string renderworld = Render::TwinText(static_cast<const void*>(world->renderworld.get()));
        // ElementsAre also checks the order: the mode has to reach the twin ahead of Initialize,
        // and the orthographic range follows it.
        EXPECT_THAT(CameraLines(camera), ElementsAre("RenderCamera::SetProjectionMode 1",
                                                     "RenderCamera::Initialize " + renderworld,
                                                     "RenderCamera::SetRange -1 1"));
        auto perspective = CreateCamera(world);
        // A perspective camera posts neither mode nor range, so the twin's own starting values
        // have to agree with the camera's defaults.
        EXPECT_THAT(CameraLines(perspective), ElementsAre("RenderCamera::Initialize " + renderworld));
        // Stops the test before the index below could run past the end. The world lists its
        // cameras in creation order and holds them weakly, hence the lock().
        ASSERT_EQ(world->cameras.size(), 2u);
        EXPECT_EQ(world->cameras[1].lock(), perspective);
    }

    // The twin object exists from creation, but with no world to hand to Initialize nothing is
    // posted, and the fixture's world does not list the camera.
    TEST_F(CameraTest, ACameraWithoutAWorldHasATwinThatIsNeverInitialised)
    {
        auto camera = CreateCamera(nullptr);
        ASSERT_NE(camera->GetRenderCamera(), nullptr);
        EXPECT_THAT(CameraLines(camera), IsEmpty());
        EXPECT_TRUE(world->cameras.empty());
    }

    // Setting a value twice posts once where the setter compares, twice where it does not.
    TEST_F(CameraTest, SettersThatCompareValuesPostOnlyChanges)
    {
        struct Case
        {
            const char* name;
            std::function<void(Camera&)> set;
            // Commands expected after two equal calls: 1 if the second is dropped, 2 if it posts
            // again.
            size_t commands;
        };
        // A row that expects 1 needs a value other than the default, or the first call would be
        // dropped too and the count would be 0. That is why realtime is set to false and the
        // render mode to 3 instead of 7.
        const std::vector<Case> cases = {
            {"zoom", [](Camera& c) { c.SetZoom(2.0f); }, 1},
            {"projection", [](Camera& c) { c.SetProjectionMode(1); }, 1},
            {"clear colour", [](Camera& c) { c.SetClearColor(1, 0, 0, 1); }, 1},
            {"clear mode", [](Camera& c) { c.SetClearMode(1); }, 2},
            {"range", [](Camera& c) { c.SetRange(1, 50); }, 2},
            {"wireframe", [](Camera& c) { c.SetWireframe(true); }, 1},
            {"refraction", [](Camera& c) { c.SetRefraction(true); }, 2},
            {"gamma", [](Camera& c) { c.SetGamma(2.2f); }, 2},
            {"tessellation", [](Camera& c) { c.SetTessellation(3.0f); }, 1},
            {"realtime", [](Camera& c) { c.SetRealtime(false); }, 1},
            {"render mode", [](Camera& c) { c.SetRenderMode(3); }, 1},
            {"order", [](Camera& c) { c.SetOrder(4); }, 1},
            {"culling flag", [](Camera& c) { c.SetCullingFlag(true); }, 1},
            {"depth prepass", [](Camera& c) { c.SetDepthPrepass(true); }, 2},
            {"extra buffers", [](Camera& c) { c.SetExtraBuffers(true); }, 2},
            {"fog range", [](Camera& c) { c.SetFogRange(5, 100); }, 1},
            {"fog colour", [](Camera& c) { c.SetFogColor(0, 0, 0, 1); }, 1},
        };
        for (const Case& c : cases)
        {
            auto camera = CreateCamera(world);
            // Run before Clear: the creation commands have to run first so that their lines can be
            // dropped. Otherwise Initialize would be counted with the setter's commands.
            render.Run();
            twins.Clear();
            c.set(*camera);
            c.set(*camera);
            EXPECT_EQ(CameraLines(camera).size(), c.commands) << c.name;
        }
    }

    // The render mode is the twin's value: the camera keeps it and forwards it as it stands.
    TEST_F(CameraTest, TheRenderModeIsForwardedUnchanged)
    {
        auto camera = CreateCamera(world);
        EXPECT_EQ(camera->GetRenderMode(), RenderMode(7));
        render.Run();
        twins.Clear();
        // Each value differs from the one before it, starting from the default 7, so none is
        // dropped as a repeat. The -3 shows that negative values are not clamped.
        for (const RenderMode mode : {RenderMode(15), RenderMode(0), RenderMode(-3)})
        {
            camera->SetRenderMode(mode);
            EXPECT_EQ(camera->GetRenderMode(), mode);
        }
        EXPECT_THAT(CameraLines(camera), ElementsAre("RenderCamera::SetRenderMode 15", "RenderCamera::SetRenderMode 0",
                                                     "RenderCamera::SetRenderMode -3"));
    }

    // Pins the starting values as well: if a default changes in the camera, the matching setter
    // here begins to post and the list is no longer empty.
    TEST_F(CameraTest, DefaultValuesPostNothing)
    {
        auto camera = CreateCamera(world);
        render.Run();
        twins.Clear();
        camera->SetWireframe(false);
        camera->SetFogRange(0, 100);
        camera->SetRenderMode(7);
        camera->SetZoom(1.0f);
        camera->SetProjectionMode(PROJECTION_PERSPECTIVE);
        camera->SetFactor(15.0f);
        camera->SetFlag(true);
        EXPECT_THAT(CameraLines(camera), IsEmpty());
        // No command shows the flag, so its getter is the only evidence that the call took effect.
        EXPECT_TRUE(camera->GetFlag());
    }

    // The twin receives the fog state as a whole. Changing only the range still sends the flag,
    // the colour and the last pair, and the second command repeats the range 5 to 100 that the
    // first call stored.
    TEST_F(CameraTest, OneFogCommandCarriesAllFourFogValues)
    {
        auto camera = CreateCamera(world);
        render.Run();
        twins.Clear();
        camera->SetFogRange(5, 100);
        camera->SetRenderFlag(true);
        EXPECT_THAT(CameraLines(camera), ElementsAre("RenderCamera::SetFog false (5,100) (1,1,1,1) (0,35)",
                                                     "RenderCamera::SetFog true (5,100) (1,1,1,1) (0,35)"));
        // SetRenderFlag sets the value that GetFogMode reads, the first one in the fog command.
        EXPECT_TRUE(camera->GetFogMode());
    }

    TEST_F(CameraTest, AnEmptyViewportClearsTheFlagButKeepsTheRectangle)
    {
        auto camera = CreateCamera(world);
        camera->SetViewport(10, 20, 300, 200);
        EXPECT_EQ(camera->GetViewport(), iVec4(10, 20, 300, 200));
        // GetViewport now answers with zeros and the twin is sent zeros, while the stored
        // rectangle keeps its old numbers.
        camera->SetViewport(0, 0, 0, 0);
        EXPECT_EQ(camera->GetViewport(), iVec4(0, 0, 0, 0));
        lua->set("camera", camera);
        // The kept rectangle cannot be seen through GetViewport, so it is read from the table that
        // debug() returns to scripts.
        EXPECT_EQ(Eval<iVec4>("return camera:debug().viewport"), iVec4(10, 20, 300, 200));
        // The creation commands were not cleared in this test, so the longer prefix picks out the
        // viewport lines.
        EXPECT_THAT(LinesOf(camera->GetRenderCamera().get(), "RenderCamera::SetViewport"),
                    ElementsAre("RenderCamera::SetViewport 10 20 300 200", "RenderCamera::SetViewport 0 0 0 0"));
    }

    TEST_F(CameraTest, FieldOfViewAndZoomConvert)
    {
        auto camera = CreateCamera(world);
        camera->SetFov(60.0f);
        // 1 / tan(60 / 2 degrees) = 1 / 0.57735 = 1.73205. Going back from zoom to degrees rounds,
        // hence the wider tolerance below.
        EXPECT_NEAR(camera->GetZoom(), 1.7320508f, 1e-5f);
        EXPECT_NEAR(camera->GetFov(), 60.0f, 1e-4f);
    }

    // Values that cannot make a view volume are refused with a warning and change nothing.
    TEST_F(CameraTest, DegenerateProjectionValuesAreRefused)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            std::function<void(Camera&)> set;
        };
        // The field of view limits follow from the zoom formula: 0 degrees would need an infinite
        // zoom and 180 degrees a zoom of 0. A near of 0 is refused here because the camera is
        // perspective; an orthographic one starts with a near of -1.
        const std::vector<Case> cases = {
            {"zoom 0", [](Camera& c) { c.SetZoom(0.0f); }},
            {"negative zoom", [](Camera& c) { c.SetZoom(-2.0f); }},
            {"zoom nan", [nan](Camera& c) { c.SetZoom(nan); }},
            {"zoom infinite", [inf](Camera& c) { c.SetZoom(inf); }},
            {"fov 0", [](Camera& c) { c.SetFov(0.0f); }},
            {"fov 180", [](Camera& c) { c.SetFov(180.0f); }},
            {"fov nan", [nan](Camera& c) { c.SetFov(nan); }},
            {"near at far", [](Camera& c) { c.SetRange(5.0f, 5.0f); }},
            {"near past far", [](Camera& c) { c.SetRange(10.0f, 5.0f); }},
            {"perspective near 0", [](Camera& c) { c.SetRange(0.0f, 5.0f); }},
            {"range nan", [nan](Camera& c) { c.SetRange(nan, 5.0f); }},
        };
        for (const Case& c : cases)
        {
            auto camera = CreateCamera(world);
            render.Run();
            twins.Clear();
            // Starts catching after creation, so the single line counted below can only come from
            // the setter.
            PrintedLines printed;
            c.set(*camera);
            // The camera still has its defaults, so a refused value was neither stored nor
            // replaced by a clamped one.
            EXPECT_EQ(camera->GetZoom(), 1.0f) << c.name;
            EXPECT_EQ(camera->GetRange(), Vec2(0.1f, 1000.0f)) << c.name;
            EXPECT_THAT(CameraLines(camera), IsEmpty()) << c.name;
            // An assertion and not an expectation, because lines[0] is read next.
            ASSERT_EQ(printed.lines.size(), 1u) << c.name;
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the line begins with the prefix.
            EXPECT_EQ(printed.lines[0].rfind("Warning: ", 0), 0u) << c.name;
        }
    }

    TEST_F(CameraTest, PostEffectsGetIndicesFromZeroAndStartAgainAfterAClear)
    {
        auto camera = CreateCamera(world);
        auto effect = std::make_shared<PostEffect>();
        EXPECT_EQ(camera->AddPostEffect(effect), 0);
        // The same effect object may be in the chain twice and takes an index of its own each
        // time.
        EXPECT_EQ(camera->AddPostEffect(effect), 1);
        camera->ClearPostEffects();
        EXPECT_EQ(camera->AddPostEffect(effect), 0);
        // A null effect is reported as an error and not by a special index. The size of 1 below
        // shows that the chain was left as it was.
        EXPECT_EQ(Testing::ErrorOf([&] { camera->AddPostEffect(nullptr); }), "PostEffect is NULL.");
        EXPECT_EQ(camera->GetPostEffects().size(), 1u);
    }

    // With one effect in the chain the valid effect index is 0 and the valid slots are 0 to 63.
    // The pairs step just outside on either side of both.
    TEST_F(CameraTest, PostEffectSlotsOutsideTheChainAreOutOfRange)
    {
        auto camera = CreateCamera(world);
        camera->AddPostEffect(std::make_shared<PostEffect>());
        for (const auto& [effect, slot] : {std::pair{0, 64}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, -1}})
        {
            // A C++17 lambda cannot capture a structured binding, so the pair is copied into
            // captures with names of their own.
            const auto setParameter = [&, e = effect, s = slot] { camera->SetPostEffectParameter(e, s, 1.0f); };
            const auto setTexture = [&, e = effect, s = slot] { camera->SetPostEffectTexture(e, s, nullptr); };
            EXPECT_EQ(Testing::ErrorOf(setParameter), "Index out of range.");
            EXPECT_EQ(Testing::ErrorOf(setTexture), "Index out of range.");
        }
        // Slot 63 is the last valid one. ErrorOf gives an empty text when the call raises no
        // error.
        EXPECT_EQ(Testing::ErrorOf([&] { camera->SetPostEffectParameter(0, 63, 1.0f); }), "");
    }

    TEST_F(CameraTest, AnEffectsDefaultsFollowTheChainCommand)
    {
        auto camera = CreateCamera(world);
        auto plain = std::make_shared<PostEffect>();
        auto tuned = std::make_shared<PostEffect>();
        // One slot off its default is enough to cause a parameter command; the plain effect, left
        // untouched, causes none.
        tuned->parameters[3] = 0.5f;
        render.Run();
        twins.Clear();
        camera->AddPostEffect(plain);
        camera->AddPostEffect(tuned);
        const auto lines = CameraLines(camera);
        ASSERT_EQ(lines.size(), 3u);
        // Only the beginning is compared, since more text may follow the number on these lines.
        EXPECT_EQ(lines[0].rfind("RenderCamera::SetPostEffects 1", 0), 0u);
        EXPECT_EQ(lines[1].rfind("RenderCamera::SetPostEffects 2", 0), 0u);
        // Effect 1, slot 3, value 0.5. It comes after the chain command, so the index names an
        // effect the twin has already been given.
        EXPECT_EQ(lines[2], "RenderCamera::SetPostEffectParameter 1 3 0.5");
    }

    TEST_F(CameraTest, AFloatOnATextureSlotAlwaysPostsAndEmptiesTheSlot)
    {
        auto camera = CreateCamera(world);
        camera->AddPostEffect(std::make_shared<PostEffect>());
        auto texture = std::make_shared<Texture>();
        render.Run();
        twins.Clear();
        // Of the five set calls three post: the first float, the first texture and the last float.
        // The two repeats are dropped.
        camera->SetPostEffectParameter(0, 2, 1.0f);
        camera->SetPostEffectParameter(0, 2, 1.0f);
        camera->SetPostEffectTexture(0, 2, texture);
        camera->SetPostEffectTexture(0, 2, texture);
        EXPECT_EQ(camera->GetPostEffectParameter(0, 2), 0.0f);
        // The slot already reads 0.0 as a float while it holds a texture. Comparing the numbers
        // alone would drop this call and leave the texture in place.
        camera->SetPostEffectParameter(0, 2, 0.0f);
        EXPECT_EQ(camera->GetPostEffectTexture(0, 2), nullptr);
        EXPECT_EQ(CameraLines(camera).size(), 3u);
    }

    // Integer parameters are compared bit for bit: two patterns that both read as NaN are different values.
    TEST_F(CameraTest, IntegerParametersThatReadAsNaNStillReachTheTwin)
    {
        auto camera = CreateCamera(world);
        camera->AddPostEffect(std::make_shared<PostEffect>());
        render.Run();
        twins.Clear();
        camera->SetPostEffectParameter(0, 0, int(0x7fc00001));
        camera->SetPostEffectParameter(0, 0, int(0x7fc00002));
        // The exact repeat has to be dropped. As floats the two would never compare equal, since
        // NaN differs from itself, and a third command would be posted.
        camera->SetPostEffectParameter(0, 0, int(0x7fc00002));
        EXPECT_EQ(CameraLines(camera).size(), 2u);
    }

    TEST_F(CameraTest, ACopyHasOneInitialisedTwinAndTheSourcesSettings)
    {
        auto camera = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
        camera->SetZoom(4.0f);
        camera->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        camera->SetRange(-5.0f, 5.0f);
        camera->SetExtraBuffers(true);
        auto effect = std::make_shared<PostEffect>();
        camera->AddPostEffect(effect);
        camera->SetPostEffectParameter(0, 1, 7.0f);
        // After this point the trace holds only what Copy causes, on the new twin as well as on
        // the source's.
        render.Run();
        twins.Clear();
        auto copy = std::dynamic_pointer_cast<Camera>(camera->Copy(world, true, false));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetRenderCamera(), camera->GetRenderCamera());
        EXPECT_EQ(copy->GetProjectionMode(), PROJECTION_ORTHOGRAPHIC);
        EXPECT_EQ(copy->GetRange(), Vec2(-5.0f, 5.0f));
        EXPECT_EQ(copy->GetZoom(), 4.0f);
        EXPECT_EQ(copy->GetClearColor(), Vec4(0.2f, 0.3f, 0.4f, 1.0f));
        EXPECT_TRUE(copy->GetExtraBuffers());
        // The copied setting has to reach the new twin too, not only the copy's own field, and
        // just once.
        EXPECT_EQ(LinesOf(copy->GetRenderCamera().get(), "RenderCamera::SetExtraBuffers true").size(), 1u);
        // The copy's slots start from the effect's defaults.
        EXPECT_EQ(copy->GetPostEffectParameter(0, 1), 0.0f);
        // One twin initialised once: the copy must not run through creation a second time.
        EXPECT_EQ(LinesOf(copy->GetRenderCamera().get(), "RenderCamera::Initialize").size(), 1u);
        // Copying posts nothing to the source's twin.
        EXPECT_THAT(CameraLines(camera), IsEmpty());
    }

    TEST_F(CameraTest, SceneEntriesKeepTheCameraSettings)
    {
        auto camera = CreateCamera(world);
        camera->SetFov(70.0f);
        camera->SetRange(0.5f, 300.0f);
        camera->SetClearMode(CLEAR_DEPTH);
        // The alpha of 0.5 is there to be lost: the entry stores three colour components, and
        // loading sets alpha to 1.
        camera->SetClearColor(0.1f, 0.2f, 0.3f, 0.5f);
        nlohmann::json entry = nlohmann::json::object();
        ASSERT_TRUE(camera->Save(entry, nullptr, nullptr, 0));
        EXPECT_EQ(entry["camera"]["clearcolor"].size(), 3u);

        auto loaded = CreateCamera(world);
        ASSERT_TRUE(loaded->Load(entry, nullptr, nullptr, 0));
        // The angle is compared with a tolerance, since it is converted to a zoom and back.
        EXPECT_NEAR(loaded->GetFov(), 70.0f, 1e-3f);
        EXPECT_EQ(loaded->GetRange(), Vec2(0.5f, 300.0f));
        EXPECT_EQ(loaded->GetClearMode(), CLEAR_DEPTH);
        EXPECT_EQ(loaded->GetClearColor(), Vec4(0.1f, 0.2f, 0.3f, 1.0f));
    }

    TEST_F(CameraTest, AnOrthographicCameraReloadsOrthographic)
    {
        auto camera = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
        camera->SetZoom(8.0f);
        nlohmann::json entry = nlohmann::json::object();
        camera->Save(entry, nullptr, nullptr, 0);
        // The scene loader makes every camera perspective; the entry brings the mode back.
        auto loaded = CreateCamera(world);
        ASSERT_TRUE(loaded->Load(entry, nullptr, nullptr, 0));
        EXPECT_EQ(loaded->GetProjectionMode(), PROJECTION_ORTHOGRAPHIC);
        // The new camera started with 0.1 to 1000, so -1 to 1 can only have come through Load.
        EXPECT_EQ(loaded->GetRange(), Vec2(-1.0f, 1.0f));
        EXPECT_NEAR(loaded->GetZoom(), 8.0f, 1e-4f);
    }

    TEST_F(CameraTest, MistypedSceneKeysAreSkipped)
    {
        struct Case
        {
            const char* json;
            // Load fails only if the entry has no object under "camera". In the rows here a bad
            // key inside that object is passed over and the load still succeeds.
            bool loads;
        };
        // A colour needs exactly three components, so four are passed over, and a range needs two
        // numbers. Values of the right type but outside the known set, such as projection 7, are
        // passed over as well.
        for (const Case& c : {Case{R"({})", false}, Case{R"({"camera": 3})", false},
                              Case{R"({"camera": {"clearcolor": [1, 0, 0, 1]}})", true},
                              Case{R"({"camera": {"range": ["a", 5]}})", true},
                              Case{R"({"camera": {"range": [1]}})", true},
                              Case{R"({"camera": {"fov": "wide", "clearmode": -1}})", true},
                              Case{R"({"camera": {"projection": 7}})", true}})
        {
            auto camera = CreateCamera(world);
            nlohmann::json entry = nlohmann::json::parse(c.json);
            EXPECT_EQ(camera->Load(entry, nullptr, nullptr, 0), c.loads) << c.json;
            // The checks from here on are the defaults of a new camera, so a key that was half
            // applied would show up.
            EXPECT_EQ(camera->GetClearColor(), Vec4(0, 0, 0, 0)) << c.json;
            EXPECT_EQ(camera->GetRange(), Vec2(0.1f, 1000.0f)) << c.json;
            EXPECT_EQ(camera->GetClearMode(), 3) << c.json;
            EXPECT_EQ(camera->GetProjectionMode(), PROJECTION_PERSPECTIVE) << c.json;
        }
    }

    TEST_F(CameraTest, AScriptCameraIsMadeByTheFactory)
    {
        lua->script("camera = CameraClass.new(); camera:SetRange(1, 10)");
        auto camera = lua->get<std::shared_ptr<Camera>>("camera");
        ASSERT_NE(camera, nullptr);
        EXPECT_NE(camera->GetRenderCamera(), nullptr);
        EXPECT_EQ(camera->GetRange(), Vec2(1, 10));
        // Nothing is checked after this; the test asks that the commands posted from the script
        // run without failing.
        render.Run();
    }

    TEST_F(CameraTest, ScriptsSeeTheCameraInterface)
    {
        // The global has to exist before the script runs, because the script adds it to the
        // camera.
        lua->set("effect", std::make_shared<PostEffect>());
        lua->script(R"(
            perspective = CreateCamera(world)
            ortho = CreateCamera(world, PROJECTION_ORTHOGRAPHIC)
            perspective:SetClearColor(0.5)
            ortho:SetClearColor(1, 0, 0)
            perspective.fov = 60
            zoom = perspective.zoom
            index = perspective:AddPostEffect(effect)
            pivot = CreatePivot(world)
            notcamera = Camera(pivot)
            same = Camera(perspective)
        )");
        EXPECT_EQ(lua->get<std::shared_ptr<Camera>>("ortho")->GetRange(), Vec2(-1, 1));
        // One number fills all four components, alpha included, while three numbers leave alpha at
        // 1.
        EXPECT_EQ(lua->get<std::shared_ptr<Camera>>("perspective")->GetClearColor(), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
        EXPECT_EQ(lua->get<std::shared_ptr<Camera>>("ortho")->GetClearColor(), Vec4(1, 0, 0, 1));
        EXPECT_NEAR(lua->get<double>("zoom"), 1.7320508, 1e-5);
        // Camera(...) works as a cast in scripts: a pivot gives nil, and a camera gives back the
        // same object, not a copy.
        EXPECT_TRUE(lua->get<sol::object>("notcamera").get_type() == sol::type::lua_nil);
        EXPECT_EQ(lua->get<std::shared_ptr<Camera>>("same"), lua->get<std::shared_ptr<Camera>>("perspective"));
        // Scripts count from 1: the first effect has index 0 in C++ and 1 in Lua.
        EXPECT_EQ(lua->get<int64_t>("index"), 1);
    }
}
