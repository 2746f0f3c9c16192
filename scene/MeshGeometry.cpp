/*
 * Works out a mesh's derived geometry (normals, tangents, displacement mask), moves and merges
 * whole meshes, converts between triangles and quads, and answers pick rays. The per-primitive
 * passes resolve corners through CornersOf, which hides whether the mesh is indexed and turns away
 * primitives that name missing vertices. Changes go through EditVertices and EditIndices, so a
 * mesh that shares its arrays takes its own copy before the first write. The AppendTo overloads
 * differ only in how a vertex is carried over and meet in AppendTransformed. Transforming,
 * translating or appending drops the cached pick collider, which Pick builds again on demand.
 */
#include "scene/Mesh.h"

#include "core/Print.h"
#include "image/Material.h"
#include "math/Mat4.h"
#include "math/ScalarMath.h"
#include "math/Transform.h"
#include "math/Triangle.h"
#include "math/dMat4.h"
#include "math/dVec3.h"
#include "physics/MeshCollider.h"
#include "scene/PickInfo.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Vornek
{
    namespace
    {
        // The corners of a primitive when every one names a vertex of the array.
        bool CornersOf(const std::vector<uint32_t>& indices, size_t vertexcount, int type, uint32_t primitive,
                       uint32_t (&corner)[4])
        {
            // Without indices the vertices are taken in order, so primitive 2 of a triangle mesh
            // has corners 6, 7 and 8; with indices those are the positions read from the index
            // array. The primitive number itself is not checked against that array, so the caller
            // must keep it below CountPrimitives.
            const size_t first = size_t(primitive) * type;
            for (int n = 0; n < type; ++n)
            {
                corner[n] = indices.empty() ? uint32_t(first + n) : indices[first + n];
                // After a failure the later corners still hold the caller's values, so the array
                // must not be read.
                if (corner[n] >= vertexcount)
                    return false;
            }
            return true;
        }

        // The result follows the winding: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping the
        // last two corners gives (0,0,-1).
        Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) { return (b - a).Cross(c - a).Normalize(); }

        // Uses only the i, j and k rows, so a matrix's translation does not affect directions.
        // Scale in those rows stays in the result, so a caller that needs unit length normalizes
        // it.
        Vec3 RotateDirection(const Mat4& m, const Vec3& v)
        {
            return m.i.xyz() * v.x + m.j.xyz() * v.y + m.k.xyz() * v.z;
        }

        Vec3 ToFloat(const dVec3& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
    }

    // Normals.

    Vec3 Mesh::GetPrimitiveNormal(uint32_t primitive, int part)
    {
        // Points leave before the range assertion, so they give zero for whatever primitive number
        // is passed.
        if (primitivekind == MESH_POINTS)
            return Vec3();
        uint32_t corner[4] = {0, 0, 0, 0};
        Assert(size_t(primitive) < CountPrimitives());
        if (!CornersOf(indices, vertices.size(), primitivekind, primitive, corner))
            return Vec3();
        const auto p = [&](int n) { return vertices[corner[n]].position; };
        switch (primitivekind)
        {
        case MESH_LINES: return (p(0) - p(1)).Normalize();
        case MESH_TRIANGLES: return FaceNormal(p(0), p(1), p(2));
        default:
            // The parts split the quad between corners 1 and 3 and take the corners in reverse,
            // because quads are wound opposite to triangles. For the square (0,0,0), (1,0,0),
            // (1,1,0), (0,1,0), part 0 crosses (0,1,0) with (1,0,0) and gives (0,0,-1).
            if (part == 0)
                return FaceNormal(p(0), p(3), p(1));
            if (part == 1)
                return FaceNormal(p(1), p(3), p(2));
            return Vec3();
        }
    }

    void Mesh::UpdateNormals()
    {
        if (primitivekind < MESH_TRIANGLES)
            return;
        // The local reference hides the read-only view of the same name. The view called indices
        // is still used below; it follows the mesh to its own arrays if this call has just copied
        // a shared block.
        std::vector<Vertex>& vertices = EditVertices();
        // Recomputed from the faces alone: normals left from earlier geometry take no part.
        for (Vertex& vertex : vertices)
            vertex.normal = Vec3();
        const uint32_t count = CountPrimitives();
        const int type = primitivekind;
        const size_t vertexcount = vertices.size();
        for (uint32_t primitive = 0; primitive < count; ++primitive)
        {
            uint32_t corner[4] = {0, 0, 0, 0};
            if (!CornersOf(indices, vertexcount, type, primitive, corner))
                continue;
            const Vec3& p0 = vertices[corner[0]].position;
            const Vec3& p1 = vertices[corner[1]].position;
            // For a quad p2 holds corner 3, so the normal below matches part 0 of
            // GetPrimitiveNormal.
            const Vec3& p2 = vertices[corner[type == MESH_QUADS ? 3 : 2]].position;
            // A quad gives the normal of its first triangle (p0, p3, p1) to all four corners.
            const Vec3 normal = type == MESH_QUADS ? FaceNormal(p0, p2, p1) : FaceNormal(p0, p1, p2);
            // Unit normals are summed, so a large face weighs no more than a small one. A vertex
            // between faces facing (0,0,1) and (1,0,0) ends near (0.71,0,0.71) once normalized.
            for (int n = 0; n < type; ++n)
                vertices[corner[n]].normal += normal;
        }
        bool textured = false;
        for (Vertex& vertex : vertices)
        {
            vertex.normal = vertex.normal.Normalize();
            textured = textured || vertex.texcoords.x != 0.0f || vertex.texcoords.y != 0.0f;
        }
        // If all these coordinates are zero, the determinant in UpdateTangents is zero for each
        // primitive and no tangent could be written, so the pass is left out.
        if (textured)
            UpdateTangents();
        MarkModified();
    }

    // Gives each vertex the tangent of the first usable primitive that reaches it; tangents are
    // not averaged between primitives. A vertex that no usable primitive reaches keeps the tangent
    // it had, and the result is true even when none was written.
    bool Mesh::UpdateTangents()
    {
        if (primitivekind < MESH_TRIANGLES)
            return false;
        std::vector<Vertex>& vertices = EditVertices();
        std::vector<bool> done(vertices.size(), false);
        const uint32_t count = CountPrimitives();
        const int type = primitivekind;
        for (uint32_t primitive = 0; primitive < count; ++primitive)
        {
            uint32_t corner[4] = {0, 0, 0, 0};
            if (!CornersOf(indices, vertices.size(), type, primitive, corner))
                continue;
            const uint32_t a = corner[0], b = corner[1], c = corner[2];
            bool alldone = done[a] && done[b] && done[c] && (type != MESH_QUADS || done[corner[3]]);
            // A repeated corner among the first three leaves no triangle to derive a direction
            // from. The primitive is passed over without marking its vertices done, so a later one
            // can still serve them.
            if (alldone || a == b || b == c || a == c)
                continue;
            const Vertex& va = vertices[a];
            const Vertex& vb = vertices[b];
            const Vertex& vc = vertices[c];
            const Vec3 e1 = vb.position - va.position;
            const Vec3 e2 = vc.position - va.position;
            const float du1 = vb.texcoords.x - va.texcoords.x, dv1 = vb.texcoords.y - va.texcoords.y;
            const float du2 = vc.texcoords.x - va.texcoords.x, dv2 = vc.texcoords.y - va.texcoords.y;
            // Twice the signed area of the triangle in texture space. Zero means the coordinates
            // collapse to a line or point and define no direction; a negative value means the
            // texture is mirrored.
            const float det = dv2 * du1 - dv1 * du2;
            if (det == 0.0f)
                continue;
            // Only the sign of the determinant is applied, since dividing by its size would be
            // undone by Normalize. With e1 = (1,0,0), e2 = (0,1,0), du1 = -1, dv2 = 1 and the
            // other two differences 0, det is -1 and the tangent becomes (-1,0,0), the way u
            // grows.
            const float s = det > 0.0f ? 1.0f : -1.0f;
            const Vec3 tangent = (e1 * dv2 - e2 * dv1) * s;
            const Vec3 bitangent = (e2 * du1 - e1 * du2) * s;
            if (tangent.Length() == 0.0f || bitangent.Length() == 0.0f)
                continue;
            const Vec3 unit = tangent.Normalize();
            // A quad passes the tangent found from its first three corners on to the fourth as
            // well.
            for (int n = 0; n < type; ++n)
                if (!done[corner[n]])
                {
                    vertices[corner[n]].tangent = unit;
                    done[corner[n]] = true;
                }
        }
        MarkModified();
        return true;
    }

    // Builds a mask: a vertex gets 1 when it lies on an edge found more than once and 0 otherwise.
    // Triangles 0, 1, 2 and 2, 1, 3 share edge (1, 2), so vertices 1 and 2 get 1 while 0 and 3 get
    // 0. Edges are matched by vertex number, so vertices that merely coincide in position do not
    // join two faces. Earlier displacement values are overwritten.
    void Mesh::UpdateDisplacement()
    {
        // Meshes of points and lines have no faces to mask.
        if (primitivekind < MESH_TRIANGLES)
            return;
        std::vector<Vertex>& vertices = EditVertices();
        for (Vertex& vertex : vertices)
            vertex.displacement = 0.0f;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        const uint32_t count = CountPrimitives();
        for (uint32_t primitive = 0; primitive < count; ++primitive)
        {
            uint32_t corner[4] = {0, 0, 0, 0};
            if (!CornersOf(indices, vertices.size(), primitivekind, primitive, corner))
                continue;
            for (int n = 0; n < 3; ++n)
            {
                const uint32_t a = corner[n], b = corner[(n + 1) % 3];
                // The lower number goes first because neighbours usually run along a shared edge
                // in opposite directions: 5 to 2 and 2 to 5 must both become (2, 5) to match.
                edges.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
        // Sorting puts equal edges next to each other, so comparing neighbours finds each repeated
        // edge without a lookup table.
        std::sort(edges.begin(), edges.end());
        for (size_t n = 1; n < edges.size(); ++n)
            if (edges[n] == edges[n - 1])
                vertices[edges[n].first].displacement = vertices[edges[n].second].displacement = 1.0f;
    }

    void Mesh::Finalize()
    {
        UpdateBounds();
        UpdateTangents();
        UpdateDisplacement();
        // UpdateTangents returns before marking anything for points and lines, so this call is
        // what gets their new bounds noticed.
        MarkModified();
    }

    float Mesh::AverageLongestEdge()
    {
        const size_t groups = indices.size() / 3;
        if (groups == 0)
            return 0.0f;
        float sum = 0.0f;
        // Groups naming a missing vertex count in neither the sum nor the divisor. Longest edges
        // of 2 and 4 beside one malformed group still average 3.
        size_t counted = 0;
        for (size_t group = 0; group < groups; ++group)
        {
            const uint32_t* corner = &indices[group * 3];
            if (corner[0] >= vertices.size() || corner[1] >= vertices.size() || corner[2] >= vertices.size())
                continue;
            const Vec3& a = vertices[corner[0]].position;
            const Vec3& b = vertices[corner[1]].position;
            const Vec3& c = vertices[corner[2]].position;
            sum += std::max({a.DistanceToPoint(b), b.DistanceToPoint(c), c.DistanceToPoint(a)});
            ++counted;
        }
        return counted ? sum / float(counted) : 0.0f;
    }

    // Returns the first vertex close enough to the request, or adds one. The search is linear, so
    // building a mesh of n vertices this way takes on the order of n squared comparisons. Only
    // position, normal and the first texture coordinates are compared; colour and other attributes
    // of a match are ignored.
    uint32_t Mesh::AddUniqueVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords)
    {
        for (size_t n = 0; n < vertices.size(); ++n)
        {
            const Vertex& vertex = vertices[n];
            // Normals are expected at unit length, where a dot product of 0.99 allows about 8
            // degrees between them. A zero normal gives a dot product of 0 and never matches, so
            // such vertices are added each time.
            if (vertex.position.DistanceToPoint(position) <= 0.01f && vertex.normal.Dot(normal) >= 0.99f &&
                Vec2(vertex.texcoords.x, vertex.texcoords.y).Distance(texcoords) <= 0.01f)
                return uint32_t(n);
        }
        return AddVertex(position, normal, texcoords, 1.0f);
    }

    // Flat here means that the stored vertex normals agree with the face normal, not that the
    // corners lie in one plane. A tolerance of 0.01 accepts dot products from 0.99 up. The
    // primitive number must be in range even for lines, as GetPrimitiveNormal asserts it before
    // the kind is tested.
    bool Mesh::IsPrimitiveFlat(uint32_t primitive, float tolerance)
    {
        const Vec3 normal = GetPrimitiveNormal(primitive, 0);
        uint32_t corner[4] = {0, 0, 0, 0};
        if (primitivekind < MESH_TRIANGLES || !CornersOf(indices, vertices.size(), primitivekind, primitive, corner))
            return false;
        for (int n = 0; n < primitivekind; ++n)
            if (vertices[corner[n]].normal.Dot(normal) < 1.0f - tolerance)
                return false;
        return true;
    }

    bool Mesh::NormalsDiffer(uint32_t a, uint32_t b, float tolerance) const
    {
        const Vec3& na = VertexAt(a).normal;
        const Vec3& nb = VertexAt(b).normal;
        const bool noneA = na == Vec3();
        if (noneA && nb == Vec3())
            return false;
        if (noneA)
            return true;
        // The absolute value makes opposite normals equal: with a tolerance of 0.1, a dot product
        // of -1 compares 1 with 0.9 and does not differ. If only b lacks a normal the product is
        // 0, which differs for tolerances below 1.
        return std::fabs(na.Dot(nb)) < 1.0f - tolerance;
    }

    void Mesh::FlipNormals()
    {
        std::vector<Vertex>& vertices = EditVertices();
        std::vector<uint32_t>& indices = EditIndices();
        // Points and lines have no winding; their normals are still turned round.
        if (primitivekind >= MESH_TRIANGLES)
        {
            // Reversing the winding needs indices to swap. The reference taken above is to the
            // same vector that MakeIndicesExplicit fills, so it sees the new indices.
            if (indices.empty())
                MakeIndicesExplicit();
            const size_t count = CountPrimitives();
            // Swapping corners 0 and 2 reverses both kinds: triangle 0, 1, 2 becomes 2, 1, 0, and
            // quad 0, 1, 2, 3 becomes 2, 1, 0, 3, the same loop walked backwards.
            for (size_t primitive = 0; primitive < count; ++primitive)
                std::swap(indices[primitive * primitivekind], indices[primitive * primitivekind + 2]);
        }
        for (Vertex& vertex : vertices)
            vertex.normal = -vertex.normal;
        MarkModified();
    }

    // Whole-mesh transforms.

    void Mesh::Transform(const Mat4& matrix)
    {
        std::vector<Vertex>& vertices = EditVertices();
        for (Vertex& vertex : vertices)
        {
            vertex.position = matrix * vertex.position;
            vertex.normal = RotateDirection(matrix, vertex.normal);
            vertex.tangent = RotateDirection(matrix, vertex.tangent);
            vertex.bitangent = RotateDirection(matrix, vertex.bitangent);
        }
        // The box is measured again from the moved positions, because a rotated box no longer fits
        // its contents along the axes. A mesh without vertices keeps the box it had.
        if (!vertices.empty())
            RebuildBounds();
        // The collider was built from the old positions; dropping it makes the next Pick build a
        // new one.
        pickcollider.reset();
        MarkModified();
    }

    void Mesh::Rotate(float pitch, float yaw, float roll)
    {
        Mat4 rotation;
        rotation.SetRotation(pitch, yaw, roll);
        Transform(rotation);
    }

    // Scales about the origin, not about the mesh's centre; call Recenter first to scale around
    // the middle.
    void Mesh::Scale(float x, float y, float z)
    {
        Mat4 scale;
        scale.i = Vec4(x, 0, 0, 0);
        scale.j = Vec4(0, y, 0, 0);
        scale.k = Vec4(0, 0, z, 0);
        Transform(scale);
    }

    // Shifts the box along with the vertices instead of measuring it again. Its size and radius do
    // not change under a shift, so only the corners and the centre move.
    void Mesh::Translate(float x, float y, float z)
    {
        std::vector<Vertex>& vertices = EditVertices();
        const Vec3 offset(x, y, z);
        for (Vertex& vertex : vertices)
            vertex.position += offset;
        boundingbox.min += offset;
        boundingbox.max += offset;
        boundingbox.center += offset;
        pickcollider.reset();
        MarkModified();
    }

    void Mesh::Recenter(bool x, bool y, bool z)
    {
        // Refreshes the centre from min and max before it is used. A box from 2 to 6 in x has its
        // centre at 4, so the mesh moves by -4 and spans -2 to 2. Each axis moves separately and
        // leaves the centre of the other two unchanged.
        boundingbox.Update();
        if (x)
            Translate(-boundingbox.center.x, 0, 0);
        if (y)
            Translate(0, -boundingbox.center.y, 0);
        if (z)
            Translate(0, 0, -boundingbox.center.z);
        boundingbox.Update();
    }

    // Appending.

    void Mesh::MakeIndicesExplicit()
    {
        std::vector<uint32_t>& indices = EditIndices();
        if (!indices.empty())
            return;
        // Counted while the index array is still empty, so these are the primitives the vertices
        // form in order. Leftover vertices stay in the array but get no index.
        const size_t corners = size_t(CountPrimitives()) * primitivekind;
        indices.resize(corners);
        for (size_t n = 0; n < corners; ++n)
            indices[n] = uint32_t(n);
    }

    namespace
    {
        // The source's corners as explicit indices (only whole primitives when it had none).
        std::vector<uint32_t> ExplicitIndices(const std::vector<uint32_t>& indices, size_t vertexcount, int type)
        {
            if (!indices.empty())
                return indices;
            // Rounds down to whole primitives: 8 vertices of a triangle mesh give indices 0 to 5.
            std::vector<uint32_t> made(vertexcount - vertexcount % type);
            for (size_t n = 0; n < made.size(); ++n)
                made[n] = uint32_t(n);
            return made;
        }
    }

    // Appends copies of the source vertices to the destination and shifts the source indices past
    // the vertices already there. This mesh supplies only the primitive kind, which must equal the
    // destination's. The source arrays must not be the destination's own, which grow during the
    // loop. An empty carry copies vertices unchanged and leaves the box to the caller; a non-empty
    // one may alter each copy, and the box then grows by the result.
    void Mesh::AppendTransformed(const std::shared_ptr<Mesh>& destination, const std::vector<Vertex>& source,
                                 const std::vector<uint32_t>& sourceindices,
                                 const std::function<void(const Vertex&, Vertex&)>& carry)
    {
        Mesh& target = *destination;
        std::vector<Vertex>& vertices = target.EditVertices();
        std::vector<uint32_t>& indices = target.EditIndices();
        const size_t first = vertices.size();
        const int type = primitivekind;
        // Implicit primitives on either side would be lost once the other side's indices join them, so both sides
        // get explicit ones; two unindexed meshes stay unindexed while the vertices keep whole primitives.
        const bool indexed = !indices.empty() || !sourceindices.empty() || first % type != 0;
        // Must run before the vertices are added, or the new ones would be numbered as the
        // destination's primitives too. With 4 vertices in a triangle mesh and 3 appended, the
        // indices become 0, 1, 2 and 4, 5, 6; left implicit, the second triangle would be 3, 4, 5.
        if (indexed)
            target.MakeIndicesExplicit();
        vertices.reserve(first + source.size());
        for (const Vertex& vertex : source)
        {
            vertices.push_back(vertex);
            if (carry)
            {
                carry(vertex, vertices.back());
                // The first vertex of an empty destination starts the box, so whatever the box
                // held before does not widen it.
                if (vertices.size() == 1)
                    target.boundingbox.min = target.boundingbox.max = vertices.back().position;
                else
                    target.boundingbox.Merge(vertices.back().position);
            }
        }
        // Merging is finished, so the centre, size and radius are derived once here.
        if (carry)
            target.boundingbox.Update();
        if (indexed)
            for (uint32_t index : ExplicitIndices(sourceindices, source.size(), type))
                indices.push_back(uint32_t(index + first));
        target.pickcollider.reset();
        target.MarkModified();
    }

    namespace
    {
        // Appended indices are grouped by the destination's kind, so triangle corners put in a
        // quad mesh would be regrouped in fours. An empty destination is reported in the same way.
        void RequireSameKind(const Mesh& source, const std::shared_ptr<Mesh>& destination)
        {
            if (!destination || destination->primitivetype != source.primitivetype)
                RuntimeError(u"Mesh polygon vertices do not match.");
        }
    }

    void Mesh::AppendTo(std::shared_ptr<Mesh> destination)
    {
        RequireSameKind(*this, destination);
        // Copies first: the destination may be this mesh.
        const std::vector<Vertex> source = vertices;
        const std::vector<uint32_t> sourceindices = indices;
        const Aabb box = boundingbox;
        AppendTransformed(destination, source, sourceindices, nullptr);
        // The vertices arrive unchanged, so merging the source's box replaces growing the
        // destination's box vertex by vertex.
        destination->boundingbox.Merge(box);
    }

    void Mesh::AppendTo(std::shared_ptr<Mesh> destination, const Mat4& matrix)
    {
        AppendTo(std::move(destination), matrix, Mat4());
    }

    // Carries vertices from the space of the first matrix into the space of the second.
    void Mesh::AppendTo(std::shared_ptr<Mesh> destination, const Mat4& from, const Mat4& to)
    {
        RequireSameKind(*this, destination);
        const std::vector<Vertex> source = vertices;
        const std::vector<uint32_t> sourceindices = indices;
        if (from == to)
        {
            // Equal matrices cancel out, so the vertices are copied without rounding. The function
            // does nothing but must not be replaced by nullptr, which would leave the
            // destination's box without the new vertices.
            AppendTransformed(destination, source, sourceindices, [](const Vertex&, Vertex&) {});
            return;
        }
        const Mat4 inverse = to.Inverse();
        // Combined once so that each vertex needs one product: it goes through from first and then
        // through the inverse of to.
        const Mat4 matrix = inverse * from;
        AppendTransformed(destination, source, sourceindices, [&matrix](const Vertex& in, Vertex& out) {
            out.position = matrix * in.position;
            out.normal = RotateDirection(matrix, in.normal).Normalize();
            out.tangent = RotateDirection(matrix, in.tangent).Normalize();
            out.bitangent = RotateDirection(matrix, in.bitangent).Normalize();
        });
    }

    void Mesh::AppendTo(std::shared_ptr<Mesh> destination, const dMat4& from, const dMat4& to)
    {
        RequireSameKind(*this, destination);
        const std::vector<Vertex> source = vertices;
        const std::vector<uint32_t> sourceindices = indices;
        if (from == to)
        {
            AppendTransformed(destination, source, sourceindices, [](const Vertex&, Vertex&) {});
            return;
        }
        // The work is done in double precision and narrowed to float only at the end, so large
        // offsets present in both matrices can cancel before digits are lost.
        AppendTransformed(destination, source, sourceindices, [&from, &to](const Vertex& in, Vertex& out) {
            out.position = ToFloat(TransformPoint(dVec3(in.position), from, to));
            out.normal = ToFloat(TransformVector(dVec3(in.normal), from, to).Normalize());
            out.tangent = ToFloat(TransformVector(dVec3(in.tangent).Normalize(), from, to));
            out.bitangent = ToFloat(TransformVector(dVec3(in.bitangent).Normalize(), from, to));
        });
    }

    void Mesh::AppendTo(std::shared_ptr<Mesh> destination, const dMat4& matrix)
    {
        AppendTo(std::move(destination), matrix, dMat4());
    }

    // Conversion between triangles and quads.

    namespace
    {
        // Filters out triangles without area by number. Quad 0, 1, 2, 2 yields (0, 2, 1), while
        // its second half (2, 0, 2) is dropped.
        bool Distinct(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }

        void QuadsToTriangles(const Mesh& source, std::vector<uint32_t>& indices)
        {
            const uint32_t count = source.CountPrimitives();
            for (uint32_t primitive = 0; primitive < count; ++primitive)
            {
                uint32_t c[4] = {0, 0, 0, 0};
                if (!CornersOf(source.indices, source.vertices.size(), MESH_QUADS, primitive, c))
                    continue;
                // Splits along corners 0 and 2 and reverses the order, so the triangles face the
                // way the quad did.
                const uint32_t triangles[2][3] = {{c[0], c[2], c[1]}, {c[2], c[0], c[3]}};
                for (const auto& triangle : triangles)
                    if (Distinct(triangle[0], triangle[1], triangle[2]))
                        indices.insert(indices.end(), triangle, triangle + 3);
            }
        }

        // The quad over two triangles that share an edge, in stored (quad) order, facing as the first triangle:
        // the triangles' loop u1, x, u2, y is stored reversed. It starts at the lower-numbered unshared vertex.
        bool PairToQuad(const uint32_t (&first)[4], const uint32_t (&second)[4], uint32_t (&quad)[4])
        {
            // Two triangles sharing one edge use exactly four vertices. Three would be the same
            // triangle twice, five or six a pair that touches at one vertex or not at all.
            const std::set<uint32_t> distinct{first[0], first[1], first[2], second[0], second[1], second[2]};
            if (distinct.size() != 4)
                return false;
            int unshared = -1;
            int sharedcount = 0;
            for (int n = 0; n < 3; ++n)
            {
                const bool shared = first[n] == second[0] || first[n] == second[1] || first[n] == second[2];
                sharedcount += shared;
                if (!shared)
                    unshared = n;
            }
            // Four distinct numbers do not suffice: 0, 0, 1 and 1, 2, 3 also have four but share
            // only one corner. With two shared corners exactly one is left over, so unshared is a
            // valid position below.
            if (sharedcount != 2)
                return false;
            uint32_t other = 0;
            for (int n = 0; n < 3; ++n)
                if (second[n] != first[0] && second[n] != first[1] && second[n] != first[2])
                    other = second[n];
            // For triangles 0, 1, 2 and 2, 1, 3 this gives u1 = 0, x = 1, y = 2 and other = 3,
            // stored as quad 0, 2, 3, 1. Split again, it gives (0, 3, 2) and (3, 0, 1), which face
            // as the originals did.
            const uint32_t u1 = first[unshared];
            const uint32_t x = first[(unshared + 1) % 3];
            const uint32_t y = first[(unshared + 2) % 3];
            if (u1 < other)
            {
                quad[0] = u1, quad[1] = y, quad[2] = other, quad[3] = x;
            }
            else
            {
                quad[0] = other, quad[1] = x, quad[2] = u1, quad[3] = y;
            }
            return true;
        }

        // Each pair becomes a quad over copies of its four vertices; the result holds only those copies.
        void TrianglesToQuads(const Mesh& source, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
        {
            const uint32_t count = source.CountPrimitives();
            // Pairs are fixed by order: 0 with 1, 2 with 3. A pair that forms no quad is left out
            // whole, and so is the last triangle of an odd count. Writing primitive + 1 < count
            // also avoids the wrap that count - 1 would have at zero.
            for (uint32_t primitive = 0; primitive + 1 < count; primitive += 2)
            {
                uint32_t first[4] = {}, second[4] = {}, quad[4] = {};
                const std::vector<uint32_t>& sourceindices = source.indices;
                const size_t sourcecount = source.vertices.size();
                if (!CornersOf(sourceindices, sourcecount, MESH_TRIANGLES, primitive, first) ||
                    !CornersOf(sourceindices, sourcecount, MESH_TRIANGLES, primitive + 1, second) ||
                    !PairToQuad(first, second, quad))
                    continue;
                for (uint32_t corner : quad)
                {
                    // The index is taken before the copy is pushed, so it names the vertex about
                    // to be added. The result's indices therefore simply run 0, 1, 2 and so on.
                    indices.push_back(uint32_t(vertices.size()));
                    vertices.push_back(source.vertices[corner]);
                }
            }
        }
    }

    std::shared_ptr<Mesh> Mesh::ConvertPrimitives(const std::shared_ptr<Mesh>& mesh, MeshPrimitives type)
    {
        if (!mesh)
            return nullptr;
        const bool toTriangles = mesh->primitivetype == MESH_QUADS && type == MESH_TRIANGLES;
        const bool toQuads = mesh->primitivetype == MESH_TRIANGLES && type == MESH_QUADS;
        if (!toTriangles && !toQuads)
            return nullptr;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        if (toTriangles)
        {
            // The whole vertex array is copied, so the quads' vertex numbers stay valid for the
            // triangles.
            vertices = mesh->vertices;
            QuadsToTriangles(*mesh, indices);
        }
        else
            TrianglesToQuads(*mesh, vertices, indices);
        // CornersOf let through only numbers within the vertex array and the indices come in whole
        // primitives, so CreateMesh's conditions hold and the result is not empty.
        auto result = CreateMesh(type, std::move(vertices), std::move(indices));
        // The box is the source's, not measured again, so it also spans primitives that were left
        // out.
        result->boundingbox = mesh->bounds;
        result->MarkModified();
        return result;
    }

    // Picking.

    bool Mesh::BuildCollider()
    {
        auto collider = std::make_shared<Physics::MeshCollider>();
        // The new collider replaces the old one only when the build succeeds; a failed build
        // clears it, so a stale collider never remains.
        if (collider->Build(vertices, indices, primitivekind))
            pickcollider = collider;
        else
            pickcollider.reset();
        return pickcollider != nullptr;
    }

    bool Mesh::Pick(const Vec3& start, const Vec3& end, PickInfo& pick, float radius, bool closest)
    {
        if (primitivekind < MESH_TRIANGLES)
            return false;
        // The collider is built on the first pick and kept for later ones. A failed build is not
        // remembered, so the next pick tries again.
        if (!pickcollider && !BuildCollider())
            return false;
        if (!pickcollider->RayTest(start, end, radius, closest, pick))
            return false;
        // Counts two collider faces per quad: faces 4 and 5 both become primitive 2.
        if (primitivekind == MESH_QUADS)
            pick.face /= 2;
        pick.mesh = std::static_pointer_cast<Mesh>(SharedFromThis());
        return true;
    }
}
