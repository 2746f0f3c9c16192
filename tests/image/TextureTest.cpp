/*
 * Tests Texture through the lines its render twins record, since the main-thread object only
 * queues work for them. Run() carries out the queue and gives back the lines logged since the call
 * before, so many tests call it once to clear the lines of creation before the step they measure.
 * A SetPixels line reads as byte count, level and layer. Bad input is answered in one of two ways,
 * a null or false result or a thrown runtime_error, and the tests pin down which one applies.
 */
#include "ImageAssetFixture.h"

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "assets/Plugin.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/Stream.h"
#include "render/vulkan/RenderTexture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class TextureTest : public ImageAssetTest
    {
    };

    // Turns a thrown runtime_error into its message so that tests can compare text. If nothing is
    // thrown, the fixed text in brackets makes the comparison fail readably; exceptions of other
    // types pass through.
    std::string RuntimeErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "(nothing raised)";
    }

    // The program's texture loader plug-in, loaded while the caller holds it.
    std::shared_ptr<Plugin> TextureLoaderPlugin()
    {
        return LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"));
    }
}

TEST_F(TextureTest, CreateTextureSendsTheDescriptionThenZeroesForEveryLevel)
{
    auto texture = CreateTexture(TEXTURE_2D, 256, 256, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS);
    ASSERT_NE(texture, nullptr);
    // The sides 256, 128 and so on down to 1 make nine levels, hence the ten lines below: one
    // description and nine uploads.
    EXPECT_EQ(texture->CountMipmaps(), 9);
    const auto lines = Run();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "RenderTexture::Initialize 1 37 256 256 1 0 true 1 2 1 0");
    EXPECT_EQ(lines[1], "RenderTexture::SetPixels 262144 0 0");
    // Each level is sent a zero block the size of level 0, 256 * 256 * 4 = 262144 bytes, even the
    // 1 by 1 level 8.
    EXPECT_EQ(lines[9], "RenderTexture::SetPixels 262144 8 0");
}

TEST_F(TextureTest, MipmapCountsFollowTheBlockSizeAndLevelsHalveRoundingDown)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        TextureFlags flags;
        int levels;
    };
    // Plain formats go on until the longer side is 1: 5, 2, 1 makes three levels. BC1 stops when
    // the longer side is one block of 4 pixels: 256 halves six times to 4, which makes seven.
    // Without the mipmap flag there is one level.
    const Case cases[] = {
        {256, 256, TEXTURE_RGBA, TEXTURE_MIPMAPS, 9},
        {256, 128, TEXTURE_BC1, TEXTURE_MIPMAPS, 7},
        {5, 3, TEXTURE_RGBA, TEXTURE_MIPMAPS, 3},
        {256, 256, TEXTURE_RGBA, TEXTURE_DEFAULT, 1},
    };
    for (const Case& c : cases)
    {
        auto texture = CreateTexture(TEXTURE_2D, c.width, c.height, c.format, {}, 1, c.flags);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->CountMipmaps(), c.levels) << c.width << "x" << c.height;
    }
    auto odd = CreateTexture(TEXTURE_2D, 5, 3, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS);
    // Sizes come from whole-number division: 5 / 2 = 2 and 3 / 2 = 1 for level 1, 5 / 4 = 1 for
    // level 2.
    EXPECT_EQ(odd->GetMipmapWidth(1), 2);
    EXPECT_EQ(odd->GetMipmapHeight(1), 1);
    EXPECT_EQ(odd->GetMipmapWidth(2), 1);
}

