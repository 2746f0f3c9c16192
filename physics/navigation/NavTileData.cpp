/*
 * Decides whether a block of bytes can be handed to Detour as a navigation tile. CheckTileData
 * goes from the outside in: first the size and header, then the counts against the size, then the
 * box and vertices, and last the polygons and the bounding-volume tree. The order matters, since
 * each stage reads memory or uses numbers that an earlier one has proved to be in range. The
 * helpers share a Layout of pointers into the caller's bytes and a why string that receives the
 * reason for the first failure. Nothing is changed or copied.
 */
#include "physics/navigation/NavTileData.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vornek::Navigation
{
    namespace
    {
        // Rounds up to a multiple of 4, as Detour pads each section of a tile: 13 becomes 16, and
        // 16 stays 16.
        uint64_t Align4(uint64_t size) { return (size + 3) & ~uint64_t(3); }

        bool FiniteFloats(const float* values, int count)
        {
            for (int n = 0; n < count; ++n)
                if (!std::isfinite(values[n]))
                    return false;
            return true;
        }

        // Recast's builder links tiles only through their four edges.
        bool IsEdgeNeighbour(unsigned short nei)
        {
            // Dropping the top bit, DT_EXT_LINK, leaves the side number. Even sides are the four
            // edges and odd ones the diagonals: 0x8004 gives 4 and is accepted, 0x8001 gives 1 and
            // is refused.
            const unsigned short side = nei & 0x7fff;
            return side == 0 || side == 2 || side == 4 || side == 6;
        }

        float LargestExtent(const float* min, const float* max)
        {
            return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
        }

        // Every point within the box grown by margin on each side; keeps Detour's distance sums finite.
        bool WithinBox(const float* points, int count, const float* min, const float* max, float margin)
        {
            for (int n = 0; n < count; ++n)
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float value = points[3 * n + axis];
                    // Written as a negated "inside" test so that a NaN, for which both comparisons
                    // are false, is refused too.
                    if (!(value >= min[axis] - margin && value <= max[axis] + margin))
                        return false;
                }
            return true;
        }

        // Borrowed pointers into the tile bytes, valid only as long as those are. They are set
        // after the section sizes have been matched to the data size, so an index below its header
        // count can be read.
        struct Layout
        {
            const dtMeshHeader* header;
            const float* verts;
            const dtPoly* polys;
            const dtPolyDetail* detailmeshes;
            const float* detailverts;
            const unsigned char* detailtris;
            const dtBVNode* bvtree;
        };

        // Detour's closest point on a polygon walks the outer edges of its detail triangles and takes the nearest
        // as found; a polygon without any would leave it with no edge at all.
        bool CheckDetailTriangles(const Layout& tile, const dtPoly& poly, const dtPolyDetail& detail, std::string& why)
        {
            // The fourth byte of a detail triangle holds two flag bits for each of its three
            // edges. The mask picks the boundary flag of each, at bits 0, 2 and 4.
            constexpr unsigned char anyouteredge = DT_DETAIL_EDGE_BOUNDARY | DT_DETAIL_EDGE_BOUNDARY << 2
                                                   | DT_DETAIL_EDGE_BOUNDARY << 4;
            bool outer = false;
            for (int t = 0; t < detail.triCount; ++t)
            {
                const unsigned char* corner = tile.detailtris + (detail.triBase + unsigned(t)) * 4;
                // Corner numbers run through the polygon's own corners first and its extra detail
                // vertices after them. With 5 corners and 2 detail vertices, 0 to 6 are valid.
                for (int c = 0; c < 3; ++c)
                    if (corner[c] >= poly.vertCount + detail.vertCount)
                        return why = "a detail triangle corner lies outside its vertices", false;
                outer = outer || (corner[3] & anyouteredge) != 0;
            }
            if (!outer)
                return why = "a polygon has no detail triangle on its outline", false;
            return true;
        }

        // Checks each polygon together with the detail mesh of the same index, which exists
        // because the header check requires equal counts of both.
        bool CheckPolygons(const Layout& tile, std::string& why)
        {
            const dtMeshHeader& h = *tile.header;
            for (int p = 0; p < h.polyCount; ++p)
            {
                const dtPoly& poly = tile.polys[p];
                if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
                    return why = "a polygon has a bad type or corner count", false;
                for (int v = 0; v < poly.vertCount; ++v)
                {
                    if (poly.verts[v] >= h.vertCount)
                        return why = "a polygon corner lies outside the vertices", false;
                    const unsigned short nei = poly.neis[v];
                    // Neighbours inside the tile are stored plus one, with 0 for an edge without a
                    // neighbour. With 10 polygons, 10 means polygon 9 and passes, while 11 is
                    // refused.
                    if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 >= h.polyCount)
                        return why = "a polygon neighbour lies outside the polygons", false;
                    if ((nei & DT_EXT_LINK) && !IsEdgeNeighbour(nei))
                        return why = "a polygon links to a tile that is not beside it", false;
                }
                const dtPolyDetail& detail = tile.detailmeshes[p];
                // Added in 64 bits, because a large 32-bit base plus a count could wrap round to a
                // small number and pass. It must come before CheckDetailTriangles, which reads
                // from triBase onwards.
                if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(h.detailVertCount)
                    || uint64_t(detail.triBase) + detail.triCount > uint64_t(h.detailTriCount))
                    return why = "a detail mesh lies outside the detail data", false;
                if (!CheckDetailTriangles(tile, poly, detail, why))
                    return false;
            }
            return true;
        }

        // An empty tree passes, as Detour then goes through the polygons one by one.
        bool CheckBvTree(const Layout& tile, std::string& why)
        {
            const dtMeshHeader& h = *tile.header;
            // Query boxes are clamped to the tile's box and scaled by the factor into 16-bit numbers.
            const float extent = LargestExtent(h.bmin, h.bmax);
            // The largest scaled distance must fit 16 bits. For an extent of 64, a factor of 1000
            // gives 64000 and passes; 2000 gives 128000 and is refused.
            if (h.bvNodeCount > 0
                && (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor <= 0 || h.bvQuantFactor * extent > 65535.0f))
                return why = "the bounding-volume scale is invalid", false;
            for (int n = 0; n < h.bvNodeCount; ++n)
            {
                const int i = tile.bvtree[n].i;
                // A node with i of 0 or more is a leaf naming a polygon; a negative i says how
                // many nodes to skip when its box is missed. Skipping exactly to the end is
                // allowed: node 3 with -4 in a tree of 7 lands on 7 and ends the walk. INT32_MIN
                // is refused first, since negating it overflows.
                if (i >= 0 ? i >= h.polyCount : (i == INT32_MIN || n + int64_t(-i) > h.bvNodeCount))
                    return why = "a bounding-volume node points outside the tree", false;
            }
            return true;
        }
    }

    bool CheckTileData(const unsigned char* data, int size, const TileSlot& slot, std::string& why)
    {
        const uint64_t headersize = Align4(sizeof(dtMeshHeader));
        if (!data || size < 0 || uint64_t(size) < headersize)
            return why = "the tile data is shorter than its header", false;
        const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
        if (h->magic != DT_NAVMESH_MAGIC || h->version != DT_NAVMESH_VERSION)
            return why = "the tile data is not of this Detour version", false;
        if (h->x != slot.x || h->y != slot.z || h->layer != 0)
            return why = "the tile data belongs to another tile", false;
        // Negative counts are ruled out here, before they are turned into unsigned sizes below.
        // Polygon corners are 16-bit numbers, hence the vertex limit, and at least one link is
        // needed because Detour writes to the last link slot when it adds the tile.
        if (h->polyCount < 1 || h->polyCount > slot.maxpolys || h->vertCount < 3 || h->vertCount > 0xffff
            || h->maxLinkCount < 1 || h->detailMeshCount != h->polyCount || h->detailVertCount < 0
            || h->detailTriCount < 0 || h->bvNodeCount < 0 || h->bvNodeCount > 2 * h->polyCount
            || h->offMeshConCount != 0 || h->offMeshBase != h->polyCount)
            return why = "the tile header's counts are out of range", false;
        // Summed in 64 bits so that large counts cannot wrap round to the right size. The sections
        // are in the order Detour stores them.
        const uint64_t expected = headersize + Align4(sizeof(float) * 3 * uint64_t(h->vertCount))
                                  + Align4(sizeof(dtPoly) * uint64_t(h->polyCount))
                                  + Align4(sizeof(dtLink) * uint64_t(h->maxLinkCount))
                                  + Align4(sizeof(dtPolyDetail) * uint64_t(h->detailMeshCount))
                                  + Align4(sizeof(float) * 3 * uint64_t(h->detailVertCount))
                                  + Align4(4 * uint64_t(h->detailTriCount))
                                  + Align4(sizeof(dtBVNode) * uint64_t(h->bvNodeCount));
        if (expected != uint64_t(size))
            return why = "the tile header's counts do not match the data size", false;
        if (!FiniteFloats(h->bmin, 3) || !FiniteFloats(h->bmax, 3) || h->bmin[0] > h->bmax[0]
            || h->bmin[1] > h->bmax[1] || h->bmin[2] > h->bmax[2]
            || !std::isfinite(h->walkableHeight) || !std::isfinite(h->walkableRadius)
            || !std::isfinite(h->walkableClimb))
            return why = "the tile's box or agent values are invalid", false;
        // The box may leave the cell by up to the cell's largest side: a cell 16 wide, 40 high and
        // 16 deep allows 40 on every side.
        const float cellmargin = LargestExtent(slot.cellmin, slot.cellmax);
        if (!WithinBox(h->bmin, 1, slot.cellmin, slot.cellmax, cellmargin)
            || !WithinBox(h->bmax, 1, slot.cellmin, slot.cellmax, cellmargin))
            return why = "the tile's box lies away from its grid cell", false;

        // Steps through the sections with the same sizes as the sum above; the two must be changed
        // together. The links are passed over unread, because Detour sets them up itself when the
        // tile is added.
        Layout tile{};
        const unsigned char* p = data + headersize;
        tile.header = h;
        tile.verts = reinterpret_cast<const float*>(p);
        p += Align4(sizeof(float) * 3 * uint64_t(h->vertCount));
        tile.polys = reinterpret_cast<const dtPoly*>(p);
        p += Align4(sizeof(dtPoly) * uint64_t(h->polyCount));
        p += Align4(sizeof(dtLink) * uint64_t(h->maxLinkCount));
        tile.detailmeshes = reinterpret_cast<const dtPolyDetail*>(p);
        p += Align4(sizeof(dtPolyDetail) * uint64_t(h->detailMeshCount));
        tile.detailverts = reinterpret_cast<const float*>(p);
        p += Align4(sizeof(float) * 3 * uint64_t(h->detailVertCount));
        tile.detailtris = p;
        p += Align4(4 * uint64_t(h->detailTriCount));
        tile.bvtree = reinterpret_cast<const dtBVNode*>(p);
        if (!FiniteFloats(tile.verts, 3 * h->vertCount) || !FiniteFloats(tile.detailverts, 3 * h->detailVertCount))
            return why = "the tile has vertices that are not numbers", false;
        const float margin = LargestExtent(h->bmin, h->bmax);
        if (!WithinBox(tile.verts, h->vertCount, h->bmin, h->bmax, margin)
            || !WithinBox(tile.detailverts, h->detailVertCount, h->bmin, h->bmax, margin))
            return why = "the tile has vertices far outside its box", false;
        return CheckPolygons(tile, why) && CheckBvTree(tile, why);
    }
}
