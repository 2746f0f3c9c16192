// A camera drawing into a texture buffer with several colour attachments, through World::Render on the software
// driver under the validation layers: every attachment is cleared, drawn and captured. The shipped surface shaders
// write their colour into attachment 0, the surface normal into 1 and occlusion, roughness and metalness into 2;
// each captured attachment is checked pixel by pixel against a ray test of the scene on the CPU.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    using Texel = std::array<float, 4>;

    struct Box
    {
        Vec3 low, high;
        Vec3 colour;
    };

    // What a ray meets first: the box and the outward normal of the face it enters by.
    struct Hit
    {
        int box = -1;
        Vec3 normal;
        bool operator==(const Hit& other) const
        {
            return box == other.box && normal.x == other.normal.x && normal.y == other.normal.y &&
                   normal.z == other.normal.z;
        }
    };

    std::optional<std::pair<float, Vec3>> Enter(const Vec3& origin, const Vec3& direction, const Box& box)
    {
        float enter = -1e30f, leave = 1e30f;
        Vec3 normal;
        const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
        const float low[3] = {box.low.x, box.low.y, box.low.z}, high[3] = {box.high.x, box.high.y, box.high.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(d[axis]) < 1e-9f)
            {
                if (o[axis] < low[axis] || o[axis] > high[axis])
                    return std::nullopt;
                continue;
            }
            float t0 = (low[axis] - o[axis]) / d[axis], t1 = (high[axis] - o[axis]) / d[axis];
            float side = -1.0f;
            if (t0 > t1)
            {
                std::swap(t0, t1);
                side = 1.0f;
            }
            if (t0 > enter)
            {
                enter = t0;
                normal = Vec3(axis == 0 ? side : 0.0f, axis == 1 ? side : 0.0f, axis == 2 ? side : 0.0f);
            }
            leave = std::min(leave, t1);
        }
        if (enter > leave || enter <= 0.0f)
            return std::nullopt;
        return std::make_pair(enter, normal);
    }

    class WorldTextureBufferDisplay : public Testing::WorldDrawFixture
    {
    protected:
        // What the camera sees through a point of the picture.
        Hit Trace(float x, float y) const
        {
            const Vec3 near = viewer->UnProject(Vec3(x, y, 1.0f), framebuffer);
            const Vec3 far = viewer->UnProject(Vec3(x, y, 2.0f), framebuffer);
            Hit hit;
            float nearest = 1e30f;
            for (size_t n = 0; n < boxes.size(); ++n)
                if (const auto entered = Enter(near, far - near, boxes[n]); entered && entered->first < nearest)
                {
                    nearest = entered->first;
                    hit = {int(n), entered->second};
                }
            return hit;
        }

        // The pixel's answer when the whole pixel sees the same face, else none.
        std::optional<Hit> Clear(int x, int y) const
        {
            const Hit centre = Trace(float(x) + 0.5f, float(y) + 0.5f);
            for (const auto& [dx, dy] : {std::pair{0.05f, 0.05f}, {0.95f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}})
                if (!(Trace(float(x) + dx, float(y) + dy) == centre))
                    return std::nullopt;
            return centre;
        }

        // What each attachment holds where the pixel sees `hit`: the surface's own colour (unlit), its normal, and
        // occlusion, roughness and metalness as the unlit shaders give them; the camera's clear colour and zeros
        // elsewhere.
        std::array<Texel, 3> Expected(const Hit& hit) const
        {
            if (hit.box < 0)
                return {Texel{0, 0, 1, 1}, Texel{0, 0, 0, 0}, Texel{0, 0, 0, 0}};
            const Vec3& c = boxes[size_t(hit.box)].colour;
            return {Texel{c.x, c.y, c.z, 1}, Texel{hit.normal.x, hit.normal.y, hit.normal.z, 1}, Texel{1, 1, 0, 1}};
        }

        static Texel At(const Pixmap& pixmap, int x, int y)
        {
            std::array<uint16_t, 4> halves;
            std::memcpy(halves.data(),
                        reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                            (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 8,
                        8);
            Texel texel;
            for (size_t n = 0; n < 4; ++n)
                texel[n] = float(Imath::half(Imath::half::FromBits, halves[n]));
            return texel;
        }

        void AddBox(const Vec3& centre, const Vec3& colour)
        {
            auto model = CreateBox(world);
            model->SetPosition(centre);
            model->SetColor(colour.x, colour.y, colour.z);
            model->SetMaterial(material);
            models.push_back(model);
            boxes.push_back({centre - Vec3(0.5f), centre + Vec3(0.5f), colour});
        }

        void TearDown() override
        {
            material.reset();
            viewer.reset();
            Testing::WorldDrawFixture::TearDown();
        }

        std::shared_ptr<Material> material;
        // The camera drawing into the buffer, placed as the fixture's camera was.
        std::shared_ptr<Camera> viewer;
        std::vector<Box> boxes;
    };
}

