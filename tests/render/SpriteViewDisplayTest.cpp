// Sprites on screen, on the software driver under the validation layers: each view mode turns the quad towards the
// camera (all of it, or about its own x, y or z axis only) and a clip region cuts it to a rectangle of the view's
// pixels, in the depth pre-pass as in the colour pass. The expected pictures come from the main thread's camera:
// the quad's axes are turned here by rotations about the fixed axis (not the shaders' cross products), and every
// pixel's ray is met with the turned quad.

#include "PixelCoverage.h"

#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "scene/Sprite.h"

#include <cmath>

using namespace Vornek;
using Testing::Colour;
using Testing::Shown;
using Testing::WorldRectangle;

namespace
{
    constexpr int Side = 96;
    constexpr float HalfWidth = 1.2f, HalfHeight = 0.9f;

    Vec3 Rows(const Mat4& m, int row) { return (&m.i)[row].xyz(); }

    // v turned about the unit axis by the angle (Rodrigues' formula).
    Vec3 TurnAbout(const Vec3& v, const Vec3& axis, float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        return v * c + axis.Cross(v) * s + axis * (axis.Dot(v) * (1.0f - c));
    }

    // The angle that turns `from` onto the part of `to` across the unit axis, about that axis.
    float AngleAbout(const Vec3& from, const Vec3& to, const Vec3& axis)
    {
        const Vec3 across = to - axis * axis.Dot(to);
        return std::atan2(from.Cross(across).Dot(axis), from.Dot(across));
    }

    // The sprite's x and y axes (with its scale) as the view mode should turn them for the camera.
    std::pair<Vec3, Vec3> TurnedAxes(const Mat4& sprite, const Mat4& camera, SpriteViewMode mode)
    {
        const Vec3 i = Rows(sprite, 0), j = Rows(sprite, 1), k = Rows(sprite, 2);
        const float si = i.Length(), sj = j.Length();
        const Vec3 ui = i.Normalize(), uj = j.Normalize(), uk = k.Normalize();
        const Vec3 right = Rows(camera, 0).Normalize(), up = Rows(camera, 1).Normalize();
        const Vec3 forward = Rows(camera, 2).Normalize();
        switch (mode)
        {
        case SPRITEVIEW_BILLBOARD:
            return {right * si, up * sj};
        case SPRITEVIEW_XROTATION:
            return {i, TurnAbout(uj, ui, AngleAbout(uk, forward, ui)) * sj};
        case SPRITEVIEW_YROTATION:
            return {TurnAbout(ui, uj, AngleAbout(uk, forward, uj)) * si, j};
        case SPRITEVIEW_ZROTATION: {
            const float angle = AngleAbout(uj, up, uk);
            return {TurnAbout(ui, uk, angle) * si, TurnAbout(uj, uk, angle) * sj};
        }
        default:
            return {i, j};
        }
    }

