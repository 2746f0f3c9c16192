// The camera's depth pre-pass through World::Render on the software driver under the validation layers: a scene of
// opaque, alpha-masked, two-sided, blended and non-depth-writing surfaces crossing each other, drawn with the
// pre-pass and without it, gives the same picture to the bit; the recording shows the passes and the depth state
// each batch was drawn with, and which passes keep the window's depth for the cameras after them.

#include "WorldDrawFixture.h"

#include "../support/CheckerTexture.h"
#include "../support/TwinRecorder.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "render/RenderCamera.h"
#include "scene/DirectionalLight.h"
#include "scene/ModelPrimitives.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Vornek;

namespace
{
    // One camera pass as the recording traced it: its kind, its colour attachments, what becomes of its depth at
    // its end ("kept", "dropped", "none") and its batches' lines ("family-pass blend depthwrite compare
    // colour-attachments").
    struct TracedPass
    {
        std::string kind;
        int colorcount = 0;
        std::string depth;
        std::vector<std::string> batches;
    };

    // Every pass traced, and where each frame's recording began (the index of its first pass).
    struct TracedFrames
    {
        std::vector<TracedPass> passes;
        std::vector<size_t> starts;
    };

    TracedFrames Trace(const std::vector<std::string>& lines)
    {
        TracedFrames traced;
        for (const std::string& line : lines)
        {
            std::istringstream words(line);
            std::string operation;
            words >> operation;
            if (operation == "RenderContext::BeginPass")
            {
                TracedPass pass;
                words >> pass.kind >> pass.colorcount >> pass.depth;
                traced.passes.push_back(pass);
            }
            else if (operation == "RenderContext::DrawBatch" && !traced.passes.empty())
                traced.passes.back().batches.push_back(line.substr(operation.size() + 1));
            else if (operation == "RenderContext::RecordFrame")
                traced.starts.push_back(traced.passes.size());
        }
        return traced;
    }

    // The passes of the last whole frame traced: those from the last but one start of a frame to the last.
    std::vector<TracedPass> LastFrame(const std::vector<std::string>& lines)
    {
        const TracedFrames traced = Trace(lines);
        const std::vector<size_t>& starts = traced.starts;
        if (starts.size() < 2)
            return {};
        return {traced.passes.begin() + std::ptrdiff_t(starts[starts.size() - 2]),
                traced.passes.begin() + std::ptrdiff_t(starts.back())};
    }

    std::string Batch(int familypass, bool blend, bool depthwrite, int compare, int colorcount)
    {
        std::ostringstream line;
        line << familypass << ' ' << (blend ? "true" : "false") << ' ' << (depthwrite ? "true" : "false") << ' '
             << compare << ' ' << colorcount;
        return line.str();
    }

    std::multiset<std::string> Sorted(const std::vector<std::string>& lines) { return {lines.begin(), lines.end()}; }

    constexpr int LessOrEqual = 3, Equal = 2;

    class WorldDepthPrepassDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            if (HasFatalFailure())
                return;
            world->SetAmbientLight(0.3f, 0.3f, 0.3f);
            auto light = CreateDirectionalLight(world);
            light->SetRotation(35.0f, 60.0f, 0.0f);
            light->SetColor(2.0f, 2.0f, 2.0f);
            entities.push_back(light);

            // Boxes turned into each other, so their faces cut through one another and the depth test decides
            // most pixels.
            auto checker = Testing::CreateCheckerTexture(8, Vec4(0.9f, 0.6f, 0.2f, 1.0f), Vec4(0.2f, 0.5f, 0.9f, 1.0f));
            auto holes = Testing::CreateCheckerTexture(4, Vec4(0.3f, 0.9f, 0.3f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 0.0f));
            held.insert(held.end(), {checker, holes});

            auto opaque = CreateMaterial();
            opaque->SetTexture(checker, 0);
            Add(opaque, {-0.4f, 0.2f, 1.0f}, {20.0f, 35.0f, 10.0f}, 1.6f);

            auto masked = CreateMaterial();
            masked->SetTexture(holes, 0);
            masked->SetAlphaMask(true);
            Add(masked, {0.3f, -0.1f, 0.8f}, {-15.0f, -40.0f, 25.0f}, 1.4f);