TEST_F(TextureTest, RefusesThreeChannelFormatsSilentlyAndCubesWithoutSixLayers)
{
    EXPECT_EQ(CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGB), nullptr);
    // Checked before the cube is tried, because the refused cube does print a line.
    EXPECT_TRUE(PrintedLines::Lines().empty());
    EXPECT_EQ(CreateTexture(TEXTURE_CUBE, 8, 8, TEXTURE_RGBA, {}, 4), nullptr);
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Error: Texture type TEXTURE_CUBE must have 6 layers"));
    auto cube = CreateTexture(TEXTURE_CUBE, 8, 8, TEXTURE_RGBA, {}, 6);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->CountFaces(0), 6);
    // Each of the six faces gets an upload of its own.
    EXPECT_EQ(Only(Run(), "RenderTexture::SetPixels").size(), 6u);
    // A 4 as the last argument ends in a thrown assert, unlike the null results above.
    EXPECT_EQ(RuntimeErrorOf([] { CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA, {}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST, 4); }),
              "Assert failed.");
}

TEST_F(TextureTest, AShortMipChainNeedsGeneratedMipmaps)
{
    // A 4 by 4 texture has three levels, 4, 2 and 1, and this chain leaves out the last.
    const std::vector<std::shared_ptr<Pixmap>> chain = {CreatePixmap(4, 4), CreatePixmap(2, 2)};
    EXPECT_EQ(CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, chain, 1, TEXTURE_MIPMAPS), nullptr);
    EXPECT_TRUE(PrintedLines::Contains(
        "Error: Mipmap chain is incorrect size and TEXTURE_GENMIPMAPS is not included in texture flags."));
    // Clears the queue so that the exact list below holds just the second texture.
    Run();

    // With the generate flag the two given levels are uploaded, 64 and 16 bytes, and the render
    // side is told to build the rest. The mipchain still lists two entries.
    auto texture = CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, chain, 1,
                                 TextureFlags(TEXTURE_MIPMAPS | TEXTURE_GENMIPMAPS));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mipchain.size(), 2u);
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::Initialize 1 37 4 4 1 0 true 1 130 1 0",
                                   "RenderTexture::SetPixels 64 0 0", "RenderTexture::SetPixels 16 1 0",
                                   "RenderTexture::BuildMipmaps 0"));

    const std::vector<std::shared_ptr<Pixmap>> wrong = {CreatePixmap(8, 8)};
    // A level of the wrong size throws, whereas a chain that is too short gives null.
    EXPECT_EQ(RuntimeErrorOf([&] { CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, wrong); }), "Mipmap is incorrect size.");
}

TEST_F(TextureTest, AVolumeChainHoldsOneWholeVolumePerLevel)
{
    // A pixmap 4 wide and 16 high has room for four slices of 4 by 4.
    const std::vector<std::shared_ptr<Pixmap>> chain = {CreatePixmap(4, 16)};
    // 4 * 4 * 4 texels of 4 bytes are 256 bytes, and they go out below as one upload for the whole
    // volume, not one per slice.
    chain[0]->pixels->Resize(4 * 4 * 4 * 4);
    EXPECT_EQ(chain[0]->pixels->GetSize(), 256u);
    auto volume = CreateTexture(TEXTURE_3D, 4, 4, TEXTURE_RGBA, chain, 4);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetMipmapDepth(0), 4);
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::Initialize 2 37 4 4 4 0 false 1 0 1 0",
                                   "RenderTexture::SetPixels 256 0 0"));
}

TEST_F(TextureTest, BuildMipmapsNeedsPowerOfTwoSidesAndAChain)
{
    // Neither 300 nor 200 is a power of two, so this one is turned down although it has a chain.
    auto odd = CreateTexture(TEXTURE_2D, 300, 200, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS);
    auto single = CreateTexture(TEXTURE_2D, 256, 256, TEXTURE_RGBA);
    // The sides need not be equal, as long as each is a power of two.
    auto chained = CreateTexture(TEXTURE_2D, 256, 64, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS);
    Run();
    odd->BuildMipmaps();
    single->BuildMipmaps();
    // Both refusals are silent towards the render side: no line at all is queued.
    EXPECT_TRUE(Run().empty());
    chained->BuildMipmaps();
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::BuildMipmaps 0"));
}

