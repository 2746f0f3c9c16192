/*
 * Cuts a convex brush in two along a plane and tests brushes against points, other brushes and
 * models. Slice sorts the hull's vertices by side, clips each face into one polygon per output,
 * closes each output with a cap made by AddFaceFromPoints and then builds it. The hull stores
 * local positions, so the methods first carry their input between spaces with TransformPoint or
 * TransformPlane. The intersection tests return at the first contact they find, trying vertices
 * before edges.
 */
#include "scene/Brush.h"

#include "core/Print.h"
#include "math/Transform.h"
#include "math/Triangle.h"
#include "scene/ConvexHull.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <cmath>
#include <map>
#include <utility>

namespace Vornek
{
    namespace
    {
        // Output vertices closer than this to an existing one reuse it.
        constexpr float WeldTolerance = 0.001f;
        constexpr float DegreesPerRadian = 57.29578f;

        // What one output of a slice collects: the source-to-output vertex table, the output vertex made for each
        // cut edge, the vertices on the cutting plane (the cap) and the polygon of the face being cut.
        struct SliceOutput
        {
            std::shared_ptr<Brush> brush;
            // Indexed by source vertex; -1 marks one that has no output vertex yet.
            std::vector<int> mapped;
            std::map<std::pair<int, int>, int> cuts;
            std::vector<int> cap;
            std::vector<int> polygon;

            // Adds the vertex on first use and returns the same index afterwards, so faces that
            // share a corner in the source share it in the output too. Welding may give two source
            // vertices the same index, which Slice filters out when it writes the face.
            int Map(int source, const Vec3& position)
            {
                if (mapped[size_t(source)] == -1)
                    mapped[size_t(source)] = brush->FindOrAddVertex(position, WeldTolerance);
                return mapped[size_t(source)];
            }

            int Cut(int a, int b, const Vec3& hit)
            {
                // Neighbouring faces can walk their shared edge in opposite directions, so (7, 3)
                // and (3, 7) must both become (3, 7) to find the same cut. The pair refers to the
                // parameters a and b, which outlive it; the map stores its own copy.
                const auto key = std::minmax(a, b);
                auto found = cuts.find(key);
                if (found == cuts.end())
                    found = cuts.emplace(key, brush->FindOrAddVertex(hit, WeldTolerance)).first;
                return found->second;
            }
        };

        // Gives -1 behind the plane, 1 in front and 0 on it. With an epsilon of 0.001, -0.002
        // gives -1 while 0.0005 and exactly 0.001 give 0.
        int SideOf(float distance, float epsilon)
        {
            return distance < -epsilon ? -1 : distance > epsilon ? 1 : 0;
        }
    }

    // Copies the look of a face but neither its corners nor its plane, which the caller sets up
    // separately.
    void Brush::TakeSurface(Face& face, const Face& source)
    {
        face.SetMaterial(source.GetMaterial());
        face.mappingplanes = source.mappingplanes;
        face.scaledmappingplanes = source.scaledmappingplanes;
        face.mappingscale = source.mappingscale;
        face.mappingtranslation = source.mappingtranslation;
        face.mappingrotation = source.mappingrotation;
        face.smoothinggroups = source.smoothinggroups;
    }

    // Searches linearly and returns the first vertex within reach, not the nearest. The comparison
    // is strict, so a tolerance of 0 adds a new vertex even for an identical position.
    int Brush::FindOrAddVertex(const Vec3& position, float tolerance)
    {
        const auto& vertices = hullref->vertices;
        for (size_t n = 0; n < vertices.size(); ++n)
            if (vertices[n].DistanceToPoint(position) < tolerance)
                return int(n);
        return AddVertex(position);
    }

