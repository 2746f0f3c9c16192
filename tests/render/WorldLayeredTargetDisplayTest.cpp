// Cameras drawing into the faces of a layered texture buffer (a cube), through World::Render on
// the software driver under the validation layers: each camera draws into the face its render target was given
// with, a face outside the target's layers draws nowhere and says so, and a camera list made before the uploaded
// visibility list binds and draws nothing.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "render/RenderCamera.h"
#include "render/RenderingThreadManager.h"
#include "render/RenderWorld.h"
#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/vulkan/GPUDevice.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    using Texel = std::array<float, 4>;

    Texel TexelAt(const std::vector<uint8_t>& texels, int x, int y)
    {
        std::array<uint16_t, 4> halves;
        std::memcpy(halves.data(), texels.data() + (size_t(y) * size_t(Width) + size_t(x)) * 8, 8);
        Texel texel;
        for (size_t n = 0; n < 4; ++n)
            texel[n] = float(Imath::half(Imath::half::FromBits, halves[n]));
        return texel;
    }

    // The clear colour of the camera drawing face `face`: no two alike, none the box's.
    Vec4 FaceColour(int face)
    {
        return Vec4(float(face + 1) / 8.0f, 1.0f - float(face) / 8.0f, float(face % 2), 1.0f);
    }

    class WorldLayeredTargetDisplay : public Testing::WorldDrawFixture
    {
    protected:
        // A texture buffer of the window's size whose colour and depth attachments have `layers` layers (a cube
        // for six).
        std::shared_ptr<TextureBuffer> LayeredTarget(TextureType type, int layers)
        {
            auto target = CreateTextureBuffer(Width, Height, 1, true);
            auto color = CreateTexture(type, Width, Height, TEXTURE_RGBA16, {}, layers, TEXTURE_RENDERTARGET);
            auto depth = CreateTexture(type, Width, Height, target->depthformat, {}, layers, TEXTURE_RENDERTARGET);
            if (!color || !depth || !target->SetColorAttachment(color, 0) || !target->SetDepthAttachment(depth))
                return nullptr;
            held.push_back(color);
            held.push_back(depth);
            held.push_back(target);
            return target;
        }

        // A red box in front of the fixture's camera (and those placed like it), drawn unlit.
        void AddBox()
        {
            auto material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
            held.push_back(material);
            auto box = CreateBox(world);
            box->SetPosition(Vec3(0.0f, 0.0f, -1.0f));
            box->SetColor(1.0f, 0.0f, 0.0f);
            box->SetMaterial(material);
            models.push_back(box);
        }

        // A camera placed as the fixture's, clearing to `colour`, drawing into `face` of the target: the camera
        // sets its target with face 0 and its render twin is then given the face, as the render thread may.
        std::shared_ptr<Camera> FaceCamera(const std::shared_ptr<TextureBuffer>& target, int face, const Vec4& colour)
        {
            auto viewer = HeadlessTwinCamera(target);
            viewer->SetClearColor(colour);
            entities.push_back(viewer);
            RunOnRenderThread([twin = viewer->GetRenderCamera(), buffer = target->renderbuffer, face] {
                twin->SetRenderTarget(buffer, face);
            });
            return viewer;
        }

        std::vector<uint8_t> ReadLayer(const std::shared_ptr<TextureBuffer>& target, int layer)
        {
            std::vector<uint8_t> texels;
            RunOnRenderThread([&] {
                texels = manager->device->ReadTexture(target->GetColorAttachment(0)->rendertexture, 0, layer);
            });
            return texels;
        }

        static void ExpectTexel(const Texel& got, const Vec4& expected, const std::string& where)
        {
            const float want[4] = {expected.x, expected.y, expected.z, expected.w};
            for (size_t channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(got[channel], want[channel], 2e-3f) << where << " channel " << channel;
        }
    };
}

