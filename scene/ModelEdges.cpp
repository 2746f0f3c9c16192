/*
 * Computes an edge normal for mesh vertices and flag bits for primitives. BuildEdges zeroes the
 * normals, marks hard edges inside each mesh, then indexes the edges of each level by position and
 * runs three passes over it: borders, seams, flat primitives. The passes talk to each other
 * through the vertices' edge normals, where zero means that no hard edge has claimed the vertex,
 * so their order matters. ClearEdges instead puts the meshes into a plain state without this
 * analysis.
 */
#include "scene/Lod.h"
#include "scene/Model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

// The edge analysis that prepares meshes for displacement: hard edges get an edge normal at their vertices and flag
// bits in their primitives, borders between meshes are projected onto their neighbours' faces, and seams take the
// edge normals of the hard edges they meet.
namespace Vornek
{
    namespace
    {
        // Lies above the edge bits 1, 2, 4 and 8, so adding it leaves them as they are.
        const uint32_t flatPrimitiveFlag = 16;

        // The comparison is exact because zero serves as a marker here, not as a measured length.
        bool IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

        // From triangles upwards primitivetype is also used as the number of corners of a
        // primitive, which the index arithmetic below relies on.
        bool IsSurface(const Mesh& mesh) { return mesh.primitivetype >= MESH_TRIANGLES; }

        // The flag bits of an edge by its place in its primitive (triangles c0-c1, c1-c2, c2-c0; quads c0-c1 to
        // c3-c0): opposite edges of a quad share their bits.
        uint32_t EdgeBits(int primitiveSize, uint32_t place)
        {
            // A triangle whose edges c0-c1 and c2-c0 are hard gets 4 | 2 = 6; a quad with hard
            // edges c0-c1 and c1-c2 gets 5 | 10 = 15.
            static const uint32_t triangle[3] = {4, 1, 2};
            static const uint32_t quad[4] = {5, 10, 5, 10};
            return primitiveSize == MESH_QUADS ? quad[place % 4] : triangle[place % 3];
        }

        // An edge of a whole primitive whose two ends are vertices of the mesh.
        bool EdgeInRange(const Mesh& mesh, uint32_t edge)
        {
            // Edges are numbered primitive by primitive: in a triangle mesh edge 7 belongs to
            // primitive 2, at place 1.
            return mesh.IsPrimitiveInRange(edge / mesh.primitivetype);
        }

        // The vertex at a corner of a primitive. Without indices the vertices are taken in order,
        // so corner 1 of triangle 2 is vertex 7; with indices it is indices[7]. The callers check
        // IsPrimitiveInRange first, as nothing is checked here.
        uint32_t Corner(const Mesh& mesh, uint32_t primitive, uint32_t corner)
        {
            const uint32_t first = primitive * mesh.primitivetype;
            return mesh.indices.empty() ? first + corner : mesh.indices[first + corner];
        }

        // Names an edge by its mesh's place in LevelEdges::meshes and its number in that mesh.
        // Sorting by slot and then by edge gives the level order that the searches depend on.
        struct EdgeRef
        {
            uint32_t slot;
            uint32_t edge;

            bool operator<(const EdgeRef& other) const
            {
                return slot != other.slot ? slot < other.slot : edge < other.edge;
            }
            bool operator==(const EdgeRef& other) const = default;
        };

        struct Cell
        {
            int64_t x, y, z;
            bool operator==(const Cell& other) const = default;
        };

        // Negative coordinates wrap to large unsigned values, which is well defined. Cells that
        // share a hash are still told apart by their equality, so a collision only costs time.
        struct CellHash
        {
            size_t operator()(const Cell& c) const
            {
                return size_t(c.x) * 73856093u ^ size_t(c.y) * 19349663u ^ size_t(c.z) * 83492791u;
            }
        };