    // Makes one face of the target from vertices given in any order, by sorting them by angle
    // around their centre. This yields the outline only when the points form a convex polygon, as
    // the cut through a convex hull does. The indices must name vertices of the target. Returns
    // false for a null target or when fewer than three distinct directions remain.
    bool Brush::AddFaceFromPoints(const Plane& plane, const std::vector<int>& indices, std::shared_ptr<Brush> target,
                                  std::shared_ptr<Face> templateface)
    {
        if (!target || indices.size() < 3)
            return false;
        auto face = target->AddFace(nullptr);
        if (templateface)
            TakeSurface(*face, *templateface);
        // A basis whose axis 2 follows the normal: seen in it, the points spread over x and y, and
        // z can be ignored below.
        Mat4 basis;
        basis.FromDirection(plane.GetNormal(), 2);
        const Mat4 identity;
        std::vector<Vec3> carried;
        Vec3 low, high;
        for (size_t n = 0; n < indices.size(); ++n)
        {
            carried.push_back(TransformPoint(target->GetVertexPosition(indices[n]), identity, basis));
            // The first point seeds both limits; starting from a default vector could pull a
            // foreign point into the box.
            if (n == 0)
                low = high = carried[0];
            low = Vec3(std::min(low.x, carried[n].x), std::min(low.y, carried[n].y), 0);
            high = Vec3(std::max(high.x, carried[n].x), std::max(high.y, carried[n].y), 0);
        }
        // The middle of the bounding box, unlike an average of the points, does not shift when a
        // point is listed twice.
        const Vec3 centre = (low + high) * 0.5f;
        // The map sorts by angle and also drops repeats, since an index listed twice lands on the
        // same key. Corners (1,1), (-1,1), (-1,-1) and (1,-1) get 45, 135, -135 and -45 degrees
        // and come out from -135 up to 135.
        std::map<float, int> byangle;
        for (size_t n = 0; n < indices.size(); ++n)
        {
            const Vec3 direction = Vec3(carried[n].x - centre.x, carried[n].y - centre.y, 0).Normalize();
            byangle[std::atan2(direction.y, direction.x) * DegreesPerRadian] = indices[n];
        }
        if (byangle.size() <= 2)
        {
            // No polygon: the face made for it goes again rather than staying without corners.
            target->RemoveFace(face);
            return false;
        }
        for (const auto& [angle, index] : byangle)
            face->AddIndice(index);
        return true;
    }