// Six cameras, one a face, each clearing to its own colour around the box; two more with faces outside the six
// layers draw nowhere, and their target was refused with an error line. Every layer is read back.
TEST_F(WorldLayeredTargetDisplay, EachCameraDrawsIntoItsOwnFaceOfACubeTargetAndAFaceOutsideDrawsNowhere)
{
    AddBox();
    const auto target = LayeredTarget(TEXTURE_CUBE, 6);
    ASSERT_TRUE(target);
    for (int face = 0; face < 6; ++face)
        FaceCamera(target, face, FaceColour(face));
    testing::internal::CaptureStdout();
    for (const int outside : {6, -1})
        FaceCamera(target, outside, Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, testing::HasSubstr("Error: Face 6 is outside the 6 layers of the camera's render target"));
    EXPECT_THAT(printed, testing::HasSubstr("Error: Face -1 is outside the 6 layers of the camera's render target"));
    camera->SetRotation(0.0f, 180.0f, 0.0f); // the window's camera looks away

    ASSERT_TRUE(CaptureDrawnFrame(30));
    for (int face = 0; face < 6; ++face)
    {
        const auto texels = ReadLayer(target, face);
        ASSERT_EQ(texels.size(), size_t(Width) * Height * 8);
        const std::string where = "face " + std::to_string(face);
        ExpectTexel(TexelAt(texels, 1, 1), FaceColour(face), where + " corner");
        ExpectTexel(TexelAt(texels, Width - 2, Height - 2), FaceColour(face), where + " far corner");
        ExpectTexel(TexelAt(texels, Width / 2, Height / 2), Vec4(1.0f, 0.0f, 0.0f, 1.0f), where + " box");
    }
}

// Two cameras draw into faces 4 and 1 of a cube target; the other faces keep the zeros they were made with. A
// pass's intermediate texture made and dropped by a camera leaves nothing that holds the device.
TEST_F(WorldLayeredTargetDisplay, CamerasDrawOnlyIntoTheirFacesAndLeaveTheOthersAlone)
{
    AddBox();
    const auto target = LayeredTarget(TEXTURE_CUBE, 6);
    ASSERT_TRUE(target);
    const auto first = FaceCamera(target, 4, FaceColour(4));
    FaceCamera(target, 1, FaceColour(1));
    camera->SetRotation(0.0f, 180.0f, 0.0f);
    RunOnRenderThread([twin = first->GetRenderCamera()] { twin->ReservedTexture(iVec2(16, 16), 97, 1); });
    ASSERT_TRUE(CaptureDrawnFrame(30));
    for (int face = 0; face < 6; ++face)
    {
        const auto texels = ReadLayer(target, face);
        const bool drawn = face == 1 || face == 4;
        const std::string where = "face " + std::to_string(face);
        ExpectTexel(TexelAt(texels, 1, 1), drawn ? FaceColour(face) : Vec4(0.0f, 0.0f, 0.0f, 0.0f), where + " corner");
        ExpectTexel(TexelAt(texels, Width / 2, Height / 2),
                    drawn ? Vec4(1.0f, 0.0f, 0.0f, 1.0f) : Vec4(0.0f, 0.0f, 0.0f, 0.0f), where + " centre");
    }
}

