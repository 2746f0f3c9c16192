// The engine's shutdown tears the GPU device down while a program still holds what it drew with: a window, a
// world with a textured box, a spot light's shadow map, a camera drawing into a texture buffer and a post effect.
// The validation layer names every Vulkan object still alive when the device and the instance are destroyed, so no
// message proves the order; the objects let go afterwards must find the device gone and do nothing.

#include "WorldDrawFixture.h"

#include "../support/CheckerTexture.h"

#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "render/vulkan/GPUChildRegistry.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "scene/SpotLight.h"
#include "scene/ModelPrimitives.h"

using namespace Vornek;

namespace
{
    using DeviceTeardownDisplay = Testing::WorldDrawFixture;
    using Render::GPUChildKind;

    constexpr GPUChildKind Kinds[] = {GPUChildKind::Context, GPUChildKind::Pipeline, GPUChildKind::Buffer,
                                      GPUChildKind::Image, GPUChildKind::CommandPool};
}

TEST_F(DeviceTeardownDisplay, TheDeviceTornDownUnderHeldObjectsDestroysTheirVulkanObjectsFirstAndTheirLaterEndDoesNothing)
{
    camera->SetPosition(0.0f, 4.0f, -5.0f);
    camera->SetRotation(40.0f, 0.0f, 0.0f);
    models.push_back(CreateBox(world, 1.0f));
    auto texture = Testing::CreateCheckerTexture(8, Vec4(0.2f, 0.4f, 0.9f, 1.0f), Vec4(0.9f, 0.8f, 0.2f, 1.0f));
    auto material = CreateMaterial();
    material->SetTexture(texture, 0);
    models.back()->SetMaterial(material);
    auto light = CreateSpotLight(world);
    light->SetPosition(-1.0f, 6.0f, -1.0f);
    light->SetRotation(90.0f, 0.0f, 0.0f);
    entities.push_back(light);
    auto target = CreateTextureBuffer(Testing::Width, Testing::Height);
    ASSERT_TRUE(target);
    entities.push_back(HeadlessTwinCamera(target));
    auto effect = LoadPostEffect(WString("Shaders/Grade.fx"), LOAD_DEFAULT);
    ASSERT_TRUE(effect);
    camera->AddPostEffect(effect);
    held.insert(held.end(), {texture, material, target, effect});
    ASSERT_TRUE(CaptureDrawnFrame(10)) << "no drawn frame was captured";

    const auto device = manager->device;
    ASSERT_TRUE(device);
    const auto log = device->GetValidationLog();
    for (GPUChildKind kind : Kinds)
        EXPECT_GT(device->children.CountLive(kind), 0u) << "the scene holds no child of kind " << int(kind);
    const auto core = texture->rendertexture->GetCore();
    const auto context = std::dynamic_pointer_cast<Render::RenderContext>(framebuffer->renderbuffer);
    ASSERT_TRUE(core && core->image);
    ASSERT_TRUE(context && context->GetSwapChain());

    environment.StopFrames();
    RunOnRenderThread([m = manager.get()] { m->ReleaseDevice(); });
    EXPECT_TRUE(device->IsTornDown());
    EXPECT_EQ(device->device, VK_NULL_HANDLE);
    EXPECT_EQ(device->instance, VK_NULL_HANDLE);
    EXPECT_EQ(manager->device, nullptr);
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
    EXPECT_EQ(core->image, VK_NULL_HANDLE);
    EXPECT_EQ(core->view, VK_NULL_HANDLE);
    EXPECT_EQ(context->GetSwapChain(), VK_NULL_HANDLE);
    // A second teardown finds nothing to do.
    RunOnRenderThread([&device] { device->TearDown(); });

    // Everything the program held goes now, on both threads, after the device.
    held.clear();
    texture.reset();
    material.reset();
    target.reset();
    effect.reset();
    light.reset();
    entities.clear();
    models.clear();
    camera.reset();
    world.reset();
    framebuffer.reset();
    window.reset();
    environment.StopFrames();
    Settle();
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
}
