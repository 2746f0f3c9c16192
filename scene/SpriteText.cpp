#include "scene/Sprite.h"

#include "core/Print.h"
#include "gui/WindowStyle.h"
#include "image/Font.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "math/ScalarMath.h"
#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "scene/Mesh.h"
#include "scene/SpriteMaterials.h"

namespace Vornek
{
    namespace
    {
        constexpr int BoundsAll = BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE;
        // Larger sizes would ask the font for atlases of hundreds of megabytes.
        constexpr int LargestFontSize = 1024;

        // The character at `at` (a surrogate pair counts as one), moving `at` past it.
        uint32_t NextCharacter(const WString& text, size_t& at)
        {
            const uint32_t unit = text[at++];
            if (unit >= 0xD800 && unit < 0xDC00 && at < text.size() && text[at] >= 0xDC00 && text[at] < 0xE000)
                return 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(text[at++]) - 0xDC00);
            return unit;
        }

        // Makes sure the font has the text's characters at the size and returns the size's atlas; empty (with a
        // line) when the size cannot be had.
        std::shared_ptr<Texture> AtlasFor(Font& font, const WString& text, int fontsize)
        {
            if (fontsize < 1 || fontsize > LargestFontSize)
            {
                Print(u"Error: Font size " + WString(fontsize) + u" is outside 1 to " + WString(LargestFontSize) +
                      u".");
                return nullptr;
            }
            if (!font.AddGlyphs(text, fontsize))
                return nullptr;
            return font.GetTexture(fontsize);
        }

        // The vertical origin of the block of lines.
        float BlockTop(int alignment, float lineheight, size_t lines, float spacing)
        {
            if (alignment & TEXT_BOTTOM)
                return lineheight * float(lines) * spacing;
            if (alignment & TEXT_MIDDLE)
                return lines == 1 ? float(Round(lineheight * 0.5f))
                                  : float(Round(lineheight * float(lines) * spacing)) * 0.5f;
            return lineheight * spacing - lineheight;
        }

        // The horizontal origin of one line.
        float LineStart(Font& font, const WString& line, int fontsize, int alignment)
        {
            if (alignment & TEXT_RIGHT)
                return -float(font.GetTextWidth(line, fontsize));
            if (alignment & TEXT_CENTER)
                return -float(font.GetTextWidth(line, fontsize)) * 0.5f;
            return 0.0f;
        }

        const Font::Glyph* GlyphOf(const std::map<uint32_t, Font::Glyph>& glyphs, uint32_t code)
        {
            auto found = glyphs.find(code);
            if (found == glyphs.end())
                found = glyphs.find(uint32_t(' '));
            return found == glyphs.end() ? nullptr : &found->second;
        }

        void AddQuad(Mesh& mesh, const Font::Glyph& glyph, float x0, float y0)
        {
            const Vec3 normal(0.0f, 0.0f, -1.0f);
            const float w = float(glyph.width), h = float(glyph.height);
            const Vec4& uv = glyph.uv; // left, top, right, bottom
            const uint32_t p = mesh.AddVertex(Vec3(x0, y0, 0), normal, Vec2(uv.x, uv.w));
            mesh.AddVertex(Vec3(x0 + w, y0, 0), normal, Vec2(uv.z, uv.w));
            mesh.AddVertex(Vec3(x0 + w, y0 + h, 0), normal, Vec2(uv.z, uv.y));
            mesh.AddVertex(Vec3(x0, y0 + h, 0), normal, Vec2(uv.x, uv.y));
            mesh.AddPrimitive(p, p + 2, p + 1);
            mesh.AddPrimitive(p + 3, p + 2, p);
        }