    // The half behind the plane goes to first and the half in front to second; a null output
    // discards its half. Each false return comes before anything is written to the outputs. This
    // brush's own hull is only read, and the outputs are added to without being emptied first.
    bool Brush::Slice(const Plane& worldplane, std::shared_ptr<Brush> first, std::shared_ptr<Brush> second,
                      std::shared_ptr<Face> templateface, float epsilon)
    {
        if (!first && !second)
            return false;
        // Writing into this brush would change the vertex list while it is being read, and one
        // brush for both halves would mix them.
        if (first.get() == this || second.get() == this || (first && first == second))
        {
            Print("Error: A brush cannot be sliced into itself, nor into one brush twice.");
            return false;
        }
        const Plane plane = TransformPlane(worldplane, Mat4(), globalmatrix);
        if (!hullref->IntersectsPlane(plane, epsilon))
            return false;

        const auto& vertices = hullref->vertices;
        std::vector<float> distance(vertices.size());
        std::vector<int> side(vertices.size());
        for (size_t n = 0; n < vertices.size(); ++n)
        {
            distance[n] = plane.DistanceToPoint(vertices[n]);
            side[n] = SideOf(distance[n], epsilon);
        }
        SliceOutput outputs[2];
        for (int o = 0; o < 2; ++o)
        {
            outputs[o].brush = o == 0 ? first : second;
            if (outputs[o].brush)
            {
                // With the same matrix as this brush, an output can take local positions over
                // unchanged.
                outputs[o].brush->SetMatrix(globalmatrix, true);
                outputs[o].mapped.assign(vertices.size(), -1);
            }
        }
        // A vertex on the plane belongs to the cap of every output it reaches, whatever its neighbours are.
        auto place = [&](SliceOutput& output, int source) {
            const int made = output.Map(source, vertices[size_t(source)]);
            output.polygon.push_back(made);
            if (side[size_t(source)] == 0)
                output.cap.push_back(made);
        };

        // Walks a copy of the list, which also holds a reference to each face for the length of
        // the loop.
        for (const auto& face : std::vector(hullref->faces))
        {
            const auto& corners = face->indices;
            const size_t n = corners.size();
            for (auto& output : outputs)
                output.polygon.clear();
            for (size_t b = 0; b < n; ++b)
            {
                // Each step handles the edge from prev to cur; the first corner pairs with the
                // last one, which closes the outline.
                const int cur = corners[b], prev = corners[b == 0 ? n - 1 : b - 1];
                const int c = side[size_t(cur)], d = side[size_t(prev)];
                // The edge lies in the plane and so borders both halves.
                if (c == 0 && d == 0)
                {
                    for (auto& output : outputs)
                        if (output.brush)
                            place(output, cur);
                }
                else if (c + d != 0)
                {
                    // The sum is negative when neither end is in front and at least one is behind,
                    // and positive in the opposite case; a crossing edge gives 0 and is handled
                    // further down.
                    SliceOutput& output = outputs[c + d < 0 ? 0 : 1];
                    if (!output.brush)
                        continue;
                    // The corner on the plane may have been reached from the other side, so this
                    // output needs it as well. For a triangle A on the plane, B behind and C in
                    // front, the first output gets A, B and the cut on BC, the second A, that cut
                    // and C. If both neighbours are on one side, the corner is listed twice in a
                    // row and the repeat is dropped later.
                    if (d == 0)
                        place(output, prev);
                    place(output, cur);
                }
                else
                {
                    // The edge crosses the plane: the signs differ, so the crossing is always on the edge.
                    const float t = distance[size_t(cur)] / (distance[size_t(cur)] - distance[size_t(prev)]);
                    // With cur at -1 and prev at 3, t is -1 / -4 = 0.25, so the hit lies a quarter
                    // of the way from cur to prev.
                    const Vec3 hit = vertices[size_t(cur)] + (vertices[size_t(prev)] - vertices[size_t(cur)]) * t;
                    int made[2] = {-1, -1};
                    for (int o = 0; o < 2; ++o)
                        if (outputs[o].brush)
                        {
                            made[o] = outputs[o].Cut(cur, prev, hit);
                            outputs[o].cap.push_back(made[o]);
                        }
                    // The near output is on cur's side, where the outline enters at the cut and
                    // goes on to cur. The far output only leaves at the cut, because prev is added
                    // when the loop handles the edge that ends in it.
                    const int behind = c == -1 ? 0 : 1;
                    SliceOutput& near = outputs[behind];
                    SliceOutput& far = outputs[1 - behind];
                    if (near.brush)
                    {
                        near.polygon.push_back(made[behind]);
                        near.polygon.push_back(near.Map(cur, vertices[size_t(cur)]));
                    }
                    if (far.brush)
                        far.polygon.push_back(made[1 - behind]);
                }
            }
            for (auto& output : outputs)
            {
                // A face wholly on one side leaves the other output with too few corners, and no
                // face is made there.
                if (!output.brush || output.polygon.size() < 3)
                    continue;
                auto made = output.brush->AddFace(nullptr);
                TakeSurface(*made, *face);
                const auto& polygon = output.polygon;
                // Each entry is compared with the one before it, the first with the last, so
                // repeats vanish across the seam too: 4, 4, 7, 9, 4 becomes 7, 9, 4.
                for (size_t k = 0; k < polygon.size(); ++k)
                    if (polygon[k] != polygon[k == 0 ? polygon.size() - 1 : k - 1])
                        made->AddIndice(polygon[k]);
                if (made->CountIndices() < 3)
                    output.brush->RemoveFace(made);
            }
        }
        for (auto& output : outputs)
            if (output.brush)
            {
                // The cap waits until here because every face may add points to it. Build comes
                // last so that it sees the cap with the other faces. The result is not needed: too
                // few cap points simply add no face.
                AddFaceFromPoints(plane, output.cap, output.brush, templateface);
                output.brush->Build();
            }
        return true;
    }

    // Takes a world position; the tolerance is applied in the brush's local space.
    bool Brush::IntersectsPoint(const Vec3& position, float tolerance)
    {
        return hullref->IntersectsPoint(TransformPoint(position, Mat4(), globalmatrix), tolerance);
    }

