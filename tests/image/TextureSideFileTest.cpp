/*
 * Checks how ApplyTextureSideFile changes a texture's flags and filter from a JSON file named
 * after the image with ".meta" added. Both values go in by reference and are changed in place, so
 * a value the document does not set properly has to come out as it went in. The tests write the
 * image and its side file, make the call and compare.
 */
#include "ImageAssetFixture.h"

#include "image/TextureSideFile.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class TextureSideFileTest : public ImageAssetTest
    {
    };
}

TEST_F(TextureSideFileTest, AddsClampBitsAndReplacesTheFilterOnlyFromWellTypedValues)
{
    struct Case
    {
        const char* document;
        int flags;
        int filter;
    };
    // Each row starts from no flags and filter 1, so a row with 0 and 1 means the document changed
    // nothing. A fourth clamp entry is ignored, as are clamp entries that are not booleans. A
    // filter may be written as an integer, a decimal or with an exponent; 0.9 is cut to 0, while
    // 1e300 does not fit and is dropped.
    const Case cases[] = {
        {R"({"metaInfo":{"texture":{"clamp":[true]}}})", TEXTURE_CLAMP_U, 1},
        {R"({"metaInfo":{"texture":{"clamp":[false,true]}}})", TEXTURE_CLAMP_V, 1},
        {R"({"metaInfo":{"texture":{"clamp":[true,true,true,true]}}})", 4 | 8 | 16, 1},
        {R"({"metaInfo":{"texture":{"clamp":true}}})", 0, 1},
        {R"({"metaInfo":{"texture":{"clamp":[1,"yes",null]}}})", 0, 1},
        {R"({"metaInfo":{"texture":{"filter":0.9}}})", 0, 0},
        {R"({"metaInfo":{"texture":{"filter":1000015000}}})", 0, 1000015000},
        {R"({"metaInfo":{"texture":{"filter":1000015000.0}}})", 0, 1000015000},
        {R"({"metaInfo":{"texture":{"filter":1.000015e9}}})", 0, 1000015000},
        {R"({"metaInfo":{"texture":{"filter":0.0}}})", 0, 0},
        {R"({"metaInfo":{"texture":{"filter":1e300}}})", 0, 1},
        {R"({"metaInfo":{"texture":{"filter":"linear"}}})", 0, 1},
        {R"({"texture":{"clamp":[true],"filter":0}})", 0, 1},
        {R"({"metaInfo":{"texture":[1,2]}})", 0, 1},
        {R"([1,2,3])", 0, 1},
        {"not json at all", 0, 1},
    };
    for (const Case& c : cases)
    {
        // Both files are overwritten in each round, so a row does not see the document before it.
        const std::string source = Write("t.dds", "");
        Write("t.dds.meta", c.document);
        // Fresh values for each row, because the call below changes them in place.
        TextureFlags flags = TEXTURE_DEFAULT;
        TextureFilter filter = TEXTURE_LINEAR_FILTER;
        ApplyTextureSideFile(WString(source), flags, filter);
        EXPECT_EQ(int(flags), c.flags) << c.document;
        EXPECT_EQ(int(filter), c.filter) << c.document;
    }
}

TEST_F(TextureSideFileTest, NeverRemovesClampsTheTextureAlreadyHasAndIsOptional)
{
    const std::string source = Write("keep.dds", "");
    // False entries add no clamp bit and take none away.
    Write("keep.dds.meta", R"({"metaInfo":{"texture":{"clamp":[false,false,false]}}})");
    TextureFlags flags = TextureFlags(TEXTURE_CLAMP_U | TEXTURE_MIPMAPS);
    TextureFilter filter = TEXTURE_NEAREST;
    ApplyTextureSideFile(WString(source), flags, filter);
    EXPECT_EQ(int(flags), TEXTURE_CLAMP_U | TEXTURE_MIPMAPS);

    // An image without a side file and an empty path both leave the flags and the filter as they
    // were.
    ApplyTextureSideFile(WString(Write("lonely.dds", "")), flags, filter);
    ApplyTextureSideFile(WString(), flags, filter);
    EXPECT_EQ(int(flags), TEXTURE_CLAMP_U | TEXTURE_MIPMAPS);
    EXPECT_EQ(int(filter), TEXTURE_NEAREST);
}