        // One quad per character, lines going down from the block's origin; every text mesh has the same index
        // pattern (two triangles over each four vertices in order), which lets a longer mesh take a shorter text.
        std::shared_ptr<Mesh> LayOutText(Font& font, const WString& text, int fontsize, int alignment, float spacing)
        {
            auto mesh = CreateMesh(MESH_TRIANGLES);
            const std::vector<WString> lines = text.Split(u"\n");
            const float lineheight = font.GetHeight(fontsize);
            const auto& glyphs = font.glyphs[fontsize];
            const float oy = BlockTop(alignment, lineheight, lines.size(), spacing);
            size_t line = 0;
            float ox = lines.empty() ? 0.0f : LineStart(font, lines[0], fontsize, alignment);
            float pen = 0.0f;
            for (size_t at = 0; at < text.size();)
            {
                const uint32_t code = NextCharacter(text, at);
                if (code == '\n')
                {
                    ++line;
                    pen = 0.0f;
                    if (line < lines.size())
                        ox = LineStart(font, lines[line], fontsize, alignment);
                    continue;
                }
                const Font::Glyph* glyph = GlyphOf(glyphs, code);
                if (!glyph)
                {
                    Print(u"Error: Font is missing character " + WString(code) + u".");
                    continue;
                }
                const float bearingx = float(glyph->bearingx);
                const float x0 = float(Round(ox)) + float(Round(bearingx + pen));
                const float y0 = float(Round(float(glyph->bearingy - glyph->height) -
                                             lineheight * float(line) * spacing + float(Round(oy)) -
                                             lineheight * spacing));
                AddQuad(*mesh, *glyph, x0, y0);
                pen = float(Round(bearingx + pen)) - bearingx + float(glyph->advance);
            }
            return mesh;
        }
    }

    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, std::shared_ptr<Font> font, const WString& text,
                                         int fontsize, int alignment, float linespacing)
    {
        if (!font)
            return nullptr;
        const auto atlas = AtlasFor(*font, text, fontsize);
        if (!atlas)
            return nullptr;
        auto sprite = std::make_shared<Sprite>();
        auto mesh = LayOutText(*font, text, fontsize, alignment, linespacing);
        mesh->SetMaterial(SpriteMaterials::ForAtlas(atlas));
        sprite->mesh = mesh;
        sprite->text = text;
        sprite->alignment = alignment;
        sprite->linespacing = linespacing;
        sprite->fontsize = fontsize;
        sprite->font = font;
        mesh->UpdateBounds();
        sprite->UpdateBounds(BoundsAll);
        mesh->MarkModified();
        sprite->UpdateTransform();
        sprite->Present(world, false);
        sprite->KeepPositions();
        return sprite;
    }

    void Sprite::SetText(const WString& newtext)
    {
        if (newtext == text || !font)
            return;
        const auto atlas = AtlasFor(*font, newtext, fontsize);
        if (!atlas)
            return;
        auto laidout = LayOutText(*font, newtext, fontsize, alignment, linespacing);
        // A material set on the sprite survives the change; the shared text material follows the font's atlas,
        // which is rebuilt when the text brings characters the size did not have yet.
        auto material = GetMaterial();
        if (!material || SpriteMaterials::IsAtlasMaterial(material))
            material = SpriteMaterials::ForAtlas(atlas);
        // An instance draws the same mesh: rewriting it in place would change the other sprite's text too.
        const bool shared = mesh && mesh.use_count() > 1;
        if (!mesh || shared || laidout->vertices.size() > mesh->vertices.size())
        {
            mesh = laidout;
            mesh->SetMaterial(material);
            PostToRenderModel([](Render::RenderModel& twin) { twin.Clear(); });
            PostToRenderModel([twin = mesh->GetRenderMesh()](Render::RenderModel& model) { model.AddMesh(twin, 0); });
        }
        else
        {
            mesh->SetMaterial(material);
            mesh->SetVertices(laidout->vertices);
            for (uint32_t i = uint32_t(laidout->vertices.size()); i < uint32_t(mesh->vertices.size()); ++i)
                mesh->SetVertexPosition(i, Vec3(0.0f, 0.0f, 0.0f));
            mesh->MarkModified();
            mesh->DiscardCollider();
        }
        text = newtext;
        mesh->UpdateBounds();
        UpdateBounds(BoundsAll);
        KeepPositions();
        UpdateOctree(false);
    }
}