TEST_F(TextureTest, SubPixelsAreClippedToBothImagesAndSentAsAFreshRegion)
{
    auto texture = CreateTexture(TEXTURE_2D, 128, 128, TEXTURE_RGBA);
    Run();
    auto pixmap = CreatePixmap(64, 64);
    // A target of -10 cuts ten columns off the left: 64 - 10 = 54 are sent to column 0. The source
    // offset in the line is 0 because the clipped part travels as a region of its own.
    texture->SetSubPixels(pixmap, 0, 0, 64, 64, -10, 0);
    // From 100 there are 128 - 100 = 28 pixels left on each axis.
    texture->SetSubPixels(pixmap, 0, 0, 64, 64, 100, 100);
    // A source start of -5 loses five columns and moves the target by the same five, leaving 59 at
    // column 5.
    texture->SetSubPixels(pixmap, -5, 0, 64, 64, 0, 0);
    // Starts just past the right edge, so nothing is left to send and three lines answer the four
    // calls.
    texture->SetSubPixels(pixmap, 0, 0, 64, 64, 128, 0);
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::SetSubPixels 0 0 54 64 0 0 0 0",
                                   "RenderTexture::SetSubPixels 0 0 28 28 100 100 0 0",
                                   "RenderTexture::SetSubPixels 0 0 59 64 5 0 0 0"));

    auto compressed = CreateTexture(TEXTURE_2D, 64, 64, TEXTURE_BC1);
    Run();
    // Compressed regions move in whole blocks of 4 pixels: the size 11 by 9 is cut down to 8 by 8
    // and the target 7, 3 to 4, 0.
    compressed->SetSubPixels(CreatePixmap(16, 16, TEXTURE_BC1), 5, 6, 11, 9, 7, 3);
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::SetSubPixels 0 0 8 8 4 0 0 0"));
}

TEST_F(TextureTest, SubPixelsOfTheWholeTextureAreAWholeUploadWithItsChecks)
{
    auto texture = CreateTexture(TEXTURE_2D, 64, 64, TEXTURE_RGBA);
    Run();
    // The region covers the whole texture, so the call goes the way of SetPixels and its size
    // check throws, although a 64 by 64 part of this pixmap would fit.
    EXPECT_EQ(RuntimeErrorOf([&] { texture->SetSubPixels(CreatePixmap(128, 128), 0, 0, 64, 64, 0, 0); }),
              "Pixmap size does not match mipmap size");
    texture->SetSubPixels(CreatePixmap(64, 64), 0, 0, 64, 64, 0, 0);
    // Logged as SetPixels with 64 * 64 * 4 = 16384 bytes, not as a sub-region.
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::SetPixels 16384 0 0"));

    // For a partial region a wrong format prints an error and sends nothing; it does not throw.
    texture->SetSubPixels(CreatePixmap(64, 64, TEXTURE_BGRA), 0, 0, 8, 8, 0, 0);
    EXPECT_TRUE(Run().empty());
    EXPECT_TRUE(PrintedLines::Contains("Error: Pixmap format in Texture::SetSubPixels() must match texture."));
}

TEST_F(TextureTest, SetPixelsChecksFormatSizeAndBlockMinimumInOrder)
{
    auto texture = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA);
    auto compressed = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_BC1, {}, 1, TEXTURE_MIPMAPS);
    // Level 2 of an 8 by 8 texture is 2 by 2, so the size matches and it is the block minimum that
    // refuses it.
    EXPECT_EQ(RuntimeErrorOf([&] { compressed->SetPixels(CreatePixmap(2, 2, TEXTURE_BC1), 2); }),
              "Compressed image formats cannot be smaller than 4x4");
    EXPECT_EQ(RuntimeErrorOf([&] { texture->SetPixels(CreatePixmap(8, 8, TEXTURE_BGRA)); }),
              "Pixmap format does not match texture format");
    EXPECT_EQ(RuntimeErrorOf([&] { texture->SetPixels(CreatePixmap(4, 8)); }), "Pixmap size does not match mipmap size");
    // A raw buffer has no format or size to compare, so its byte count is checked: 10 bytes
    // against the 8 * 8 * 4 = 256 needed.
    EXPECT_EQ(RuntimeErrorOf([&] { texture->SetPixels(CreateBuffer(10)); }), "Assert failed.");
    // The 256 bytes would suit level 0, but this texture has no level 1.
    EXPECT_EQ(RuntimeErrorOf([&] { texture->SetPixels(CreateBuffer(256), 1); }), "Assert failed.");
}

