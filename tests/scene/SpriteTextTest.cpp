// Text sprites laid out with DejaVu Sans at 15 pixels: line placement for each alignment, missing characters, the
// shared text material and replacing the text of an existing sprite.

#include "SceneTestSupport.h"

#include "gui/WindowStyle.h"
#include "image/Font.h"
#include "image/Material.h"
#include "math/ScalarMath.h"
#include "render/RenderModel.h"
#include "render/vulkan/TwinTrace.h"
#include "scene/Mesh.h"
#include "scene/Sprite.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    constexpr int Size = 15;
    constexpr float Spacing = 1.5f;

    class SpriteTextTest : public SceneTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
            font = LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
            ASSERT_TRUE(font) << "DejaVu Sans is part of the build machine's fonts";
            H = font->GetHeight(Size);
            ASSERT_GT(H, 0.0f);
        }

        const Font::Glyph& GlyphOf(char16_t c) { return font->glyphs[Size].at(c); }

        // Corner 0 (bottom left) of quad n.
        static Vec3 Corner(const Sprite& sprite, size_t quad)
        {
            return sprite.mesh->GetVertexPosition(uint32_t(quad * 4));
        }

        // Where quad n's character stands: its bottom-left corner less the glyph's drop below the baseline.
        float Baseline(const Sprite& sprite, size_t quad, char16_t c)
        {
            const auto& glyph = GlyphOf(c);
            return Corner(sprite, quad).y - float(glyph.bearingy - glyph.height);
        }

        std::shared_ptr<Sprite> Text(const WString& text, int alignment = TEXT_LEFT)
        {
            return CreateSprite(world, font, text, Size, alignment, Spacing);
        }

        size_t Quads(const Sprite& sprite) { return sprite.mesh->vertices.size() / 4; }

        std::shared_ptr<Font> font;
        float H = 0.0f;
    };

    TEST_F(SpriteTextTest, EachLineStandsOneSpacingBelowTheOneBeforeAndStartsAtPenZero)
    {
        auto sprite = Text(u"A\nB");
        ASSERT_TRUE(sprite);
        ASSERT_EQ(Quads(*sprite), 2u);
        EXPECT_NEAR(Baseline(*sprite, 0, u'A'), -H, 0.5f) << "the first line hangs below y = 0";
        EXPECT_NEAR(Baseline(*sprite, 1, u'B'), -H - H * Spacing, 1.0f);
        EXPECT_EQ(Corner(*sprite, 0).x, float(GlyphOf(u'A').bearingx));
        EXPECT_EQ(Corner(*sprite, 1).x, float(GlyphOf(u'B').bearingx));
        const auto& a = GlyphOf(u'A');
        EXPECT_EQ(sprite->mesh->GetVertexPosition(2) - Corner(*sprite, 0), Vec3(float(a.width), float(a.height), 0));
        EXPECT_EQ(sprite->mesh->GetVertexTexCoords(0), Vec2(a.uv.x, a.uv.w));
        EXPECT_EQ(sprite->mesh->GetVertexTexCoords(2), Vec2(a.uv.z, a.uv.y));
        EXPECT_EQ(sprite->mesh->indices, (std::vector<uint32_t>{0, 2, 1, 3, 2, 0, 4, 6, 5, 7, 6, 4}));

        auto trailing = Text(u"A\nB\n");
        EXPECT_EQ(trailing->mesh->vertices.size(), sprite->mesh->vertices.size());
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(trailing->mesh->GetVertexPosition(i), sprite->mesh->GetVertexPosition(i));

        // The pen moves by whole advances along a line.
        auto word = Text(u"AB");
        EXPECT_EQ(Corner(*word, 1).x, float(GlyphOf(u'A').advance + GlyphOf(u'B').bearingx));
    }

    TEST_F(SpriteTextTest, AlignmentsPlaceTheBlockAroundTheOrigin)
    {
        const WString line = u"Hello";
        const float w = float(font->GetTextWidth(line, Size));
        const float bx = float(GlyphOf(u'H').bearingx);
        const struct
        {
            const char* name;
            int alignment;
            float x;        // corner 0 of the first quad
            float baseline; // of the one line
        } cases[] = {
            {"left top", TEXT_LEFT, bx, -H},
            {"right", TEXT_RIGHT, -w + bx, -H},
            {"centre", TEXT_CENTER, float(Round(-w * 0.5f)) + bx, -H},
            {"right wins over centre", TEXT_RIGHT | TEXT_CENTER, -w + bx, -H},
            {"middle", TEXT_MIDDLE, bx, float(Round(H * 0.5f)) - H * Spacing},
            {"bottom", TEXT_BOTTOM, bx, 0.0f},
            {"bottom wins over middle", TEXT_BOTTOM | TEXT_MIDDLE, bx, 0.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto sprite = Text(line, c.alignment);
            ASSERT_EQ(Quads(*sprite), 5u);
            EXPECT_EQ(Corner(*sprite, 0).x, c.x);
            EXPECT_NEAR(Baseline(*sprite, 0, u'H'), c.baseline, 1.0f);
        }

        // Two lines: the last line rests on y = 0 at the bottom; the middle of the block is near y = 0.
        auto bottom = Text(u"H\nH", TEXT_BOTTOM);
        EXPECT_NEAR(Baseline(*bottom, 1, u'H'), 0.0f, 1.0f);
        EXPECT_NEAR(Baseline(*bottom, 0, u'H'), H * Spacing, 1.0f);
        auto middle = Text(u"H\nH", TEXT_MIDDLE);
        const float top = float(Round(float(Round(H * 2 * Spacing)) * 0.5f));
        EXPECT_NEAR(Baseline(*middle, 0, u'H'), top - H * Spacing, 1.0f);
    }

    // Half a pixel rounds away from zero: a centred line of odd width starts half a pixel further left.
    TEST_F(SpriteTextTest, ACentredLineOfOddWidthRoundsItsOriginAwayFromZero)
    {
        WString odd;
        for (const char16_t* candidate : {u"i", u"l", u"A", u"B", u"ab", u"Hi", u"il", u"x", u"1", u"Ay"})
            if (font->GetTextWidth(candidate, Size) % 2 != 0)
            {
                odd = candidate;
                break;
            }
        ASSERT_FALSE(odd.empty()) << "one of the candidates has an odd width at 15 pixels";
        const int w = font->GetTextWidth(odd, Size);
        auto sprite = Text(odd, TEXT_CENTER);
        EXPECT_EQ(Corner(*sprite, 0).x, float(-(w + 1) / 2 + GlyphOf(odd[0]).bearingx));
    }

    TEST_F(SpriteTextTest, CharactersTheFontLacksAreDrawnAsSpacesOrSkippedWithALine)
    {
        auto sprite = Text(u"A\u0378B");
        ASSERT_TRUE(sprite);
        EXPECT_EQ(Quads(*sprite), 3u) << "the missing character takes the space's quad";
        EXPECT_EQ(Corner(*sprite, 2).x,
                  float(GlyphOf(u'A').advance + GlyphOf(u' ').advance + GlyphOf(u'B').bearingx));

        font->GetTexture(Size);
        auto bare = std::static_pointer_cast<Font>(font->Copy());
        bare->glyphs[Size].erase(uint32_t(' '));
        testing::internal::CaptureStdout();
        auto skipped = CreateSprite(world, bare, u"A\u0378B", Size, TEXT_LEFT, Spacing);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(skipped);
        EXPECT_EQ(Quads(*skipped), 2u);
        EXPECT_NE(printed.find("Error: Font is missing character 888."), std::string::npos) << printed;

        // A character beyond U+FFFF is one character, not two halves.
        EXPECT_EQ(Quads(*Text(u"a\U0001F600b")), 3u);
    }

    TEST_F(SpriteTextTest, EmptyTextsAndRefusedSizes)
    {
        auto empty = Text(u"");
        ASSERT_TRUE(empty && empty->mesh);
        EXPECT_EQ(empty->mesh->vertices.size(), 0u);
        EXPECT_TRUE(std::isfinite(empty->GetBounds(BOUNDS_GLOBAL).radius));

        EXPECT_FALSE(CreateSprite(world, nullptr, u"x", Size));
        for (int size : {0, -3, 1025, 100000})
        {
            SCOPED_TRACE(size);
            testing::internal::CaptureStdout();
            EXPECT_FALSE(CreateSprite(world, font, u"x", size));
            EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Font size"), std::string::npos);
        }
        auto sprite = Text(u"keep");
        const auto mesh = sprite->mesh;
        sprite->fontsize = 100000;
        testing::internal::CaptureStdout();
        sprite->SetText(u"lost");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sprite->text, u"keep");
        EXPECT_EQ(sprite->mesh, mesh);
    }

    TEST_F(SpriteTextTest, TextSpritesOfOneAtlasShareATransparentMaterial)
    {
        auto a = Text(u"one");
        auto b = Text(u"two", TEXT_CENTER);
        ASSERT_TRUE(a->GetMaterial());
        EXPECT_EQ(a->GetMaterial(), b->GetMaterial());
        EXPECT_TRUE(a->GetMaterial()->GetTransparent());
        EXPECT_FALSE(a->GetMaterial()->GetShadow());
        EXPECT_EQ(a->GetBaseTexture(), font->GetTexture(Size));
        EXPECT_NE(a->GetMaterial(), CreateSprite(world, 5, 5)->GetMaterial());
        EXPECT_EQ(a->size, iVec2(0, 0));
        EXPECT_EQ(a->fontsize, Size);
        EXPECT_EQ(b->alignment, TEXT_CENTER);
        EXPECT_EQ(a->linespacing, Spacing);
    }

    // A mesh only grows: shorter texts reuse it and collapse the quads they do not need at the origin.
    TEST_F(SpriteTextTest, ReplacingTheTextReusesTheMeshUntilItMustGrow)
    {
        auto sprite = Text(u"abcdefghij");
        // Held raw: a second owner would make the sprite take a fresh mesh, as it does for an instance.
        Mesh* const mesh = sprite->mesh.get();
        ASSERT_EQ(Quads(*sprite), 10u);
        render.Run();
        twins.Clear();

        sprite->SetText(u"xyz");
        render.Run();
        // The new layout is a mesh only: no stand-in sprite's twin enters the world (and dies with commands queued).
        EXPECT_THAT(twins.Lines(), ::testing::Not(::testing::Contains(::testing::StartsWith("RenderNode::SetWorld"))));
        EXPECT_EQ(sprite->text, u"xyz");
        EXPECT_EQ(sprite->mesh.get(), mesh);
        EXPECT_EQ(Quads(*sprite), 10u);
        auto fresh = Text(u"xyz");
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(mesh->GetVertexPosition(i), fresh->mesh->GetVertexPosition(i));
        for (uint32_t i = 12; i < 40; ++i)
            EXPECT_EQ(mesh->GetVertexPosition(i), Vec3(0, 0, 0));
        EXPECT_EQ(sprite->positions.size(), 40u);

        sprite->SetText(u"abcdefghij");
        EXPECT_EQ(sprite->mesh.get(), mesh);
        EXPECT_THAT(RenderLinesOf(sprite->GetRenderModel().get()),
                    ::testing::Not(::testing::Contains(::testing::StartsWith("RenderModel::"))));

        sprite->SetText(u"abcdefghijk");
        EXPECT_NE(sprite->mesh.get(), mesh);
        EXPECT_EQ(Quads(*sprite), 11u);
        std::vector<std::string> model;
        for (const std::string& line : RenderLinesOf(sprite->GetRenderModel().get()))
            if (line.rfind("RenderModel::", 0) == 0)
                model.push_back(line);
        EXPECT_THAT(model, ElementsAre("RenderModel::Clear",
                                       "RenderModel::AddMesh " +
                                           Render::TwinText(static_cast<const void*>(
                                               sprite->mesh->GetRenderMesh().get())) +
                                           " 0"));
    }

    TEST_F(SpriteTextTest, SetTextLeavesAloneWhatItShould)
    {
        // The same text: nothing, not even a new layout after the size was changed by hand.
        auto sprite = Text(u"same");
        const Vec3 corner = Corner(*sprite, 1);
        sprite->fontsize = 30;
        sprite->SetText(u"same");
        EXPECT_EQ(Corner(*sprite, 1), corner);

        // A sprite without a font.
        auto rectangle = CreateSprite(world, 10, 10);
        rectangle->SetText(u"text");
        EXPECT_TRUE(rectangle->text.empty());
        EXPECT_EQ(rectangle->mesh->vertices.size(), 4u);

        // A material given to the sprite survives a new text.
        auto custom = CreateMaterial();
        auto labelled = Text(u"first");
        labelled->SetMaterial(custom);
        labelled->SetText(u"second, longer");
        EXPECT_EQ(labelled->GetMaterial(), custom);
        labelled->SetText(u"third");
        EXPECT_EQ(labelled->GetMaterial(), custom);
    }

    // An instance draws the same mesh: a new text on one sprite must not rewrite the other's glyphs.
    TEST_F(SpriteTextTest, ANewTextLeavesTheMeshOfAnInstanceAlone)
    {
        auto sprite = Text(u"original");
        auto instance = std::static_pointer_cast<Sprite>(sprite->Instantiate(world, false, false));
        ASSERT_EQ(instance->mesh, sprite->mesh);
        std::vector<Vec3> before;
        for (const Vertex& vertex : instance->mesh->vertices)
            before.push_back(vertex.position);

        sprite->SetText(u"new");
        EXPECT_NE(sprite->mesh, instance->mesh);
        EXPECT_EQ(instance->text, u"original");
        ASSERT_EQ(instance->mesh->vertices.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(instance->mesh->vertices[i].position, before[i]);
        EXPECT_EQ(Quads(*sprite), 3u);
    }
}
