// A probe's capture and the cascades of the directional lights it shows, on the software driver: a capture made
// while a cascade had no shadow map asks for one new capture once a map is there, and only then; a cascade gone or
// told to cast no shadow asks for none.

#include "GpuFixture.h"

#include "../support/TwinRecorder.h"

#include "culling/CameraVisibilityList.h"
#include "render/RenderLight.h"

#include <algorithm>

using namespace Vornek;

namespace
{
    constexpr int ProbeType = 0, BoxType = 3, DirectionalType = 5;

    std::shared_ptr<Render::RenderLight> Twin(int type)
    {
        auto light = std::make_shared<Render::RenderLight>();
        light->Initialize(nullptr, type);
        LightDescriptor descriptor;
        descriptor.type = type;
        light->SetDescriptor(descriptor);
        return light;
    }

    class ProbeCaptureCascadesGpu : public Testing::GpuFixture
    {
    protected:
        void SetUp() override
        {
            GpuFixture::SetUp();
            if (HasFatalFailure())
                return;
            probe = Twin(ProbeType);
            sun = Twin(DirectionalType);
            for (auto& cascade : cascades)
            {
                cascade = Twin(BoxType);
                cascade->SetShadowMapSize(16);
                cascade->SetShadows(true);
                sun->SetLinkedLight(cascade);
            }
            view.directionallights = {sun};
        }

        void TearDown() override
        {
            // The maps go before the device.
            probe.reset();
            sun.reset();
            cascades = {};
            view.directionallights.clear();
            GpuFixture::TearDown();
        }

        // How many new captures the probe has asked for since the recorder started.
        int CountRefreshes() const
        {
            const auto lines = recorder.LinesOf(probe.get());
            return int(std::count(lines.begin(), lines.end(), "RenderLight::InvalidateShadows"));
        }

        Testing::TwinRecorder recorder;
        std::shared_ptr<Render::RenderLight> probe, sun;
        std::array<std::shared_ptr<Render::RenderLight>, 2> cascades;
        Culling::CameraVisibilityList view;
    };
}

TEST_F(ProbeCaptureCascadesGpu, ACaptureWithoutACascadesMapIsAskedForAgainOnceWhenTheMapIsThere)
{
    probe->MarkProbeCaptured(view);
    EXPECT_TRUE(probe->AwaitsShadowMaps());
    probe->RefreshForArrivedShadowMaps();
    EXPECT_EQ(CountRefreshes(), 0) << "asked again before any map was there";

    ASSERT_TRUE(cascades[0]->CreateShadowMaps(*device));
    probe->RefreshForArrivedShadowMaps();
    EXPECT_EQ(CountRefreshes(), 1);
    EXPECT_TRUE(probe->AwaitsShadowMaps()) << "the capture asked for is still to come";
    for (int frame = 0; frame < 3; ++frame)
        probe->RefreshForArrivedShadowMaps();
    EXPECT_EQ(CountRefreshes(), 1) << "asked again in every frame";

    // The new capture still lacks the second cascade's map, and asks once more when it comes.
    probe->MarkProbeCaptured(view);
    EXPECT_TRUE(probe->AwaitsShadowMaps());
    ASSERT_TRUE(cascades[1]->CreateShadowMaps(*device));
    probe->RefreshForArrivedShadowMaps();
    EXPECT_EQ(CountRefreshes(), 2);

    probe->MarkProbeCaptured(view);
    EXPECT_FALSE(probe->AwaitsShadowMaps()) << "every cascade had its map";
    probe->RefreshForArrivedShadowMaps();
    EXPECT_EQ(CountRefreshes(), 2);
    EXPECT_EQ(probe->CountProbeCaptures(), 3);
}

TEST_F(ProbeCaptureCascadesGpu, ACascadeGoneOrCastingNoShadowIsNotWaitedFor)
{
    probe->MarkProbeCaptured(view);
    ASSERT_TRUE(probe->AwaitsShadowMaps());
    cascades[0]->SetShadows(false);
    sun.reset();
    view.directionallights.clear();
    cascades[1].reset();
    probe->RefreshForArrivedShadowMaps();
    EXPECT_FALSE(probe->AwaitsShadowMaps());
    EXPECT_EQ(CountRefreshes(), 0);

    // A capture showing no directional light waits for nothing.
    probe->MarkProbeCaptured(view);
    EXPECT_FALSE(probe->AwaitsShadowMaps());
}
