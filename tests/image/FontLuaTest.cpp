/*
 * Runs short Lua snippets that load a font or an icon from the temporary project folder and
 * compares the values they return with the same C++ calls or with fixed numbers.
 */
#include "ImageAssetFixture.h"

#include "image/Font.h"
#include "image/Icon.h"

#include <filesystem>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class FontLuaTest : public ImageLuaTest
    {
    };
}

TEST_F(FontLuaTest, FontsMeasureTextAndIconsRasteriseFromScripts)
{
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", project.Path("Sans.ttf"));
    auto font = LoadFont(u"Sans.ttf");
    EXPECT_EQ(Result<int>("return LoadFont('Sans.ttf'):GetTextWidth('Hello', 16)"), font->GetTextWidth(u"Hello", 16));
    EXPECT_EQ(Result<float>("return LoadFont('Sans.ttf'):GetHeight(16)"), font->GetHeight(16));
    EXPECT_TRUE(Result<bool>("return LoadFont('None.ttf', LOAD_QUIET) == nil"));

    Write("i.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'/>");
    EXPECT_EQ(Result<int>("return LoadIcon('i.svg').size.y"), 20);
    // Width 10 at scale 2 gives 20.
    EXPECT_EQ(Result<int>("return LoadIcon('i.svg'):Rasterize(2).size.x"), 20);
    // Passing false bypasses the cache, so two calls at one scale must give two different pixmaps.
    EXPECT_TRUE(Result<bool>("local i = LoadIcon('i.svg') return i:Rasterize(1, false) ~= i:Rasterize(1, false)"));
    EXPECT_EQ(Result<int>("return Alpha(Rgba(1, 2, 3, 200))"), 200);
}
