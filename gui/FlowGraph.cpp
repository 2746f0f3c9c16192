/*
 * Draws the canvas of a node graph as a list of blocks: background, grid tiles, border and one
 * sample line. Draw rebuilds the list at each call, while the grid picture is painted once by
 * BuildGrid and reused for each tile.
 */
#include "gui/FlowGraph.h"

#include "image/PackedColor.h"
#include "image/Pixmap.h"

namespace Vornek
{
    namespace
    {
        // Every eighth pixel carries a line; every 64th a brighter one.
        uint32_t LineColor(int coordinate)
        {
            return coordinate % FlowGraph::MajorSpacing == 0 ? Rgba(63, 63, 63, 255) : Rgba(47, 47, 47, 255);
        }

        void AddWire(Widget& widget, const Vec4& color, float width)
        {
            // AddBlock can return a negative index, which must not reach the block list.
            const int index = widget.AddBlock(std::vector<iVec2>{iVec2(0, 0), iVec2(1000, 1000)}, color);
            if (index >= 0)
                widget.blocks[size_t(index)].linewidth = width;
        }
    }

    FlowGraph::FlowGraph() = default;

    FlowGraph::~FlowGraph() = default;

    std::shared_ptr<FlowGraph> CreateFlowGraph(int x, int y, int width, int height, std::shared_ptr<Widget> parent)
    {
        auto graph = std::make_shared<FlowGraph>();
        graph->Initialize(WString(), x, y, width, height, std::move(parent), 0);
        return graph;
    }

    void FlowGraph::BuildGrid()
    {
        // The tile's 256 pixels are a multiple of both 8 and 64, so the lines continue without a
        // break from one tile to the next.
        grid = CreatePixmap(TileSize, TileSize, TEXTURE_RGBA);
        grid->Fill(Rgba(0, 0, 0, 0));
        // Rows go last, so crossings take the row's colour.
        for (int x = 0; x < TileSize; x += GridSpacing)
            for (int y = 0; y < TileSize; ++y)
                grid->WritePixel(x, y, LineColor(x));
        for (int y = 0; y < TileSize; y += GridSpacing)
            for (int x = 0; x < TileSize; ++x)
                grid->WritePixel(x, y, LineColor(y));
    }

    void FlowGraph::Draw(int, int, int, int)
    {
        if (!grid)
            BuildGrid();
        blocks.clear();
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_SUNKEN]);
        // A canvas of 600 by 300 takes tiles at x 0, 256 and 512 and at y 0 and 256; the last ones
        // reach past the edge.
        for (int x = 0; x < size.x; x += TileSize)
            for (int y = 0; y < size.y; y += TileSize)
                AddBlock(grid, iVec2(x, y), Vec4(1, 1, 1, 1));
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_BORDER], true);
        // The same line twice, black 4 wide and then white 2 wide, leaves a black rim of 1 on
        // either side.
        AddWire(*this, Vec4(0, 0, 0, 1), 4.0f);
        AddWire(*this, Vec4(1, 1, 1, 1), 2.0f);
    }
}