    bool IsRed(const Colour& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
    bool IsBlue(const Colour& c) { return c.r < 30 && c.g < 30 && c.b > 220; }
    bool IsGreen(const Colour& c) { return c.r < 60 && c.g > 200 && c.b < 60; }

    struct Pose
    {
        const char* name;
        Vec3 position, rotation;
    };
    const Pose Poses[] = {
        {"turned", Vec3(0, 0, -3), Vec3(0, 14, 0)},
        {"tilted", Vec3(0, 0, -3), Vec3(18, 0, 25)},
        {"off-centre", Vec3(1.1f, 0.7f, -3), Vec3(0, 0, 0)},
    };

    class SpriteViewDisplay : public Testing::WorldDrawFixture
    {
    protected:
        SpriteViewDisplay() : WorldDrawFixture(Side, Side) {}

        // A red 2.4 x 1.8 sprite centred on its origin, turned and scaled so that its own axes are not the world's.
        std::shared_ptr<Sprite> RedSprite()
        {
            auto sprite = CreateSprite(world, 2 * HalfWidth, 2 * HalfHeight);
            sprite->SetOffset(-HalfWidth, -HalfHeight);
            sprite->SetRotation(30, 55, 15);
            sprite->SetScale(1.25f, 0.8f, 1.0f);
            sprite->SetColor(1, 0, 0);
            entities.push_back(sprite);
            return sprite;
        }

        void Place(const Pose& pose)
        {
            camera->SetPosition(pose.position, true);
            camera->SetRotation(pose.rotation, true);
        }

        WorldRectangle Expected(const Sprite& sprite, SpriteViewMode mode)
        {
            const auto [u, v] = TurnedAxes(sprite.GetMatrix(true), camera->GetMatrix(true), mode);
            return {sprite.GetPosition(true), u * HalfWidth, v * HalfHeight};
        }

        Shown ShownAt(int x, int y, const std::vector<WorldRectangle>& rectangles)
        {
            return Testing::ShownAt(*camera, framebuffer, x, y, rectangles);
        }

        // Captures frames (the world updated between them) until one agrees with the expected coverage or the
        // tries run out; returns the last check.
        template <class Expected, class IsObject, class IsBackground>
        Testing::CoverageCheck CaptureAgreeing(Expected&& expected, IsObject&& isobject, IsBackground&& isbackground)
        {
            const auto capture = [&] { return CaptureDrawnFrame(4, [&] { world->Update(); }); };
            return Testing::CaptureUntilCovered(capture, expected, isobject, isbackground);
        }

        void CheckClipRegionCutsInEveryPass();
        void CheckClipRegionUnderViewport();
    };

    // The device opened as one without clip distances.
    class SpriteViewWithoutClipDistancesDisplay : public SpriteViewDisplay
    {
    protected:
        void SetUp() override
        {
            environment.Manager()->deviceclipdistance = false;
            SpriteViewDisplay::SetUp();
        }
    };
}

// Every mode from three camera poses; the default mode (no turning) is the control that shows the others differ.
TEST_F(SpriteViewDisplay, EachViewModeTurnsTheQuadTowardsTheCamera)
{
    camera->SetDepthPrepass(true);
    const auto sprite = RedSprite();
    const SpriteViewMode modes[] = {SPRITEVIEW_DEFAULT, SPRITEVIEW_BILLBOARD, SPRITEVIEW_XROTATION,
                                    SPRITEVIEW_YROTATION, SPRITEVIEW_ZROTATION};
    const char* names[] = {"default", "billboard", "x rotation", "y rotation", "z rotation"};
    for (const Pose& pose : Poses)
    {
        Place(pose);
        world->Update();
        for (const SpriteViewMode mode : modes)
        {
            SCOPED_TRACE(std::string(pose.name) + ", " + names[mode]);
            sprite->SetViewMode(mode);
            const std::vector<WorldRectangle> turned{Expected(*sprite, mode)};
            const std::vector<WorldRectangle> unturned{Expected(*sprite, SPRITEVIEW_DEFAULT)};
            int differing = 0;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x)
                {
                    const Shown a = ShownAt(x, y, turned), b = ShownAt(x, y, unturned);
                    differing += a != Shown::Unsure && b != Shown::Unsure && a != b;
                }
            if (mode != SPRITEVIEW_DEFAULT)
            {
                EXPECT_GT(differing, 20) << "the pose must tell the mode from no turning";
            }

            const auto check = CaptureAgreeing([&](int x, int y) { return ShownAt(x, y, turned); }, IsRed, IsBlue);
            EXPECT_EQ(check.wrong, 0) << check.firstwrong;
            EXPECT_GT(check.objects, 300);
            EXPECT_GT(check.backgrounds, 1000);
        }
    }
}