        // The surface meshes of one level with their edges filed by midpoint in cells as large as the tolerance:
        // two coinciding edges have midpoints closer than the tolerance, so a search looks at the 27 cells around
        // an edge's midpoint instead of every edge of the level. Candidates come back in level order, as a search
        // through every edge would meet them.
        class LevelEdges
        {
        public:
            LevelEdges(std::vector<Mesh*> surfaces, float tolerance) : meshes(std::move(surfaces)), tolerance(tolerance)
            {
                // Written as a negation so that NaN is caught as well. The cells then stay empty,
                // Coinciding finds nothing, and the border and seam passes change nothing.
                if (!(tolerance > 0.0f))
                    return;
                for (uint32_t slot = 0; slot < meshes.size(); ++slot)
                    for (uint32_t edge = 0; edge < meshes[slot]->CountEdges(); ++edge)
                        if (EdgeInRange(*meshes[slot], edge))
                            cells[CellOf(Midpoint({slot, edge}))].push_back({slot, edge});
            }

            // The list is const because every EdgeRef holds an index into it. The cells are filled
            // once from the vertex positions, so positions must not change while this object is in
            // use; the passes write only edge normals and flags.
            const std::vector<Mesh*> meshes;

            Mesh& MeshOf(const EdgeRef& ref) const { return *meshes[ref.slot]; }
            uint32_t End(const EdgeRef& ref, int end) const { return MeshOf(ref).GetEdgeVertex(ref.edge, end); }
            Vec3 Position(const EdgeRef& ref, int end) const
            {
                return MeshOf(ref).vertices[End(ref, end)].position;
            }
            // Read from the mesh at each call, so a pass sees edge normals as soon as they are
            // written.
            Vec3 EdgeNormal(const EdgeRef& ref, int end) const
            {
                return MeshOf(ref).vertices[End(ref, end)].edgenormal;
            }

            // Every other edge whose ends lie within the tolerance of this edge's ends, either way round.
            std::vector<EdgeRef> Coinciding(const EdgeRef& ref) const
            {
                std::vector<EdgeRef> found;
                // Also keeps CellOf from dividing by a tolerance of zero.
                if (cells.empty())
                    return found;
                const Cell centre = CellOf(Midpoint(ref));
                for (int64_t dx = -1; dx <= 1; ++dx)
                    for (int64_t dy = -1; dy <= 1; ++dy)
                        for (int64_t dz = -1; dz <= 1; ++dz)
                        {
                            // Midpoints closer than the tolerance differ by at most one cell on
                            // each axis. With tolerance 0.1, x = 0.19 falls in cell 1 and x = 0.21
                            // in cell 2, so the neighbouring cells have to be searched too.
                            const auto cell = cells.find({centre.x + dx, centre.y + dy, centre.z + dz});
                            if (cell == cells.end())
                                continue;
                            for (const EdgeRef& other : cell->second)
                                if (!(other == ref) && EdgesCoincide(ref, other))
                                    found.push_back(other);
                        }
                // The cells were visited in order of space, not of the level. FindNearest lets the
                // later of two equal candidates win, so without the sort the winner would depend
                // on where the edges lie.
                std::sort(found.begin(), found.end());
                return found;
            }

        private:
            // Does not depend on the direction of the edge, so two edges that run opposite ways
            // along the same line are filed together.
            Vec3 Midpoint(const EdgeRef& ref) const { return (Position(ref, 0) + Position(ref, 1)) * 0.5f; }

            Cell CellOf(const Vec3& p) const
            {
                const auto axis = [this](float v) {
                    // Floor rather than truncation keeps all cells the same size: with tolerance
                    // 0.01, -0.005 goes to cell -1 and 0.005 to cell 0. The limit of 4e18 is well
                    // inside the range of int64_t, so stepping one cell further in Coinciding
                    // cannot overflow.
                    const double scaled = std::floor(double(v) / double(tolerance));
                    // Far or non-finite positions all land in the outermost cells; the exact test still decides.
                    if (!(scaled > -4e18))
                        return int64_t(-4e18);
                    return scaled < 4e18 ? int64_t(scaled) : int64_t(4e18);
                };
                return {axis(p.x), axis(p.y), axis(p.z)};
            }