TEST_F(WorldTextureBufferDisplay, EveryColourAttachmentIsDrawnAsTheRayTestSaysAndACaptureGivesTheFirst)
{
    material = CreateMaterial();
    material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
    held.push_back(material);
    // Off the axis, each box shows its front and the side turned to the middle.
    AddBox(Vec3(-1.1f, 0.4f, -1.0f), Vec3(1.0f, 0.0f, 0.0f));
    AddBox(Vec3(1.1f, -0.4f, -1.0f), Vec3(0.0f, 1.0f, 0.0f));
    auto target = CreateTextureBuffer(Width, Height, 3);
    ASSERT_TRUE(target);
    held.push_back(target);
    viewer = HeadlessTwinCamera(target);
    entities.push_back(viewer);
    // The window's camera looks away.
    camera->SetRotation(0.0f, 180.0f, 0.0f);

    // Once the window shows frames drawn from the scene's lists, the buffer's camera has drawn it too.
    ASSERT_TRUE(CaptureDrawnFrame(30));
    target->Capture();
    std::vector<std::shared_ptr<Pixmap>> pictures;
    const auto start = std::chrono::steady_clock::now();
    while (pictures.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    {
        world->Render(framebuffer);
        pictures = target->GetCaptures();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Settle();
    // One capture gives one picture, of the first colour attachment; the further attachments are read from the GPU.
    ASSERT_EQ(pictures.size(), 1u) << "one picture a capture";
    for (int slot = 1; slot < 3; ++slot)
    {
        std::vector<uint8_t> texels;
        RunOnRenderThread([&] {
            texels = manager->device->ReadTexture(target->GetColorAttachment(slot)->rendertexture, 0, 0);
        });
        pictures.push_back(CreatePixmap(Width, Height, TEXTURE_RGBA16, Testing::Bytes(texels)));
    }
    for (const auto& picture : pictures)
    {
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->size, iVec2(Width, Height));
        ASSERT_EQ(int(picture->format), int(TEXTURE_RGBA16));
    }

    int checked = 0, sides = 0, background = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const auto hit = Clear(x, y);
            if (!hit)
                continue;
            ++checked;
            background += hit->box < 0 ? 1 : 0;
            sides += hit->box >= 0 && hit->normal.z == 0.0f ? 1 : 0;
            const auto expected = Expected(*hit);
            for (size_t slot = 0; slot < 3; ++slot)
            {
                const Texel got = At(*pictures[slot], x, y);
                for (size_t channel = 0; channel < 4; ++channel)
                    ASSERT_NEAR(got[channel], expected[slot][channel], 2e-3f)
                        << "attachment " << slot << " channel " << channel << " at " << x << ", " << y;
            }
        }
    // The picture holds the background, both boxes' fronts and sides.
    EXPECT_GT(background, Width * Height / 4);
    EXPECT_GT(sides, 40);
    EXPECT_GT(checked - background - sides, 200);
}

// Colour slot 1 starts cleared in every pass, whatever the camera's clear mode: with the colour left uncleared the
// first attachment keeps the box drawn before it moved away, while the second (where the box's normal was written)
// holds zeros again.
TEST_F(WorldTextureBufferDisplay, ColourSlotOneStartsClearedInEveryPassWhateverTheClearMode)
{
    material = CreateMaterial();
    material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
    held.push_back(material);
    AddBox(Vec3(0.0f, 0.0f, -1.0f), Vec3(1.0f, 0.0f, 0.0f));
    auto target = CreateTextureBuffer(Width, Height, 2);
    ASSERT_TRUE(target);
    held.push_back(target);
    viewer = HeadlessTwinCamera(target);
    viewer->SetClearMode(CLEAR_DEPTH);
    entities.push_back(viewer);
    camera->SetRotation(0.0f, 180.0f, 0.0f);
    const auto centre = [&](int slot) {
        std::vector<uint8_t> texels;
        RunOnRenderThread([&] {
            texels = manager->device->ReadTexture(target->GetColorAttachment(slot)->rendertexture, 0, 0);
        });
        return At(*CreatePixmap(Width, Height, TEXTURE_RGBA16, Testing::Bytes(texels)), Width / 2, Height / 2);
    };
    ASSERT_TRUE(CaptureDrawnFrame(30));
    ASSERT_NEAR(centre(0)[0], 1.0f, 2e-3f) << "the box is drawn";
    ASSERT_NEAR(centre(1)[2], -1.0f, 2e-3f) << "its normal is written into slot 1";

    models.front()->SetPosition(Vec3(100.0f, 100.0f, 100.0f));
    ASSERT_TRUE(CaptureDrawnFrame(30));
    EXPECT_NEAR(centre(0)[0], 1.0f, 2e-3f) << "slot 0 is not cleared: it keeps the box";
    for (const float channel : centre(1))
        EXPECT_EQ(channel, 0.0f) << "slot 1 starts cleared";
}