    // Without a face the two hulls are tested whole. With one, three tests follow: a corner of the
    // face inside this hull, an edge of the face meeting it, and an edge of this hull piercing the
    // face. The last is needed when the face is so large that its corners and edges all miss this
    // brush.
    bool Brush::IntersectsBrush(std::shared_ptr<Brush> other, std::shared_ptr<Face> face, float tolerance)
    {
        if (!other)
            return false;
        const Mat4 from = other->GetMatrix(true);
        auto into = [&](const Vec3& p) { return TransformPoint(p, from, globalmatrix); };
        const auto& theirs = other->hullref;
        if (!face)
        {
            // The vertices are moved in a copy, which leaves the other brush's hull as it was.
            auto copy = theirs->Copy();
            for (int n = 0; n < copy->CountVertices(); ++n)
                copy->SetVertexPosition(n, into(theirs->vertices[size_t(n)]), true);
            copy->Update();
            return hullref->IntersectsHull(copy, tolerance);
        }
        // The face's corners index the other brush's vertices, so it must be one of its faces.
        if (face->hull.lock() != theirs)
        {
            Print("Error: The face does not belong to the brush it is tested with.");
            return false;
        }
        const auto& corners = face->indices;
        for (int corner : corners)
            if (hullref->IntersectsPoint(into(theirs->GetVertexPosition(corner)), -tolerance))
                return true;
        // The modulo closes the loop: of four corners, the last pairs with corner 0.
        for (size_t k = 0; k < corners.size(); ++k)
        {
            const Vec3 a = into(theirs->GetVertexPosition(corners[k]));
            const Vec3 b = into(theirs->GetVertexPosition(corners[(k + 1) % corners.size()]));
            if (hullref->IntersectsLine(a, b, tolerance))
                return true;
        }
        // This test runs the other way round, with this hull's edges carried into the other
        // brush's space, because the planes of its faces are given there.
        for (const auto& edge : hullref->edges)
        {
            const Vec3 a = TransformPoint(hullref->vertices[size_t(edge->index0)], globalmatrix, from);
            const Vec3 b = TransformPoint(hullref->vertices[size_t(edge->index1)], globalmatrix, from);
            Vec3 hit;
            if (!face->plane.IntersectsLine(a, b, hit, true, false, 0.0f))
                continue;
            // The hit already lies on the face's plane. Since the hull is convex, being behind its
            // other faces, within the tolerance, places the hit on the face itself, so no polygon
            // test is needed.
            bool inside = true;
            for (const auto& otherface : theirs->faces)
                if (otherface != face && otherface->plane.DistanceToPoint(hit) > tolerance)
                    inside = false;
            if (inside)
                return true;
        }
        return false;
    }

    // Testing the corners is enough, because a convex hull that holds them holds everything
    // between them. They pass through world space, where IntersectsPoint expects them. An other
    // brush without vertices counts as contained.
    bool Brush::ContainsBrush(std::shared_ptr<Brush> other, float tolerance)
    {
        if (!other)
            return false;
        const Mat4 from = other->GetMatrix(true);
        for (const Vec3& v : other->hullref->vertices)
            if (!IntersectsPoint(TransformPoint(v, from, Mat4()), tolerance))
                return false;
        return true;
    }

    // Looks at the first level of detail only. A brush that floats inside a closed mesh without
    // meeting its surface gives false, as no vertex, edge or triangle touches it.
    bool Brush::IntersectsModel(std::shared_ptr<Model> model)
    {
        if (!model || model->lods.empty())
            return false;
        const Mat4 from = model->GetMatrix(true);
        for (const auto& mesh : model->lods[0]->meshes)
        {
            for (const Vertex& vertex : mesh->vertices)
                if (hullref->IntersectsPoint(TransformPoint(vertex.position, from, globalmatrix), 0.0f))
                    return true;
            // Meshes of other kinds count by their vertices alone.
            if (mesh->primitivetype != MESH_TRIANGLES)
                continue;
            const auto& indices = mesh->indices;
            const auto& vertices = mesh->vertices;
            const uint32_t count = uint32_t(vertices.size());
            // Incomplete triples at the end are ignored: seven indices give two triangles.
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
            {
                // An index past the vertex list would read outside it, so the whole triangle is
                // skipped.
                if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count)
                    continue;
                Vec3 corner[3];
                for (int k = 0; k < 3; ++k)
                    corner[k] = TransformPoint(vertices[indices[t + size_t(k)]].position, from, globalmatrix);
                for (int k = 0; k < 3; ++k)
                    if (hullref->IntersectsLine(corner[k], corner[(k + 1) % 3], 0.001f))
                        return true;
                Triangle triangle(corner[0], corner[1], corner[2]);
                // Catches a triangle that spans the brush, with its corners and edges all outside
                // while the hull's edges pass through its middle.
                for (const auto& edge : hullref->edges)
                {
                    Vec3 hit;
                    if (triangle.IntersectsLine(hullref->vertices[size_t(edge->index0)],
                                                hullref->vertices[size_t(edge->index1)], hit, 0.0f))
                        return true;
                }
            }
        }
        return false;
    }
}