            auto twosided = CreateMaterial();
            twosided->SetColor(0.8f, 0.2f, 0.3f, 1.0f);
            twosided->SetBackFaceCulling(false);
            // Two planes turned opposite ways: one of them shows its back.
            for (const float yaw : {25.0f, 205.0f})
            {
                auto plane = CreatePlane(world, 1.8f, 1.8f);
                plane->SetMaterial(twosided);
                plane->SetPosition(yaw < 90.0f ? -0.3f : 0.4f, 0.5f, 1.2f);
                plane->SetRotation(50.0f, yaw, 0.0f);
                models.push_back(plane);
            }
            held.push_back(twosided);

            // Drawn where it is nearest so far, writing no depth of its own.
            auto nodepth = CreateMaterial();
            nodepth->SetColor(0.9f, 0.9f, 0.1f, 1.0f);
            nodepth->SetDepthWrite(false);
            Add(nodepth, {0.5f, 0.6f, 0.6f}, {10.0f, 70.0f, 30.0f}, 0.9f);

            auto blended = CreateMaterial();
            blended->SetColor(0.1f, 0.8f, 0.9f, 0.5f);
            blended->SetTransparent(true);
            blended->SetRefraction(0.05f);
            Add(blended, {-0.2f, -0.4f, 0.3f}, {0.0f, 25.0f, 40.0f}, 1.0f);
        }

        void Add(const std::shared_ptr<Material>& material, Vec3 position, Vec3 rotation, float size)
        {
            auto box = CreateBox(world, size);
            box->SetMaterial(material);
            box->SetPosition(position.x, position.y, position.z);
            box->SetRotation(rotation.x, rotation.y, rotation.z);
            models.push_back(box);
            held.push_back(material);
        }

        // The picture and the passes of the last whole frame traced, with the pre-pass as given.
        std::shared_ptr<Pixmap> Draw(bool prepass, bool refraction, std::vector<TracedPass>& passes)
        {
            camera->SetDepthPrepass(prepass);
            camera->SetRefraction(refraction);
            twins.Clear();
            auto picture = CaptureDrawnFrame(30);
            passes = LastFrame(twins.Lines());
            return picture;
        }

        Testing::TwinRecorder twins;
    };
}

// With and without refraction (three passes and two with the pre-pass, two and one without), with one sample and with
// four, the picture is the same to the bit. The pre-pass draws the three depth-writing batches alone, with the family's depth shaders and
// no colour written; the colour pass then finds their depth with EQUAL and writes none, while the blended and the
// non-depth-writing batches are drawn as they are without a pre-pass.
TEST_F(WorldDepthPrepassDisplay, ThePrePassLeavesEveryPixelAsItIsAndDrawsWhatItShould)
{
    // Samples, refraction.
    const std::pair<int, bool> cases[] = {{0, false}, {0, true}, {4, false}, {4, true}};
    for (const auto& [samples, refraction] : cases)
    {
        SCOPED_TRACE(refraction ? "refracting camera" : "plain camera");
        SCOPED_TRACE("samples " + std::to_string(samples));
        RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(samples); });
        std::vector<TracedPass> with, without;
        const auto prepassed = Draw(true, refraction, with);
        const auto single = Draw(false, refraction, without);
        ASSERT_TRUE(prepassed && single) << "no drawn frame was captured";
        ASSERT_EQ(prepassed->pixels->GetSize(), single->pixels->GetSize());
        EXPECT_EQ(std::memcmp(prepassed->pixels->Data(), single->pixels->Data(), single->pixels->GetSize()), 0);
        // The scene covers much of the view in many colours, so the comparison means something.
        std::set<uint32_t> colours;
        const auto* pixels = reinterpret_cast<const uint32_t*>(single->pixels->Data());
        for (size_t n = 0; n < size_t(Testing::Width) * Testing::Height; ++n)
            colours.insert(pixels[n]);
        EXPECT_GT(colours.size(), 50u);

        const std::vector<std::string> kinds = refraction ? std::vector<std::string>{"depth", "colour", "refraction"}
                                                          : std::vector<std::string>{"depth", "colour"};
        ASSERT_EQ(with.size(), kinds.size());
        ASSERT_EQ(without.size(), kinds.size() - 1);
        for (size_t n = 0; n < kinds.size(); ++n)
            EXPECT_EQ(with[n].kind, kinds[n]);
        for (size_t n = 1; n < kinds.size(); ++n)
        {
            EXPECT_EQ(without[n - 1].kind, kinds[n]);
            EXPECT_EQ(without[n - 1].colorcount, with[n].colorcount);
        }

        // The pre-pass has the colour pass's attachments (its pipelines write none of them).
        const int colors = with[1].colorcount;
        const TracedPass& depth = with[0];
        EXPECT_EQ(depth.colorcount, colors);
        EXPECT_EQ(Sorted(depth.batches),
                  Sorted(std::vector<std::string>(3, Batch(1, false, true, LessOrEqual, colors))));

        // In the colour pass the pre-pass's batches test for equal depth and write none; every other line is the
        // one drawn without a pre-pass.
        std::multiset<std::string> alone = Sorted(without[0].batches);
        for (int n = 0; n < 3; ++n)
        {
            const auto written = alone.find(Batch(0, false, true, LessOrEqual, colors));
            ASSERT_NE(written, alone.end()) << "a depth-writing batch is missing without the pre-pass";
            alone.erase(written);
        }
        std::multiset<std::string> over = Sorted(with[1].batches);
        EXPECT_EQ(over.count(Batch(0, false, false, Equal, colors)), 3u);
        over.erase(Batch(0, false, false, Equal, colors));
        EXPECT_EQ(over, alone);
        EXPECT_EQ(over.count(Batch(0, false, false, LessOrEqual, colors)), 1u) << "the non-depth-writing batch";
        // The blended batch: in the colour pass, or alone in the refraction pass, with the colour pass's family
        // entries (their transparent one).
        if (refraction)
        {
            EXPECT_EQ(with[2].batches, without[1].batches);
            ASSERT_EQ(with[2].batches.size(), 1u);
            EXPECT_EQ(with[2].batches[0].substr(0, 7), "0 true ");
        }
        else
            EXPECT_EQ(over.size(), 2u);
    }
}