TEST_F(TextureTest, AnUploadIsACopyTheCallerMayChangeAtOnce)
{
    auto texture = CreateTexture(TEXTURE_2D, 2, 1, TEXTURE_RGBA);
    Run();
    auto bytes = CreateBuffer(8);
    bytes->Clear();
    texture->SetPixels(bytes);
    // Empties the caller's buffer while the upload is still queued. The line below still shows 8
    // bytes, so the data was copied during SetPixels.
    bytes->Resize(0);
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::SetPixels 8 0 0"));
}

TEST_F(TextureTest, SetFilterSendsTheClampsWithTheFilter)
{
    auto texture = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA, {}, 1,
                                 TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V));
    Run();
    texture->SetFilter(TEXTURE_NEAREST);
    // The clamp flags given at creation travel again with the new filter: two true, the third
    // false, then the filter.
    EXPECT_THAT(Run(), ElementsAre("RenderTexture::SetClampAndFilter true true false 0"));
}

TEST_F(TextureTest, DroppedTwinsAreReleasedOnTheRenderThread)
{
    auto texture = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA);
    // Takes the creation lines of the first twin out of the way, so its release is the one line
    // left to find.
    Run();
    // Kept as a bare address for looking up the twin's lines; the test does not read through it.
    const void* first = texture->rendertexture.get();
    // Reset() swaps in a new twin, so both the old one and its successor must be released in the
    // end.
    texture->Reset();
    const void* second = texture->rendertexture.get();
    texture.reset();
    Run();
    EXPECT_THAT(twins.LinesOf(first), ElementsAre("RenderTexture::Retire"));
    EXPECT_THAT(twins.LinesOf(second), ElementsAre("RenderTexture::Retire"));
}

TEST_F(TextureTest, CopyHasTheSameDescriptionAndZeroedLevels)
{
    auto texture = CreateTexture(TEXTURE_2D, 16, 8, TEXTURE_RGBA, {}, 1, TEXTURE_MIPMAPS, TEXTURE_NEAREST);
    Run();
    auto copy = std::dynamic_pointer_cast<Texture>(texture->Copy());
    ASSERT_NE(copy, nullptr);
    // The copy has a render twin of its own and does not share the original's.
    EXPECT_NE(copy->rendertexture, texture->rendertexture);
    const auto lines = Run();
    // One description and five levels, for the sides 16, 8, 4, 2 and 1. Each upload is as large as
    // level 0, 16 * 8 * 4 = 512 bytes.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "RenderTexture::Initialize 1 37 16 8 1 0 true 1 2 0 0");
    EXPECT_EQ(lines[5], "RenderTexture::SetPixels 512 4 0");
}