// A camera whose post-effect chain runs draws through its own targets and copies the chain's result into its face:
// the effect weighs the picture by (0.5, 1, 0.25), so face 3 shows the weighed clear colour and box, and the other
// faces keep their zeros.
TEST_F(WorldLayeredTargetDisplay, AChainsResultIsCopiedIntoTheCamerasFace)
{
    AddBox();
    const auto target = LayeredTarget(TEXTURE_CUBE, 6);
    ASSERT_TRUE(target);
    const std::filesystem::path effectpath =
        std::filesystem::temp_directory_path() / ("vornek-face-weigh-" + std::to_string(::getpid()) + ".fx");
    std::ofstream(effectpath) << R"({"posteffect": {"subpasses": [{"samplers": ["PREVPASS"], "shader": {"float32": )"
                                 R"({"fragment": ")" VORNEK_RENDER_SHADER_DIR R"(/WeighByValues.frag.spv"}}}]}})";
    auto effect = LoadPostEffect(WString(effectpath.string()), LOAD_DEFAULT);
    std::filesystem::remove(effectpath);
    ASSERT_TRUE(effect);
    const auto viewer = FaceCamera(target, 3, FaceColour(3));
    viewer->AddPostEffect(effect);
    const std::array<float, 3> weights = {0.5f, 1.0f, 0.25f};
    for (int n = 0; n < 3; ++n)
        viewer->SetPostEffectParameter(0, n, weights[size_t(n)]);
    viewer->SetPostEffectParameter(0, 4, int32_t(-1));
    camera->SetRotation(0.0f, 180.0f, 0.0f);
    ASSERT_TRUE(CaptureDrawnFrame(30));
    const Vec4 clear = FaceColour(3);
    for (int face = 0; face < 6; ++face)
    {
        const auto texels = ReadLayer(target, face);
        const std::string where = "face " + std::to_string(face);
        if (face != 3)
        {
            ExpectTexel(TexelAt(texels, 1, 1), Vec4(0.0f, 0.0f, 0.0f, 0.0f), where + " corner");
            continue;
        }
        ExpectTexel(TexelAt(texels, 1, 1), Vec4(clear.x * 0.5f, clear.y, clear.z * 0.25f, clear.w), where + " corner");
        ExpectTexel(TexelAt(texels, Width / 2, Height / 2), Vec4(0.5f, 0.0f, 0.0f, 1.0f), where + " box");
    }
}

namespace
{
    class WorldListSerialDisplay : public WorldLayeredTargetDisplay
    {
    };
}

// The instance words on the GPU are those of the newest visibility list taken: a camera list older than the one
// whose serial the manager keeps (as when another world's list was uploaded since) binds and draws nothing, so the
// window shows its clear colour; with the serial back the same list draws the box again. No new list comes in
// between: the culling thread is held off.
TEST_F(WorldListSerialDisplay, ACameraListOlderThanTheUploadedListIsNotDrawn)
{
    AddBox();
    const auto centre = [](const Pixmap& frame) { return At(frame, Width / 2, Height / 2); };
    const auto red = [&](const Pixmap& frame) {
        const auto c = centre(frame);
        return c.r == 255 && c.g == 0 && c.b == 0;
    };
    const auto blue = [&](const Pixmap& frame) {
        const auto c = centre(frame);
        return c.r == 0 && c.g == 0 && c.b == 255;
    };
    const auto drawn = CaptureDrawnFrame(10);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(red(*drawn)) << "the box is drawn";

    std::shared_ptr<Core::CullingThreadManager> culling;
    uint64_t serial = 0, listed = 0;
    RunOnRenderThread([&] {
        culling = std::exchange(manager->culling, nullptr);
        serial = manager->listserial;
        const auto& list = manager->currentrenderworld->visibilitylist;
        ASSERT_TRUE(list);
        listed = list->Find(camera->GetRenderCamera().get())->serial;
        manager->listserial = listed + 1;
    });
    EXPECT_EQ(listed, serial) << "the window's camera has the first camera list of the list";
    const auto stale = CaptureDrawnFrame();
    RunOnRenderThread([&] { manager->listserial = serial; });
    const auto current = CaptureDrawnFrame();
    RunOnRenderThread([&] { manager->culling = culling; });
    ASSERT_TRUE(stale);
    ASSERT_TRUE(current);
    EXPECT_TRUE(blue(*stale)) << "the older list draws nothing over the clear colour";
    EXPECT_EQ(At(*stale, 1, 1).b, 255) << "the frame is presented, cleared";
    EXPECT_TRUE(red(*current)) << "the same list draws once it is the uploaded one";
}
