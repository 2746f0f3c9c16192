/*
 * Drives the texture functions from Lua scripts and checks what they return or what reaches the
 * render side. Lua counts mip levels, layers and attachment slots from 1 while the C++ side counts
 * from 0, so the expected lines hold numbers one lower than the scripts. Pixel offsets are passed
 * on as they are.
 */
#include "ImageAssetFixture.h"

#include "image/Texture.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class TextureLuaTest : public ImageLuaTest
    {
    };
}

TEST_F(TextureLuaTest, CreateTextureTakesItsOverloadsAndLevelsAreOneBased)
{
    EXPECT_EQ(Result<int>("return CreateTexture(TEXTURE_2D, 8, 4).format"), TEXTURE_RGBA);
    // Packs both sides into one number: 8 * 10 + 4 = 84.
    EXPECT_EQ(Result<int>("local t = CreateTexture(TEXTURE_2D, 8, 4, TEXTURE_BC1) return t.size.x * 10 + t.size.y"), 84);
    // A cube with four layers gives nil, not a Lua error.
    EXPECT_TRUE(Result<bool>("return CreateTexture(TEXTURE_CUBE, 8, 8, TEXTURE_RGBA, {}, 4) == nil"));
    EXPECT_EQ(Result<int>("return #CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, {CreatePixmap(4, 4)}).mipchain"), 1);
    // The format can be read from Lua, but assigning to it raises an error.
    EXPECT_NE(ErrorOf("CreateTexture(TEXTURE_2D, 8, 8).format = 9"), "");
    // Drops the uploads of the textures made above, so the list below belongs to tex alone.
    Run();
    // C++ joins these literals into one chunk, and Lua needs no separator between the calls. The
    // global keeps the texture referenced after the script ends.
    lua->script("tex = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS)"
                "tex:SetPixels(CreatePixmap(4, 4), 2, 1)"
                "tex:SetPixels(CreatePixmap(8, 8))"
                "tex:SetSubPixels(CreatePixmap(2, 2), 0, 0, 2, 2, 1, 1, 2)"
                "tex:BuildMipmaps(1)");
    // Creation sends the description and four zeroed levels of 256 bytes. Level 2 of the script
    // then appears as level 1 with 4 * 4 * 4 = 64 bytes, and the call without a level goes to
    // level 0. The sub-region keeps its offset 1, 1, while its level 2 becomes 1.
    EXPECT_THAT(Run(),
                ElementsAre("RenderTexture::Initialize 1 37 8 8 1 0 true 1 2 1 0", "RenderTexture::SetPixels 256 0 0",
                            "RenderTexture::SetPixels 256 1 0", "RenderTexture::SetPixels 256 2 0",
                            "RenderTexture::SetPixels 256 3 0", "RenderTexture::SetPixels 64 1 0",
                            "RenderTexture::SetPixels 256 0 0", "RenderTexture::SetSubPixels 0 0 2 2 1 1 1 0",
                            "RenderTexture::BuildMipmaps 0"));
}

TEST_F(TextureLuaTest, TextureCastsAnObjectOrGivesNil)
{
    // The cast hands back the same object, so equality holds; an object of another type gives nil.
    EXPECT_TRUE(Result<bool>("local t = CreateTexture(TEXTURE_2D, 2, 2) return Texture(t) == t"));
    EXPECT_TRUE(Result<bool>("return Texture(CreatePixmap(2, 2)) == nil"));
    EXPECT_TRUE(Result<bool>("return LoadTexture('missing.png', LOAD_QUIET) == nil"));
    EXPECT_EQ(Result<int>("return TEXTURE_3D"), 2);
}

TEST_F(TextureLuaTest, TextureBuffersTakeOneBasedSlots)
{
    // Leaving out the slot means the first one.
    EXPECT_TRUE(Result<bool>("local b = CreateTextureBuffer(16, 8, 2) return b:GetColorAttachment(1) == b:GetColorAttachment()"));
    // The third slot exists but holds nothing, so it reads as nil.
    EXPECT_TRUE(Result<bool>("return CreateTextureBuffer(16, 8, 2):GetColorAttachment(3) == nil"));
    EXPECT_EQ(Result<int>("return CreateTextureBuffer(16, 8).size.x"), 16);
    EXPECT_EQ(Result<int>("return CreateTextureBuffer(16, 8):CountColorAttachments()"), 6);
    EXPECT_TRUE(Result<bool>("return CreateTextureBuffer(16, 8, 0, false) == nil"));
    // Slot 2 takes the texture and gives it back, while slot 7, past the six there are, answers
    // false without raising an error.
    EXPECT_TRUE(Result<bool>(
        "local b = CreateTextureBuffer(4, 4, 1, false)"
        "local t = CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA16, {}, 1, TEXTURE_RENDERTARGET)"
        "return b:SetColorAttachment(t, 2) and b:GetColorAttachment(2) == t and not b:SetColorAttachment(t, 7)"));
    // Capture() only asks for a picture; right after it the list is still empty.
    EXPECT_TRUE(Result<bool>("local b = CreateTextureBuffer(4, 4) b:Capture() return #b:GetCaptures() == 0"));
}
