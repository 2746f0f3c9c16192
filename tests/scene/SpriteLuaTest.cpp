// Sprites from scripts: the factories and their overloads, the usertype's members and the view-mode constants.

#include "SceneLuaSupport.h"
#include "../support/TempFolder.h"

#include "image/DdsWriter.h"
#include "image/Font.h"
#include "image/Pixmap.h"
#include "scene/Mesh.h"
#include "scene/Sprite.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Runs short Lua snippets against the bound sprite functions and checks the C++ objects that
    // come back. Eval turns a snippet's return value into a C++ type, and ErrorOf gives a
    // non-empty string when a call fails. Globals set in one call stay in the Lua state, so later
    // snippets of the same test can read them. The font is loaded before each test and handed to
    // the scripts the same way.
    class SpriteLuaTest : public SceneLuaTest
    {
    protected:
        void SetUp() override
        {
            // A fatal assertion inside the base SetUp only returns from that function; this
            // wrapper stops here too, before lua is used.
            ASSERT_NO_FATAL_FAILURE(SceneLuaTest::SetUp());
            font = LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
            ASSERT_TRUE(font);
            lua->set("font", font);
        }

        std::shared_ptr<Font> font;
    };

    TEST_F(SpriteLuaTest, TheFactoriesChooseTheirFormByTheArguments)
    {
        auto filled = Eval<std::shared_ptr<Sprite>>("return CreateSprite(world, 100, 50)");
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->size, iVec2(100, 50));
        EXPECT_EQ(filled->mesh->primitivetype, MESH_TRIANGLES);
        EXPECT_EQ(filled->GetWorld(), world);

        // The fourth argument switches the same rectangle from triangles to lines.
        auto outline = Eval<std::shared_ptr<Sprite>>("return CreateSprite(world, 100, 50, true)");
        EXPECT_EQ(outline->mesh->primitivetype, MESH_LINES);

        // A first argument that is not a world raises no error; the sprite is made without one.
        auto loose = Eval<std::shared_ptr<Sprite>>("return CreateSprite('not a world', 4, 4)");
        EXPECT_FALSE(loose->GetWorld());

        auto text = Eval<std::shared_ptr<Sprite>>("return CreateSprite(world, font, 'Hi', 15)");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text, u"Hi");
        EXPECT_EQ(text->alignment, 0);
        EXPECT_EQ(text->linespacing, 1.5f);
        // Two glyphs with four vertices each give 8.
        EXPECT_EQ(text->mesh->vertices.size(), 8u);
        auto centred = Eval<std::shared_ptr<Sprite>>("return CreateSprite(world, font, 'Hi', 15, TEXT_CENTER)");
        EXPECT_EQ(centred->alignment, 1);

        // The fourth argument of the rectangle form is a boolean; a number matches no form.
        EXPECT_NE(ErrorOf("CreateSprite(world, 100, 50, 1)"), "");
        EXPECT_NE(ErrorOf("CreateSprite(world)"), "");
    }

    TEST_F(SpriteLuaTest, LoadSpriteTakesAPathWithOrWithoutFlagsOrAStream)
    {
        TempFolder folder;
        const std::string path = folder.Path("tile.dds");
        ASSERT_TRUE(SaveTexture(WString(path), TEXTURE_2D, {CreatePixmap(16, 8, TEXTURE_RGBA)}, 1, SAVE_QUIET));
        // Passing the path as a global avoids quoting it inside the Lua source.
        lua->set("path", path);
        auto sprite = Eval<std::shared_ptr<Sprite>>("return LoadSprite(world, path)");
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->size, iVec2(16, 8));
        EXPECT_TRUE(Eval<std::shared_ptr<Sprite>>("return LoadSprite(world, path, 0)"));
        EXPECT_TRUE(Eval<bool>("return LoadSprite(world, ReadFile(path)) ~= nil"));
        EXPECT_NE(ErrorOf("LoadSprite(world, ReadFile(path), 0)"), "") << "a stream takes no flags";
    }

    TEST_F(SpriteLuaTest, MembersAndConstants)
    {
        // The numbers themselves matter, because a scene record stores the view mode as a number.
        EXPECT_EQ(Eval<int>("return SPRITEVIEW_DEFAULT"), 0);
        EXPECT_EQ(Eval<int>("return SPRITEVIEW_BILLBOARD"), 1);
        EXPECT_EQ(Eval<int>("return SPRITEVIEW_XROTATION"), 2);
        EXPECT_EQ(Eval<int>("return SPRITEVIEW_YROTATION"), 3);
        EXPECT_EQ(Eval<int>("return SPRITEVIEW_ZROTATION"), 4);

        // The snippet leaves label and box behind as globals for the checks below; note is a field
        // the script itself adds to the sprite.
        lua->script(R"(
            label = CreateSprite(world, font, 'one', 15)
            label:SetText('two')
            label:SetViewMode(SPRITEVIEW_BILLBOARD)
            label:SetClipRegion(iVec4(1, 2, 3, 4))
            label.note = 'kept'
            box = CreateSprite(world, 30, 20)
        )");
        auto label = Eval<std::shared_ptr<Sprite>>("return label");
        EXPECT_EQ(label->text, u"two");
        EXPECT_EQ(label->GetViewMode(), SPRITEVIEW_BILLBOARD);
        EXPECT_EQ(label->GetClipRegion(), iVec4(1, 2, 3, 4));
        EXPECT_EQ(Eval<std::string>("return label.note"), "kept");
        // Packs both sides into one integer: 30 * 100 + 20 = 3020.
        EXPECT_EQ(Eval<int>("return box.size.x * 100 + box.size.y"), 3020);
        EXPECT_EQ(Eval<int>("return box.mesh:CountVertices()"), 4);
        EXPECT_TRUE(Eval<bool>("return box:GetPosition() ~= nil")) << "the entity's members are there too";
        // 9 lies outside the modes 0 to 4 checked above, so the call must raise an error.
        EXPECT_NE(ErrorOf("box:SetViewMode(9)"), "");
    }

    // A sprite made with no arguments is bare but safe: shared-owned, no world, no mesh.
    TEST_F(SpriteLuaTest, ABareSpriteFromTheConstructor)
    {
        // SetText leaves the text empty here, while the view mode is kept. Nothing looks at the
        // copy afterwards; Copy only has to run without a script error.
        lua->script(R"(
            bare = Sprite.new()
            bare:SetText('ignored')
            bare:SetViewMode(SPRITEVIEW_ZROTATION)
            bare:SetPosition(1, 2, 3)
            copy = bare:Copy()
        )");
        auto bare = Eval<std::shared_ptr<Sprite>>("return bare");
        ASSERT_TRUE(bare);
        EXPECT_FALSE(bare->mesh);
        EXPECT_FALSE(bare->GetWorld());
        EXPECT_TRUE(bare->text.empty());
        EXPECT_EQ(bare->GetViewMode(), SPRITEVIEW_ZROTATION);
        EXPECT_NO_THROW(bare->Self());
        // The empty mesh pointer has to reach Lua as nil, so that scripts can test for it.
        EXPECT_TRUE(Eval<bool>("return bare.mesh == nil"));
    }
}