TEST_F(TextureTest, LoadsThroughTheEngineLoadersAndCachesByPath)
{
    RawLoaderInstalled installed;
    Write("tex/a.raw", RawTexture(2, 2));
    auto texture = LoadTexture(u"tex/a.raw");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->loader, installed.loader);
    EXPECT_EQ(texture->size.x, 2);
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Loading texture \"tex/a.raw\""));
    // The second request for the path returns the same object. The unmanaged load after it builds
    // another texture, which is why two descriptions are expected below.
    EXPECT_EQ(LoadTexture(u"tex/a.raw"), texture);
    EXPECT_NE(LoadTexture(u"tex/a.raw", LOAD_UNMANAGED), texture);
    // Every reset on the way (Reload's and Load's) releases a twin that never got a description.
    EXPECT_THAT(Without(Run(), "RenderTexture::Retire"),
                ElementsAre("RenderTexture::Initialize 1 37 2 2 1 0 false 1 0 0 0", "RenderTexture::SetPixels 16 0 0",
                                   "RenderTexture::Initialize 1 37 2 2 1 0 false 1 0 0 0",
                                   "RenderTexture::SetPixels 16 0 0"));
}

TEST_F(TextureTest, AFailedLoadLeavesNoCacheEntryAndNoDeletingLine)
{
    RawLoaderInstalled installed;
    Write("bad.raw", "not a texture");
    EXPECT_EQ(LoadTexture(u"bad.raw"), nullptr);
    // An exact list, so a further line about the failed texture being deleted would break it.
    EXPECT_THAT(PrintedLines::Lines(),
                ElementsAre("Loading texture \"bad.raw\"", "Error: Failed to load texture \"bad.raw\""));
    EXPECT_EQ(FindCachedAsset(u"bad.raw"), nullptr);
    // Starts the quiet part with no lines. A broken file and a missing one must then both fail
    // without printing.
    PrintedLines::Clear();
    EXPECT_EQ(LoadTexture(u"bad.raw", LOAD_QUIET), nullptr);
    EXPECT_EQ(LoadTexture(u"missing.raw", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Lines().empty());
}

TEST_F(TextureTest, ATextureBoundToABufferRefusesToReloadUntilTheBufferGoes)
{
    RawLoaderInstalled installed;
    Write("target.raw", RawTexture(4, 4));
    auto buffer = CreateTextureBuffer(4, 4, 1, false);
    auto texture = LoadTexture(u"target.raw");
    ASSERT_NE(texture, nullptr);
    // Set by hand after loading, because SetColorAttachment refuses a texture without this flag.
    texture->flags = TEXTURE_RENDERTARGET;
    ASSERT_TRUE(buffer->SetColorAttachment(texture, 1));
    // Its render twin was made from the file, not as a render target: the render side refuses to draw into it.
    EXPECT_THROW(Run(), std::runtime_error);
    // Leaves the refused reload below as the one source of printed lines.
    PrintedLines::Clear();
    EXPECT_FALSE(texture->Reload(LOAD_DEFAULT));
    EXPECT_THAT(PrintedLines::Lines(),
                ElementsAre("Error: Texture can't be reloaded because it is currently bound to a buffer."));
    // Destroying the buffer ends the binding, and the same reload then succeeds.
    buffer.reset();
    EXPECT_TRUE(texture->Reload(LOAD_DEFAULT));
}

TEST_F(TextureTest, AReloadHandsTheNewTwinToTheMaterialsThatHoldTheTexture)
{
    RawLoaderInstalled installed;
    Write("wall.raw", RawTexture(2, 2));
    auto texture = LoadTexture(u"wall.raw");
    auto material = CreateMaterial();
    material->SetTexture(texture, 1);
    // Clears the line of the first SetTexture, so the two lines expected below come from the
    // reload.
    Run();
    ASSERT_TRUE(texture->Reload(LOAD_QUIET));
    const auto sent = Only(Run(), "RenderMaterial::SetTexture");
    // The order counts: the material's slot 1 is emptied first and then gets the new twin. A
    // material left with the old twin would go on using one the texture has dropped.
    EXPECT_THAT(sent, ElementsAre("RenderMaterial::SetTexture null 1",
                                  "RenderMaterial::SetTexture " + Render::TwinText(texture->rendertexture.get()) + " 1"));
}

TEST_F(TextureTest, LoadsFromAStreamWithoutCachingOrFailureLine)
{
    RawLoaderInstalled installed;
    const std::string raw = RawTexture(1, 1);
    auto bytes = CreateBuffer(raw.size());
    std::memcpy(bytes->Data(), raw.data(), raw.size());
    auto texture = LoadTexture(CreateBufferStream(bytes));
    ASSERT_NE(texture, nullptr);
    // A texture from a stream has no path to be cached under.
    EXPECT_TRUE(texture->path.empty());
    // Three bytes are refused with null, and the check below shows that neither the good nor the
    // bad stream printed a line.
    EXPECT_EQ(LoadTexture(CreateBufferStream(CreateBuffer(3))), nullptr);
    EXPECT_TRUE(PrintedLines::Lines().empty());
}

TEST_F(TextureTest, APluginAnswerFillsTheTextureAndItsSideFileSetsSampling)
{
    // Held until the end of the test, since both PNG loads below depend on the plug-in staying
    // loaded.
    const auto plugin = TextureLoaderPlugin();
    ASSERT_NE(plugin, nullptr);
    // Six texels of 4 bytes for a 3 by 2 picture, the 24 bytes seen in the upload line.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255,
                                       1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Write("pic.png", PngOf(3, 2, rgba));
    // Asks for the pixels to stay in the mipchain, where they can be compared.
    auto texture = LoadTexture(u"pic.png", LOAD_MIPCHAIN);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->mipchain.size(), 1u);
    ASSERT_NE(texture->mipchain[0], nullptr);
    // The bytes must come through unchanged, so colours with low alpha such as 1, 2, 3, 4 are not
    // scaled by it.
    EXPECT_EQ(std::memcmp(texture->mipchain[0]->pixels->Data(), rgba.data(), rgba.size()), 0);
    // The field stays null when the plug-in filled the texture; with the raw loader it names the
    // loader.
    EXPECT_EQ(texture->loader, nullptr);
    EXPECT_THAT(Without(Run(), "RenderTexture::Retire"),
                ElementsAre("RenderTexture::Initialize 1 37 3 2 1 0 false 1 0 1 1", "RenderTexture::SetPixels 24 0 0"));

    Write("side.png", PngOf(3, 2, rgba));
    // The first and third clamp entries add 4 and 16, which gives the flags 20 in the line below,
    // followed by the filter 0.
    Write("side.png.meta", R"({"metaInfo": {"texture": {"clamp": [true, false, true], "filter": 0}}})");
    auto clamped = LoadTexture(u"side.png");
    ASSERT_NE(clamped, nullptr);
    EXPECT_TRUE(clamped->clamp[0] && !clamped->clamp[1] && clamped->clamp[2]);
    EXPECT_THAT(Only(Run(), "RenderTexture::Initialize"),
                ElementsAre("RenderTexture::Initialize 1 37 3 2 1 0 false 1 20 0 1"));
}

TEST_F(TextureTest, APixmapSharesOneTexturePerFilterWhileItIsAlive)
{
    auto pixmap = CreatePixmap(8, 4, TEXTURE_RGBA);
    auto linear = pixmap->GetTexture(TEXTURE_LINEAR_FILTER);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->size.x, 8);
    EXPECT_EQ(linear->type, TEXTURE_2D);
    // A second request with the same filter gets the same object; another filter gets its own.
    EXPECT_EQ(pixmap->GetTexture(TEXTURE_LINEAR_FILTER), linear);

    auto nearest = pixmap->GetTexture(TEXTURE_NEAREST);
    ASSERT_NE(nearest, nullptr);
    EXPECT_NE(nearest, linear);

    // The test gives up its hold on the first linear texture. A later request must still give a
    // texture, and the request after that shares it.
    linear.reset();
    auto again = pixmap->GetTexture(TEXTURE_LINEAR_FILTER);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pixmap->GetTexture(TEXTURE_LINEAR_FILTER), again);
}