// The window's depth is written back at the end of a camera's pass only when a later camera of the same frame loads
// it (draws without clearing depth), even past cameras that clear theirs; a pre-pass always keeps it for its colour
// pass. The cameras after the
// fixture's look at the same scene from the same place, in their order, with their clear modes (bit 1: colour, bit
// 2: depth).
TEST_F(WorldDepthPrepassDisplay, TheWindowsDepthIsKeptOnlyForALaterCameraThatLoadsIt)
{
    struct Case
    {
        const char* name;
        bool prepass;
        std::vector<int> laterclearmodes;
        std::vector<std::string> passes; // kind and depth of each pass of a frame
    };
    const std::vector<Case> cases = {
        {"one camera", false, {}, {"colour dropped"}},
        {"one camera with a pre-pass", true, {}, {"depth kept", "colour dropped"}},
        {"the next camera clears depth", false, {3}, {"colour dropped", "colour dropped"}},
        {"the next camera loads depth", false, {1}, {"colour kept", "colour dropped"}},
        {"the next camera loads colour and depth", false, {0}, {"colour kept", "colour dropped"}},
        {"a pre-pass, then a camera that loads depth", true, {1}, {"depth kept", "colour kept", "colour dropped"}},
        // A camera that clears between may clear only its viewport: the first keeps its depth for the third.
        {"the second clears, the third loads", false, {3, 1}, {"colour kept", "colour kept", "colour dropped"}},
        {"the second loads, the third clears", false, {1, 3}, {"colour kept", "colour dropped", "colour dropped"}},
        {"the third loads past the second", false, {1, 0}, {"colour kept", "colour kept", "colour dropped"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        camera->SetDepthPrepass(test.prepass);
        camera->SetOrder(0);
        std::vector<std::shared_ptr<Camera>> later;
        for (const int mode : test.laterclearmodes)
        {
            auto next = CreateCamera(world);
            next->SetPosition(0, 0, -3);
            next->SetDepthPrepass(false);
            next->SetClearMode(mode);
            next->SetOrder(int(later.size()) + 1);
            later.push_back(next);
        }
        // A camera made for the case draws its first batches once its list arrives, some frames later on a slow
        // machine: the frame looked at is one where every camera has drawn.
        std::vector<TracedPass> frame;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            twins.Clear();
            ASSERT_TRUE(CaptureDrawnFrame(30)) << "no drawn frame was captured";
            frame = LastFrame(twins.Lines());
            const bool everydrawn = std::all_of(frame.begin(), frame.end(),
                                                [](const TracedPass& pass) { return !pass.batches.empty(); });
            if (frame.size() == test.passes.size() && everydrawn)
                break;
        }
        std::vector<std::string> passes;
        for (const TracedPass& pass : frame)
        {
            EXPECT_FALSE(pass.batches.empty()) << pass.kind << " pass without batches";
            passes.push_back(pass.kind + " " + pass.depth);
        }
        EXPECT_EQ(passes, test.passes);
        for (auto& next : later)
            next.reset();
        later.clear();
    }
}
