// Flow graph canvases on a real interface: the grid tile, the tiles a size needs, the border and the wire, and
// drawing again.

#include "InterfaceFixture.h"

#include "gui/FlowGraph.h"
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "LuaScript.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using FlowGraphWidget = InterfaceFixture;

    // A tile is recognised by its pixmap. The places keep block order, so the comparisons below
    // also check the order in which tiles are made.
    std::vector<iVec2> TilePlaces(const FlowGraph& graph)
    {
        std::vector<iVec2> places;
        for (const auto& block : graph.GetBlocks())
            if (block.pixmap)
                places.push_back(block.position);
        return places;
    }
}

TEST_F(FlowGraphWidget, TheGridTileHasFaintLinesAndBrighterOnesEvery64Pixels)
{
    const auto graph = CreateFlowGraph(0, 0, 100, 100, ui->root);
    // The tile is made by the first Draw, not when the widget is created.
    EXPECT_FALSE(graph->grid);
    graph->Draw(0, 0, 0, 0);
    ASSERT_TRUE(graph->grid);
    EXPECT_EQ(graph->grid->size, iVec2(256, 256));
    // Where x or y is a multiple of 64 the line is brighter, at other multiples of 8 it is faint,
    // and elsewhere the tile is transparent. Where the two kinds cross, the faint one wins: (64,
    // 3) is 63 but (64, 8) is 47. Column 248 = 31 * 8 is the last line, so 255 stays empty.
    const struct
    {
        int x;
        int y;
        uint32_t color;
    } pixels[] = {
        {64, 3, Rgba(63, 63, 63, 255)}, {8, 3, Rgba(47, 47, 47, 255)},   {3, 64, Rgba(63, 63, 63, 255)},
        {3, 3, Rgba(0, 0, 0, 0)},       {64, 8, Rgba(47, 47, 47, 255)}, {0, 0, Rgba(63, 63, 63, 255)},
        {248, 255, Rgba(47, 47, 47, 255)}, {255, 255, Rgba(0, 0, 0, 0)},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(graph->grid->ReadPixel(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(FlowGraphWidget, TilesCoverTheWidgetUnderTheBorderAndTheWire)
{
    // A started tile counts as a whole one: a width of 257 needs two columns for its one extra
    // pixel. Tiles run down each column before moving right, hence (0, 256) before (256, 0).
    const struct
    {
        iVec2 size;
        std::vector<iVec2> tiles;
    } cases[] = {
        {{100, 100}, {{0, 0}}},
        {{300, 100}, {{0, 0}, {256, 0}}},
        {{257, 300}, {{0, 0}, {0, 256}, {256, 0}, {256, 256}}},
    };
    for (const auto& c : cases)
    {
        const auto graph = CreateFlowGraph(0, 0, c.size.x, c.size.y, ui->root);
        graph->Draw(0, 0, 0, 0);
        EXPECT_EQ(TilePlaces(*graph), c.tiles) << c.size.x;
        const auto& blocks = graph->GetBlocks();
        // The four others are the background in front of the tiles and the border, edge and wire
        // behind them, so 300 x 100 gives 2 + 4 = 6 blocks. The lookups from the back below depend
        // on this order.
        ASSERT_EQ(blocks.size(), c.tiles.size() + 4);
        EXPECT_EQ(blocks.front().color, graph->GetColor(WIDGETCOLOR_SUNKEN));
        EXPECT_EQ(blocks.front().size, c.size);
        EXPECT_FALSE(blocks.front().wireframe);
        const auto& border = blocks[blocks.size() - 3];
        EXPECT_TRUE(border.wireframe);
        EXPECT_EQ(border.color, graph->GetColor(WIDGETCOLOR_BORDER));
        // The black edge is 4 wide and the white wire 2, on the same points, which leaves a rim of
        // 1 on either side.
        const auto& edge = blocks[blocks.size() - 2];
        const auto& wire = blocks.back();
        EXPECT_EQ(edge.points, (std::vector<iVec2>{{0, 0}, {1000, 1000}}));
        EXPECT_EQ(wire.points, edge.points) << "the wire runs on whatever the size";
        EXPECT_EQ(edge.linewidth, 4.0f);
        EXPECT_EQ(edge.color, Vec4(0, 0, 0, 1));
        EXPECT_EQ(wire.linewidth, 2.0f);
        EXPECT_EQ(wire.color, Vec4(1, 1, 1, 1));
        // Takes the graph off the shared root, so the next size starts without it.
        graph->SetParent(nullptr);
    }
}

TEST_F(FlowGraphWidget, DrawingAgainKeepsTheTileAndTheBlocks)
{
    const auto graph = CreateFlowGraph(0, 0, 300, 100, ui->root);
    graph->Draw(0, 0, 0, 0);
    const auto tile = graph->grid;
    const size_t count = graph->GetBlocks().size();
    // A second Draw has to replace the blocks and not append to them, or the 6 would become 12.
    graph->Draw(0, 0, 0, 0);
    EXPECT_EQ(graph->grid, tile);
    EXPECT_EQ(graph->GetBlocks().size(), count);
    EXPECT_EQ(TilePlaces(*graph), (std::vector<iVec2>{{0, 0}, {256, 0}}));
}

TEST_F(FlowGraphWidget, ScriptsMakeFlowGraphs)
{
    // The size is checked inside Lua, so the creating function and the size property both have to
    // be bound.
    EXPECT_EQ(RunWidgetScript(ui->root, R"(
        local g = CreateFlowGraph(0, 0, 300, 100, parent)
        assert(g.size.x == 300)
    )"),
              "");
}
