#pragma once

#include <string>

namespace Vornek::Navigation
{
    // Whether bytes read from outside are Detour tile data that Detour can take without reading past them: the
    // header's counts must add up to exactly size bytes, the tile must sit at grid cell (x, z) on layer 0 with at
    // most maxpolys ground polygons, and every index inside (polygon corners, neighbours, detail meshes and
    // triangles, bounding-volume nodes) must stay in range. Otherwise false with the reason in why.
    bool CheckTileData(const unsigned char* data, int size, int x, int z, int maxpolys, std::string& why);
}
