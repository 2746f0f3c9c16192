// An interface drawn in a world: widgets' blocks become sprites placed, coloured and clipped like the blocks, and
// sprites share materials per texture and transparency. Render commands go to a recording render thread.

#include "InterfaceFixture.h"
#include "WorldInterfaceFixture.h"

#include "../support/RecordingRenderThread.h"
#include "image/Font.h"
#include "image/Material.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Sprite.h"
#include "scene/World.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Adds a lookup from a widget's block to the sprite built for it. Entities share the index of
    // their blocks, and the result is null when the index is past the end or the entry holds no
    // sprite.
    class Interface3D : public WorldInterfaceFixture
    {
    protected:
        std::shared_ptr<Sprite> SpriteOf(const Widget& widget, std::size_t block)
        {
            return block < widget.entities.size() ? std::dynamic_pointer_cast<Sprite>(widget.entities[block]) : nullptr;
        }
    };
}

TEST_F(Interface3D, TheWorldKeepsItsInterfacesWeaklyAndEmptiesTheRebuildQueue)
{
    EXPECT_FALSE(CreateInterface(world, nullptr, iVec2(10, 10)));
    EXPECT_FALSE(CreateInterface(std::shared_ptr<World>(), font, iVec2(10, 10)));
    // The two refused calls registered nothing, so the fixture's own interface is the only entry.
    ASSERT_EQ(world->interfaces.size(), 1u);
    EXPECT_GT(ui->CountQueuedRebuilds(), 0u);
    world->RedrawInterfaces();
    EXPECT_EQ(ui->CountQueuedRebuilds(), 0u);
    ASSERT_TRUE(SpriteOf(*ui->root, 0));
    std::weak_ptr<Interface> gone = ui;
    // Drops the last strong reference. Had the world or a sprite kept another, the weak pointer
    // would not expire.
    ui.reset();
    EXPECT_TRUE(gone.expired());
    // The expired entry is removed during this redraw, not when the interface dies.
    world->RedrawInterfaces();
    EXPECT_TRUE(world->interfaces.empty());
}

TEST_F(Interface3D, BlocksBecomeSpritesPlacedWithYUpwards)
{
    auto panel = CreatePanel(30, 40, 100, 20, ui->root);
    auto label = CreateLabel("Hello", 0, 0, 100, 20, panel);
    world->RedrawInterfaces();
    const auto background = SpriteOf(*panel, 0);
    ASSERT_TRUE(background);
    EXPECT_FALSE(background->font);
    EXPECT_EQ(background->size, iVec2(100, 20));
    // Widgets count y down from the top and sprites count it up from the bottom, so the lower edge
    // lies at 600 - 20 - 40 = 540. The z value is compared with itself and so left unchecked.
    EXPECT_EQ(background->GetPosition(), Vec3(30, 600 - 20 - 40, background->GetPosition().z));
    EXPECT_FALSE(SpriteOf(*panel, 4)) << "an empty caption has no sprite";
    const auto text = SpriteOf(*label, 0);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->font);
    EXPECT_EQ(text->fontsize, 14);
    EXPECT_EQ(text->text, u"Hello");

    // A colour change keeps the sprite; a size change replaces it.
    panel->SetColor(1, 0, 0, 1, WIDGETCOLOR_BACKGROUND);
    world->RedrawInterfaces();
    EXPECT_EQ(SpriteOf(*panel, 0), background);
    EXPECT_EQ(background->GetColor(), Vec4(1, 0, 0, 1));
    panel->SetShape(30, 40, 120, 20);
    world->RedrawInterfaces();
    // The old sprite is still held by background, so a new one cannot reuse its address and pass
    // for the same object.
    EXPECT_NE(SpriteOf(*panel, 0), background);
    EXPECT_EQ(SpriteOf(*panel, 0)->size, iVec2(120, 20));

    label->SetText("Bye");
    world->RedrawInterfaces();
    EXPECT_EQ(SpriteOf(*label, 0), text) << "a new text lays out the same sprite again";
    EXPECT_EQ(text->text, u"Bye");
}

TEST_F(Interface3D, HiddenWidgetsHideTheirSpritesAndMaterialsAreShared)
{
    auto a = CreatePanel(0, 0, 50, 50, ui->root);
    auto b = CreatePanel(60, 0, 50, 50, ui->root);
    auto glass = CreatePanel(120, 0, 50, 50, ui->root);
    // Half alpha makes this panel transparent, which is what separates its material from that of
    // the other two.
    glass->SetColor(1, 1, 1, 0.5f, WIDGETCOLOR_BACKGROUND);
    world->RedrawInterfaces();
    // Stops the test here if a sprite is missing, because the next lines dereference them.
    ASSERT_TRUE(SpriteOf(*a, 0) && SpriteOf(*b, 0) && SpriteOf(*glass, 0));
    EXPECT_EQ(SpriteOf(*a, 0)->GetMaterial(), SpriteOf(*b, 0)->GetMaterial());
    EXPECT_NE(SpriteOf(*a, 0)->GetMaterial(), SpriteOf(*glass, 0)->GetMaterial());

    a->Hide();
    world->RedrawInterfaces();
    // Hiding sets a flag on the existing sprite, which stays in the entity list. The flag is
    // applied by the redraw.
    EXPECT_TRUE(SpriteOf(*a, 0)->GetHidden());
    a->Show();
    world->RedrawInterfaces();
    EXPECT_FALSE(SpriteOf(*a, 0)->GetHidden());
}

TEST_F(Interface3D, SpritesAreClippedToTheParentsClientAreaWithoutTouchingTheWidgetsClip)
{
    auto panel = CreatePanel(10, 10, 100, 60, ui->root);
    panel->SetPadding(5, 5, 5, 5);
    auto child = CreatePanel(80, 0, 40, 20, panel);
    const iVec4 local = child->cliprect;
    // Padding leaves the panel a client width of 100 - 5 - 5 = 90, and the child starts at 80, so
    // 10 of its 40 columns show. Its 20 rows fit.
    EXPECT_EQ(local, iVec4(0, 0, 10, 20));
    world->RedrawInterfaces();
    const auto sprite = SpriteOf(*child, 0);
    ASSERT_TRUE(sprite);
    // In interface coordinates the child starts at 10 + 5 + 80 = 95 and 10 + 5 = 15. The region is
    // 9 wide here, against 10 in the local clip, because its right bound is column 104.
    EXPECT_EQ(sprite->GetClipRegion(), iVec4(95, 15, 104 - 95, 35 - 15));
    EXPECT_EQ(child->cliprect, local) << "building the sprites leaves the widget's own clip alone";
    // One redraw with nothing changed and one after the child is queued again. Offsets written
    // back into the widget's clip would add up over these passes and show in the last check.
    world->RedrawInterfaces();
    child->Redraw();
    world->RedrawInterfaces();
    EXPECT_EQ(child->cliprect, local);
}