            bool EdgesCoincide(const EdgeRef& a, const EdgeRef& b) const
            {
                const auto near = [this](const Vec3& p, const Vec3& q) { return (p - q).Length() < tolerance; };
                const Vec3 a0 = Position(a, 0), a1 = Position(a, 1), b0 = Position(b, 0), b1 = Position(b, 1);
                // Both ends have to match, in either order, since primitives that share an edge
                // may run along it in opposite directions. A position with NaN matches nothing.
                return (near(a0, b0) && near(a1, b1)) || (near(a0, b1) && near(a1, b0));
            }

            float tolerance;
            std::unordered_map<Cell, std::vector<EdgeRef>, CellHash> cells;
        };

        // The end of a coinciding edge nearest to vertex `end` of `ref`, kept when it is no farther than the
        // tolerance and the best so far (which starts at ten tolerances; a later edge wins a tie).
        struct Nearest
        {
            bool found = false;
            float distance;
            EdgeRef edge{};
            int end = 0;
        };

        // Looks through the edges coinciding with `ref` that pass `accept`, and compares only the
        // nearer end of each with the vertex. With ends at distances 0.3 and 0.001, end 1 is taken
        // with 0.001; at equal distances it is end 0.
        template <class Accept>
        Nearest FindNearest(const LevelEdges& level, const EdgeRef& ref, int end, float tolerance, Accept accept)
        {
            Nearest best;
            best.distance = 10.0f * tolerance;
            const Vec3 v = level.Position(ref, end);
            for (const EdgeRef& other : level.Coinciding(ref))
            {
                if (!accept(other))
                    continue;
                const float d0 = (level.Position(other, 0) - v).Length();
                const float d1 = (level.Position(other, 1) - v).Length();
                const int nearer = d1 < d0 ? 1 : 0;
                const float d = nearer ? d1 : d0;
                // Primitives of an indexed mesh can share the vertex itself. Such a candidate
                // would only offer the vertex its own data, so it is passed over.
                if (other.slot == ref.slot && level.End(other, nearer) == level.End(ref, end))
                    continue;
                if (d <= tolerance && d <= best.distance)
                    best = {true, d, other, nearer};
            }
            return best;
        }

        void MarkHardEdges(Mesh& mesh, float sharpness)
        {
            const uint32_t size = mesh.primitivetype;
            for (uint32_t primitive = 0; primitive < mesh.CountPrimitives(); ++primitive)
            {
                if (!mesh.IsPrimitiveInRange(primitive))
                    continue;
                for (uint32_t c = 0; c < size; ++c)
                    mesh.SetVertexEdgeNormal(Corner(mesh, primitive, c), Vec3());
                uint32_t flags = 0;
                for (uint32_t c = 0; c < size; ++c)
                {
                    const uint32_t a = Corner(mesh, primitive, c), b = Corner(mesh, primitive, (c + 1) % size);
                    // An edge is hard when the normals at its two ends differ by the sharpness
                    // test. Both ends then start from their own vertex normal as edge normal.
                    if (!mesh.NormalsDiffer(a, b, sharpness))
                        continue;
                    mesh.SetVertexEdgeNormal(a, mesh.vertices[a].normal);
                    mesh.SetVertexEdgeNormal(b, mesh.vertices[b].normal);
                    flags |= EdgeBits(int(size), c);
                }
                // The flags are replaced, not added to, so bits from an earlier run, the flat bit
                // included, are gone.
                mesh.SetPrimitiveEdgeFlags(primitive, flags);
            }
        }