// A billboard clipped to a rectangle of pixels in front of a green backdrop: inside the rectangle the sprite shows,
// outside it the backdrop does, so the pre-pass left no depth of the cut part behind. The clip keeps the view mode.
void SpriteViewDisplay::CheckClipRegionCutsInEveryPass()
{
    camera->SetDepthPrepass(true);
    auto backdrop = CreateSprite(world, 16, 16);
    backdrop->SetOffset(-8, -8);
    backdrop->SetPosition(0, 0, 2);
    backdrop->SetColor(0, 1, 0);
    entities.push_back(backdrop);
    const auto sprite = RedSprite();
    sprite->SetViewMode(SPRITEVIEW_BILLBOARD);
    const iVec4 region(30, 20, 28, 40);
    sprite->SetClipRegion(region);
    Place(Poses[0]);
    world->Update();

    const std::vector<WorldRectangle> front{Expected(*sprite, SPRITEVIEW_BILLBOARD)};
    const std::vector<WorldRectangle> back{{backdrop->GetPosition(true), Vec3(8, 0, 0), Vec3(0, 8, 0)}};
    const auto inside = [&](int x, int y) {
        return x >= region.x && x < region.x + region.z && y >= region.y && y < region.y + region.w;
    };
    int cut = 0;
    const auto expected = [&](int x, int y) {
        const Shown sprited = ShownAt(x, y, front);
        if (ShownAt(x, y, back) != Shown::Object)
            return Shown::Unsure;
        if (sprited == Shown::Object && inside(x, y))
            return Shown::Object;
        if (sprited == Shown::Background || !inside(x, y))
            return Shown::Background;
        return Shown::Unsure;
    };
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            cut += ShownAt(x, y, front) == Shown::Object && !inside(x, y);
    ASSERT_GT(cut, 100) << "the region must cut away part of the sprite";

    const auto check = CaptureAgreeing(expected, IsRed, IsGreen);
    EXPECT_EQ(check.wrong, 0) << check.firstwrong;
    EXPECT_GT(check.objects, 300);
    EXPECT_GT(check.backgrounds, 1000);
}

TEST_F(SpriteViewDisplay, AClipRegionCutsTheSpriteToItsPixelsInEveryPass)
{
    CheckClipRegionCutsInEveryPass();
}

// A camera with a viewport measures a clip region from the viewport's top-left corner in the window's pixels: the
// region keeps its size in pixels and moves with the viewport, instead of stretching with it. The red sprite fills
// the whole view, so a pixel of the viewport shows red exactly when it lies in the region moved by the viewport's
// corner; pixels outside the viewport are not judged.
void SpriteViewDisplay::CheckClipRegionUnderViewport()
{
    const iVec4 viewport(40, 24, 48, 64);
    camera->SetViewport(viewport);
    auto sprite = CreateSprite(world, 40, 40);
    sprite->SetOffset(-20, -20);
    sprite->SetPosition(0, 0, 2);
    sprite->SetColor(1, 0, 0);
    entities.push_back(sprite);
    const iVec4 region(6, 10, 20, 30);
    sprite->SetClipRegion(region);
    world->Update();

    const auto within = [](int x, int y, const iVec4& rect) {
        return x >= rect.x && x < rect.x + rect.z && y >= rect.y && y < rect.y + rect.w;
    };
    const auto expected = [&](int x, int y) {
        if (!within(x, y, viewport))
            return Shown::Unsure;
        return within(x - viewport.x, y - viewport.y, region) ? Shown::Object : Shown::Background;
    };
    const auto check = CaptureAgreeing(expected, IsRed, IsBlue);
    EXPECT_EQ(check.wrong, 0) << check.firstwrong;
    EXPECT_EQ(check.objects, region.z * region.w);
    EXPECT_EQ(check.backgrounds, viewport.z * viewport.w - region.z * region.w);
}

TEST_F(SpriteViewDisplay, AClipRegionUnderAViewportIsMeasuredFromTheViewportsCorner)
{
    CheckClipRegionUnderViewport();
}

// On a device without clip distances the surface shaders cut clip regions in the fragment stage, the depth pre-pass
// too (it then draws with the colour shaders): the same pictures.
TEST_F(SpriteViewWithoutClipDistancesDisplay, AClipRegionCutsTheSpriteInTheFragmentStageInEveryPass)
{
    CheckClipRegionCutsInEveryPass();
    ASSERT_TRUE(manager->device);
    EXPECT_FALSE(manager->device->clipdistance);
}

TEST_F(SpriteViewWithoutClipDistancesDisplay, AClipRegionUnderAViewportIsCutInTheFragmentStage)
{
    CheckClipRegionUnderViewport();
    ASSERT_TRUE(manager->device);
    EXPECT_FALSE(manager->device->clipdistance);
}
