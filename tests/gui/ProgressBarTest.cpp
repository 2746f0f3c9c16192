// Progress bars on a real interface: the bar's width for any value, the caption, and redraws.

#include "InterfaceFixture.h"

#include "gui/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using ProgressBarDrawing = InterfaceFixture;
}

TEST_F(ProgressBarDrawing, TheBarCoversTheClampedFractionInsideTheFrame)
{
    // A frame of one pixel on each side leaves 100 by 18 inside, so a bar's width in pixels reads
    // as its percentage.
    const auto bar = CreateProgressBar(10, 10, 102, 20, ui->root);
    ASSERT_TRUE(bar);
    EXPECT_EQ(std::count(ui->root->kids.begin(), ui->root->kids.end(), bar), 1);
    // Values outside 0 to 1 are clamped, infinity fills the bar and NaN leaves it empty. The case
    // 0.255 gives 25.5 pixels and expects 26, which tells rounding from cutting off.
    const struct
    {
        double progress;
        int width;
    } cases[] = {
        {0.0, 0}, {-3.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0.5, 50}, {0.255, 26}, {1.0, 100},
        {7.0, 100}, {std::numeric_limits<double>::infinity(), 100},
    };
    for (const auto& c : cases)
    {
        bar->SetProgress(c.progress);
        bar->Draw(0, 0, 0, 0);
        const auto& blocks = bar->GetBlocks();
        // The bar's block is there even at width 0, so the count stays 3 and index 2 is valid for
        // each case.
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[2].size, iVec2(c.width, 18)) << c.progress;
        EXPECT_EQ(blocks[2].position, iVec2(1, 1));
        EXPECT_TRUE(blocks[1].wireframe);
        EXPECT_EQ(blocks[0].size, iVec2(102, 20));
    }
}

TEST_F(ProgressBarDrawing, ACaptionComesAndGoesWithTheText)
{
    const auto bar = CreateProgressBar(10, 10, 100, 20, ui->root);
    bar->SetText("42%");
    bar->Draw(0, 0, 0, 0);
    ASSERT_EQ(bar->GetBlocks().size(), 4u);
    // The caption's block comes after the three of the bare bar, hence index 3.
    EXPECT_EQ(bar->GetBlocks()[3].text, WString("42%"));
    EXPECT_EQ(bar->GetBlocks()[3].textalignment, TEXT_CENTER | TEXT_MIDDLE);
    bar->SetText("");
    bar->Draw(0, 0, 0, 0);
    EXPECT_EQ(bar->GetBlocks().size(), 3u);
}
