// A camera's node flag on screen, on the software driver under the validation layers: the flag marks world
// geometry (brushes and terrain carry it), and a camera that carries it draws that geometry alone. Where each thing
// lies on screen comes from the main thread's camera (Camera::Project).

#include "WorldDrawFixture.h"

#include "scene/Brush.h"
#include "scene/Sprite.h"

using namespace Vornek;
using Testing::Colour;

namespace
{
    bool IsBlue(const Colour& c) { return c.r < 30 && c.g < 30 && c.b > 220; }
    bool IsRed(const Colour& c) { return c.r > 200 && c.g < 60 && c.b < 60; }

    class WorldGeometryViewDisplay : public Testing::WorldDrawFixture
    {
    protected:
        Colour Seen(const std::shared_ptr<Pixmap>& picture, const Vec3& point)
        {
            const Vec3 screen = camera->Project(point, framebuffer);
            return At(*picture, int(screen.x), int(screen.y));
        }
    };
}

TEST_F(WorldGeometryViewDisplay, ACameraWithTheNodeFlagDrawsOnlyWorldGeometry)
{
    auto brush = CreateBoxBrush(world, 1, 1, 1);
    ASSERT_TRUE(brush);
    brush->SetPosition(-0.9f, 0, 0);
    entities.push_back(brush);
    auto sprite = CreateSprite(world, 1.0f, 1.0f);
    sprite->SetOffset(-0.5f, -0.5f);
    sprite->SetPosition(0.8f, 0, 0);
    sprite->SetColor(1, 0, 0);
    entities.push_back(sprite);
    const Vec3 brushcentre(-0.9f, 0, -0.5f), spritecentre(0.8f, 0, 0);

    struct Step
    {
        bool flag;
        bool spriteshown;
    };
    for (const Step step : {Step{false, true}, Step{true, false}, Step{false, true}})
    {
        SCOPED_TRACE(step.flag ? "flagged camera" : "plain camera");
        camera->SetNodeFlag(step.flag);
        std::shared_ptr<Pixmap> picture;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            picture = CaptureDrawnFrame(4, [&] { world->Update(); });
            ASSERT_TRUE(picture);
            if (IsRed(Seen(picture, spritecentre)) == step.spriteshown)
                break;
        }
        const Colour atsprite = Seen(picture, spritecentre), atbrush = Seen(picture, brushcentre);
        EXPECT_EQ(IsRed(atsprite), step.spriteshown);
        if (!step.spriteshown)
        {
            EXPECT_TRUE(IsBlue(atsprite)) << "the sprite leaves the background";
        }
        EXPECT_FALSE(IsBlue(atbrush)) << "the brush is drawn either way";
    }
}
