#pragma once

#include <string>

namespace Vornek::Navigation
{
    // Where tile data is meant to go: its grid cell, the cell's box in the mesh's space and the most ground
    // polygons a tile of the mesh may have.
    struct TileSlot
    {
        int x = 0;
        int z = 0;
        int maxpolys = 0;
        float cellmin[3] = {};
        float cellmax[3] = {};
    };

    // Whether bytes read from outside are Detour tile data that Detour can take and query without reading past
    // them or following a null pointer: the header's counts must add up to exactly size bytes, the tile must sit at
    // the slot's grid cell on layer 0 with at most maxpolys ground polygons, its box and vertices must stay near
    // the cell, and every index inside (polygon corners, neighbours and their sides, detail meshes and triangles,
    // bounding-volume nodes) must stay in range. Every polygon needs detail triangles with an outer edge, which
    // Detour's closest-point search relies on. Otherwise false with the reason in why.
    bool CheckTileData(const unsigned char* data, int size, const TileSlot& slot, std::string& why);
}