        // Border vertices lean onto the face of the neighbouring mesh that meets them.
        void ProjectBorders(const LevelEdges& level, float tolerance)
        {
            for (uint32_t slot = 0; slot < level.meshes.size(); ++slot)
            {
                Mesh& mesh = *level.meshes[slot];
                for (uint32_t edge = 0; edge < mesh.CountEdges(); ++edge)
                {
                    const EdgeRef ref{slot, edge};
                    if (!EdgeInRange(mesh, edge))
                        continue;
                    for (int end = 0; end < 2; ++end)
                    {
                        // Only vertices that MarkHardEdges gave an edge normal can lean; the
                        // others are left for PropagateSeams.
                        if (IsZero(level.EdgeNormal(ref, end)))
                            continue;
                        // A candidate must have no edge normal at either end. It may also belong
                        // to another primitive of the same mesh, as only the edge itself is left
                        // out of the search.
                        const Nearest best = FindNearest(level, ref, end, tolerance, [&level](const EdgeRef& other) {
                            return IsZero(level.EdgeNormal(other, 0)) && IsZero(level.EdgeNormal(other, 1));
                        });
                        if (!best.found)
                            continue;
                        Mesh& neighbour = level.MeshOf(best.edge);
                        const Vec3 n = neighbour.GetPrimitiveNormal(best.edge.edge / neighbour.primitivetype);
                        const float along = n.Dot(n);
                        // A face without area can have a zero normal; skipping it avoids a
                        // division by zero below.
                        if (!(along > 0.0f))
                            continue;
                        const uint32_t vertex = level.End(ref, end);
                        const Vec3 position = mesh.vertices[vertex].position;
                        // Drops the tip of the edge normal along n onto the plane through the
                        // neighbour's vertex. With both vertices at the origin, n = (0, 1, 0) and
                        // edge normal (0.6, 0.8, 0), start is (0.6, -0.2, 0), t is 0.1, meeting is
                        // (0.6, 0, 0) and the new edge normal (1, 0, 0). The 2 in t and the 2 in
                        // meeting cancel out.
                        const Vec3 start = position + mesh.vertices[vertex].edgenormal - n;
                        const float t = n.Dot(level.Position(best.edge, best.end) - start) / (2.0f * along);
                        const Vec3 meeting = start + n * (2.0f * t);
                        // Written at once, so a vertex reached again through another edge is
                        // projected from this result, onto each matching face in turn.
                        mesh.SetVertexEdgeNormal(vertex, (meeting - position).Normalize());
                    }
                }
            }
        }

        // Vertices on a seam next to a hard edge of another primitive take that edge's normals.
        void PropagateSeams(const LevelEdges& level, float tolerance, float sharpness)
        {
            // New normals are collected by slot and vertex and written only after the search.
            // Written at once, they would turn seam edges into candidates themselves, and the
            // result would spread from edge to edge in the order of the loop.
            std::map<std::pair<uint32_t, uint32_t>, Vec3> pending;
            for (uint32_t slot = 0; slot < level.meshes.size(); ++slot)
            {
                Mesh& mesh = *level.meshes[slot];
                const uint32_t size = mesh.primitivetype;
                for (uint32_t edge = 0; edge < mesh.CountEdges(); ++edge)
                {
                    const EdgeRef ref{slot, edge};
                    if (!EdgeInRange(mesh, edge))
                        continue;
                    bool noted = false;
                    for (int end = 0; end < 2; ++end)
                    {
                        if (!IsZero(level.EdgeNormal(ref, end)))
                            continue;
                        // Two edge normals are not enough for a candidate, because its ends may
                        // have got them from different hard edges. The sharpness test makes sure
                        // that this very edge is hard.
                        const Nearest best = FindNearest(level, ref, end, tolerance, [&](const EdgeRef& other) {
                            return !IsZero(level.EdgeNormal(other, 0)) && !IsZero(level.EdgeNormal(other, 1)) &&
                                   level.MeshOf(other).NormalsDiffer(level.End(other, 0), level.End(other, 1),
                                                                     sharpness);
                        });
                        if (!best.found)
                            continue;
                        // When several edges find a normal for the same vertex, the last one in
                        // level order is kept.
                        pending[{slot, level.End(ref, end)}] = level.EdgeNormal(best.edge, best.end);
                        noted = true;
                    }
                    if (!noted)
                        continue;
                    const uint32_t primitive = edge / size;
                    // Added to the present flags, which may already hold the primitive's own hard
                    // edges. For edge 7 of a triangle mesh this is primitive 2, place 1, so bit 1
                    // is set.
                    mesh.SetPrimitiveEdgeFlags(primitive, mesh.GetPrimitiveEdgeFlags(primitive) |
                                                              EdgeBits(int(size), edge % size));
                }
            }
            for (const auto& [key, edgenormal] : pending)
            {
                Mesh& mesh = *level.meshes[key.first];
                if (IsZero(mesh.vertices[key.second].edgenormal))
                    mesh.SetVertexEdgeNormal(key.second, edgenormal);
            }
        }

