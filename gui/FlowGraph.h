#pragma once

#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class Pixmap;

    // The canvas of a node-graph editor: a dark background tiled with a grid, a border and one sample wire. It has
    // no nodes and no input of its own yet.
    class FlowGraph : public Widget
    {
    public:
        static constexpr int TileSize = 256;
        static constexpr int GridSpacing = 8;
        static constexpr int MajorSpacing = 64;

        FlowGraph();
        ~FlowGraph() override;

        void Draw(int x, int y, int width, int height) override;

        // Publishes "FlowGraphClass" and "CreateFlowGraph".
        static void BindClass(sol::state* lua);

        // The grid tile, made at the first draw and kept.
        std::shared_ptr<Pixmap> grid;

    private:
        void BuildGrid();
    };

    std::shared_ptr<FlowGraph> CreateFlowGraph(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
}
