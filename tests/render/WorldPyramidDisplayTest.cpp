// A camera's depth pyramid and depth history through World::Render on the software driver under the validation
// layers (synchronization validation on): drawing into the window, into a texture buffer and through a post-effect
// chain, the history holds the depth the camera drew and every level of the pyramid the farthest and nearest depth
// of what it covers, computed on the host from that depth, and the picture stays as it was without them; a camera
// clearing its colour slot to zeros shows black where the others show their clear colour.

#include "WorldDrawFixture.h"

#include "PyramidReference.h"

#include "image/Material.h"
#include "render/RenderCamera.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/CameraPyramid.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/RenderTexture.h"
#include "scene/ModelPrimitives.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

using namespace Vornek;

namespace
{
    class WorldPyramidDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void AddScene()
        {
            material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
            held.push_back(material);
            // Two boxes at two depths, and the clear depth around them.
            for (const Vec3& centre : {Vec3(-0.8f, 0.3f, 0.0f), Vec3(0.7f, -0.2f, 2.0f)})
            {
                auto model = CreateBox(world);
                model->SetPosition(centre);
                model->SetRotation(20.0f, 30.0f, 0.0f);
                model->SetMaterial(material);
                models.push_back(model);
            }
        }

        // On the render thread between frames: the camera's history and pyramid against the depth it drew.
        void ExpectPyramidOfDepth(const std::shared_ptr<Camera>& viewer,
                                  const std::function<std::shared_ptr<Render::RenderTexture>()>& depthof)
        {
            RunOnRenderThread([&] {
                const auto twin = viewer->GetRenderCamera();
                ASSERT_TRUE(twin && twin->GetPyramid());
                const Render::CameraPyramid& pyramid = *twin->GetPyramid();
                const auto depthtexture = depthof();
                ASSERT_TRUE(depthtexture);
                ASSERT_TRUE(pyramid.Fits(*depthtexture));
                auto device = manager->device;
                // The frames in flight are done with what is read.
                vkDeviceWaitIdle(device->device);
                const int w = depthtexture->GetMipmapWidth(0), h = depthtexture->GetMipmapHeight(0);
                const auto depth = Testing::Floats(device->ReadTexture(depthtexture, 0, 0));
                ASSERT_EQ(depth.size(), size_t(w) * size_t(h));
                // The boxes are drawn: nearer than the far plane, at more than one depth.
                const auto [nearest, farthest] = std::minmax_element(depth.begin(), depth.end());
                EXPECT_LT(*nearest, 1.0f);
                EXPECT_EQ(*farthest, 1.0f);
                // A still scene: both frame slots' histories hold this depth.
                for (int slot = 0; slot < 2; ++slot)
                    EXPECT_EQ(Testing::Floats(device->ReadTexture(pyramid.GetReadHistory(slot), 0, 0)), depth)
                        << "history " << slot;
                for (int level = 0; level < pyramid.GetPyramid()->CountMipmaps(); ++level)
                    EXPECT_EQ(Testing::Floats(device->ReadTexture(pyramid.GetPyramid(), level, 0)),
                              Testing::ExpectedPyramidLevel(depth, w, h, level))
                        << "level " << level;
            });
        }

        void TearDown() override
        {
            material.reset();
            Testing::WorldDrawFixture::TearDown();
        }

        std::shared_ptr<Material> material;
    };
}

TEST_F(WorldPyramidDisplay, TheWindowsCameraBuildsItFromTheWindowsDepth)
{
    AddScene();
    camera->SetPyramid(true);
    ASSERT_TRUE(CaptureDrawnFrame(10));
    ExpectPyramidOfDepth(camera, [&] {
        return std::dynamic_pointer_cast<Render::RenderContext>(framebuffer->renderbuffer)->GetDepthTexture();
    });
}

TEST_F(WorldPyramidDisplay, ATextureBufferCameraBuildsItFromTheBuffersDepth)
{
    AddScene();
    auto target = CreateTextureBuffer(Testing::Width, Testing::Height, 1);
    ASSERT_TRUE(target);
    held.push_back(target);
    auto viewer = HeadlessTwinCamera(target);
    entities.push_back(viewer);
    viewer->SetPyramid(true);
    camera->SetRotation(0.0f, 180.0f, 0.0f);
    ASSERT_TRUE(CaptureDrawnFrame(10));
    ASSERT_TRUE(CaptureTarget(target, 10));
    ExpectPyramidOfDepth(viewer, [&] { return target->renderbuffer->GetDepthTexture(); });
}

TEST_F(WorldPyramidDisplay, ACameraWithPostEffectsBuildsItFromItsScenesDepth)
{
    AddScene();
    // Gamma runs the camera through its own targets.
    camera->SetGamma(2.2f);
    camera->SetPyramid(true);
    ASSERT_TRUE(CaptureDrawnFrame(10));
    ExpectPyramidOfDepth(camera, [&] {
        const auto& targets = camera->GetRenderCamera()->GetPassTargets();
        return targets && targets->IsActive() ? targets->GetSceneDepth() : nullptr;
    });
}

// With samples the camera's pass resolves its depth (sample 0) into its scene depth, which the pyramid is built from.
TEST_F(WorldPyramidDisplay, ACameraWithSamplesBuildsItFromItsResolvedDepth)
{
    AddScene();
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(4); });
    camera->SetPyramid(true);
    ASSERT_TRUE(CaptureDrawnFrame(10));
    ExpectPyramidOfDepth(camera, [&] {
        const auto& targets = camera->GetRenderCamera()->GetPassTargets();
        return targets && targets->IsActive() && targets->GetSamples() == 4 ? targets->GetSceneDepth() : nullptr;
    });
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(0); });
}

TEST_F(WorldPyramidDisplay, AZeroClearedSlotShowsBlackWhereTheClearColourWouldBe)
{
    AddScene();
    auto before = CaptureDrawnFrame(5);
    ASSERT_TRUE(before);
    camera->SetZeroClearSlot(0);
    auto after = CaptureDrawnFrame(10);
    ASSERT_TRUE(after);
    // A corner shows no box.
    const Testing::Colour blue = At(*before, 0, 0), black = At(*after, 0, 0);
    EXPECT_EQ((std::array{blue.r, blue.g, blue.b}), (std::array{0, 0, 255}));
    EXPECT_EQ((std::array{black.r, black.g, black.b}), (std::array{0, 0, 0}));
}

TEST_F(WorldPyramidDisplay, APyramidLeavesThePictureAsItWas)
{
    AddScene();
    auto before = CaptureDrawnFrame(5);
    ASSERT_TRUE(before);
    camera->SetPyramid(true);
    auto after = CaptureDrawnFrame(10);
    ASSERT_TRUE(after);
    ASSERT_EQ(before->pixels->GetSize(), after->pixels->GetSize());
    EXPECT_EQ(std::memcmp(before->pixels->Data(), after->pixels->Data(), before->pixels->GetSize()), 0);
}