        // A primitive none of whose corners leans along its face normal by the sharpness or more is flat.
        void MarkFlatPrimitives(Mesh& mesh, float sharpness)
        {
            const uint32_t size = mesh.primitivetype;
            for (uint32_t primitive = 0; primitive < mesh.CountPrimitives(); ++primitive)
            {
                if (!mesh.IsPrimitiveInRange(primitive))
                    continue;
                const Vec3 normal = mesh.GetPrimitiveNormal(primitive);
                bool flat = true;
                // Stops at the first corner that leans. With sharpness 0.1, a zero edge normal
                // gives 0 and passes, while (0.6, 0.8, 0) on a face with normal (0, 1, 0) gives
                // 0.8 and the primitive is not flat. Leaning to either side counts.
                for (uint32_t c = 0; c < size && flat; ++c)
                    flat = std::fabs(mesh.vertices[Corner(mesh, primitive, c)].edgenormal.Dot(normal)) <
                           sharpness;
                if (flat)
                    mesh.SetPrimitiveEdgeFlags(primitive,
                                               mesh.GetPrimitiveEdgeFlags(primitive) | flatPrimitiveFlag);
            }
            mesh.MarkModified();
        }

        // Each mesh is taken once. Listed twice, it would have two slots, and every edge would
        // find itself under the other slot as a coinciding neighbour.
        std::vector<Mesh*> SurfacesOf(const Lod& level)
        {
            std::vector<Mesh*> surfaces;
            for (const auto& mesh : level.meshes)
                if (IsSurface(*mesh) && std::find(surfaces.begin(), surfaces.end(), mesh.get()) == surfaces.end())
                    surfaces.push_back(mesh.get());
            return surfaces;
        }
    }

    void Model::ClearEdges(bool recursive)
    {
        for (const auto& mesh : DistinctMeshes(false))
        {
            if (!IsSurface(*mesh))
                continue;
            // 15 sets all the bits that EdgeBits can give and leaves the flat bit off, so every
            // edge counts as marked although no vertex has an edge normal.
            for (uint32_t primitive = 0; primitive < mesh->CountPrimitives(); ++primitive)
                mesh->SetPrimitiveEdgeFlags(primitive, 15);
            for (uint32_t vertex = 0; vertex < mesh->vertices.size(); ++vertex)
                mesh->SetVertexEdgeNormal(vertex, Vec3());
        }
        if (recursive)
            ForEachModelKid([](Model& kid) { kid.ClearEdges(true); });
    }

    void Model::BuildEdges(float tolerance, float sharpness, bool recursive)
    {
        const auto meshes = DistinctMeshes(false);
        // Covers all vertices, also those that no whole primitive uses and that MarkHardEdges
        // therefore does not reset.
        for (const auto& mesh : meshes)
            if (IsSurface(*mesh))
                for (uint32_t vertex = 0; vertex < mesh->vertices.size(); ++vertex)
                    mesh->SetVertexEdgeNormal(vertex, Vec3());
        // All meshes are marked before a level is examined, because the border and seam passes
        // read the edge normals of neighbouring meshes as well.
        for (const auto& mesh : meshes)
            if (IsSurface(*mesh))
                MarkHardEdges(*mesh, sharpness);
        // Each level has its own index, so edges of different levels are never matched, even where
        // they lie in the same place. Flat primitives come last because the two passes before
        // still change edge normals.
        for (const auto& lod : lodlist)
        {
            const LevelEdges level(SurfacesOf(*lod), tolerance);
            ProjectBorders(level, tolerance);
            PropagateSeams(level, tolerance, sharpness);
            for (Mesh* mesh : level.meshes)
                MarkFlatPrimitives(*mesh, sharpness);
        }
        if (recursive)
            ForEachModelKid([tolerance, sharpness](Model& kid) { kid.BuildEdges(tolerance, sharpness, true); });
    }
}
