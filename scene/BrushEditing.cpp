/*
 * Moves, bakes, scales and smooths the geometry of an existing brush and adjusts its texture
 * mapping. The geometry edits share one shape: write new hull vertices, recompute the hull's
 * planes where the edit can change them, then refresh the affected bounds. Where a mirror is
 * possible, the faces are also turned outward again. Texture edits touch mapping data only and
 * leave the vertices alone. Normal smoothing reads the face planes of this brush and of nearby
 * ones, so it belongs after the geometry edits.
 */
#include "scene/Brush.h"

#include "math/Transform.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Mesh.h"
#include "scene/World.h"

#include <algorithm>
#include <functional>

namespace Vornek
{
    namespace
    {
        // Neighbour vertices closer than this to a face-mesh vertex share its normal.
        constexpr float SmoothWeld = 0.01f;
        // How far the query box reaches past the brush's bounds to find neighbours.
        constexpr float NeighbourReach = 0.1f;

        Vec3 PerAxis(const Vec3& a, const Vec3& b)
        {
            return Vec3(a.x * b.x, a.y * b.y, a.z * b.z);
        }

        // The brushes in the world whose global bounds touch the box, kids included.
        std::vector<std::shared_ptr<Brush>> BrushesNear(const std::shared_ptr<World>& world, const Aabb& box)
        {
            std::vector<std::shared_ptr<Brush>> found;
            // Each reported entity is walked down through its kids, so a kid is tested against the
            // box even when its parent is not a brush or lies outside it. The walker is a named
            // std::function because it has to call itself.
            std::function<void(const std::shared_ptr<Entity>&)> visit = [&](const std::shared_ptr<Entity>& entity) {
                if (auto brush = std::dynamic_pointer_cast<Brush>(entity))
                    if (brush->GetBounds(BOUNDS_GLOBAL).IntersectsAabb(box, 0.0f))
                        found.push_back(brush);
                for (const auto& kid : entity->kids)
                    visit(kid);
            };
            world->ForEachEntityInArea(box, [&](const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>&) { visit(entity); },
                                       nullptr);
            return found;
        }
    }

    // Moves the origin to the centre of the bounds while the shape stays where it is in the world.
    // Each vertex is shifted back by the distance the origin is about to travel: in an unturned,
    // unscaled brush with its origin at x = 0 and its centre at 10, a vertex at world 12 is stored
    // as 2, and SetPosition then brings it back to 12.
    void Brush::Recenter()
    {
        const Vec3 centre = bounds.center;
        const Vec3 offset = centre - GetPosition(true);
        // A copy, because the vertices must return to local space through the same matrix that
        // brought them out.
        const Mat4 matrix = globalmatrix;
        for (int n = 0; n < hullref->CountVertices(); ++n)
        {
            const Vec3 world = matrix * hullref->vertices[size_t(n)] - offset;
            SetVertexPosition(n, TransformPoint(world, Mat4(), matrix));
        }
        SetPosition(centre, true);
        hullref->Update();
        // The local bounds follow the moved vertices (a world offset does not carry into a turned or scaled space).
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
    }

    void Brush::Collapse()
    {
        // The transform is baked into the vertices before the matrix is reset to identity, so the
        // world shape does not change. Resetting first would lose the transform.
        const Mat4 matrix = globalmatrix;
        for (int n = 0; n < hullref->CountVertices(); ++n)
            hullref->SetVertexPosition(n, matrix * hullref->vertices[size_t(n)], true);
        for (const auto& face : hullref->faces)
            face->UpdatePlane();
        SetMatrix(Mat4(), true);
        // A mirroring matrix turns the faces inward; orient them again, and the bounds follow the new vertices.
        hullref->Update();
        hullref->OrientFaces();
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    }

    void Brush::TranslateGeometry(float x, float y, float z)
    {
        const Vec3 offset(x, y, z);
        // The local bounds are shifted along with the vertices instead of being measured again,
        // which is enough for a pure move. Only the global bounds are then derived anew.
        localbounds.min = localbounds.min + offset;
        localbounds.max = localbounds.max + offset;
        localbounds.center = localbounds.center + offset;
        // With update the hull's material meshes move with the vertices, once.
        for (int n = 0; n < hullref->CountVertices(); ++n)
            hullref->SetVertexPosition(n, hullref->vertices[size_t(n)] + offset, true);
        UpdateBounds(BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    void Brush::ScaleGeometry(float x, float y, float z)
    {
        // Scaling works about the local origin: with factor 2 a vertex at x = 3 lands at 6, so
        // geometry that lies off the origin also moves.
        const Vec3 factor(x, y, z);
        for (int n = 0; n < hullref->CountVertices(); ++n)
            hullref->SetVertexPosition(n, PerAxis(hullref->vertices[size_t(n)], factor), true);
        // A negative factor mirrors: planes, orientation and bounds are made again rather than multiplied.
        hullref->Update();
        hullref->OrientFaces();
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    void Brush::ScaleHull(float x, float y, float z)
    {
        // Orientation comes last, since a negative factor mirrors the hull and turns its faces
        // inward.
        hullref->Scale(x, y, z);
        hullref->Update();
        hullref->OrientFaces();
    }

    void Brush::ResetTextureMapping()
    {
        // Only the flag is cleared; the planes, scale, offset and rotation keep their values.
        for (const auto& face : facelist)
            face->mappinginitialised = false;
    }

    void Brush::TransformTextureMapping(const Mat4& from, const Mat4& to)
    {
        for (const auto& face : facelist)
            for (Plane& plane : face->basemappingplanes)
                plane = TransformPlane(plane, from, to);
    }

    void Brush::MoveTextureMapping(float x, float y, float z, int kind, bool pivotgiven, float px, float py, float pz)
    {
        if (kind == 0)
        {
            for (const auto& face : facelist)
                for (int j = 0; j < 2; ++j)
                {
                    // A copy, so that normalising does not alter the face's own plane. The move is
                    // projected onto the normal and measured in texture spans: size 4 with scale
                    // 0.5 gives a span of 2, so moving 1 along the normal lowers the offset by
                    // 0.5.
                    Plane n = face->scaledmappingplanes[size_t(j)];
                    const float span = face->texturesize[j] * face->mappingscale[j];
                    // Either case would end in a division by zero, the span directly and the zero
                    // normal when it is normalised.
                    if (span == 0.0f || n.GetNormal().Dot(n.GetNormal()) == 0.0f)
                        continue;
                    n.Normalize();
                    face->mappingtranslation[j] -= (x * n.x + y * n.y + z * n.z) / span;
                }
            return;
        }
        if (kind < 1 || kind > 3)
            return;
        // Only the component that matches the kind is read, as an angle; y is passed on negated.
        Mat4 rotation;
        if (kind == 1)
            rotation.MakeRotationX(x);
        else if (kind == 2)
            rotation.MakeRotationY(-y);
        else
            rotation.MakeRotationZ(z);
        Mat4 pivot;
        if (pivotgiven)
        {
            rotation.t = Vec4(px, py, pz, 1.0f);
            pivot.t = Vec4(px, py, pz, 1.0f);
        }
        else
        {
            // Without a pivot the mapping turns about the brush's own origin. Combining the
            // matrices can move the translation, so it is put back from the global matrix.
            rotation = rotation * globalmatrix;
            rotation.t = globalmatrix.t;
            pivot = globalmatrix;
        }
        // Planes go into the pivot's space and come out through the turned one. At angle zero both
        // matrices are equal, and the planes return unchanged apart from rounding.
        for (const auto& face : facelist)
            for (Plane& plane : face->basemappingplanes)
                plane = TransformPlane(TransformPlane(plane, Mat4(), pivot), rotation, Mat4());
    }

    void Brush::SmoothNormals()
    {
        ClearMeshes();
        Aabb query(bounds.min - Vec3(NeighbourReach), bounds.max + Vec3(NeighbourReach));
        query.Update();
        const float threshold = smoothangle / 90.0f - 1.0f;
        std::vector<std::shared_ptr<Brush>> neighbours;
        bool collected = false;
        const auto& faces = hullref->faces;
        for (const auto& face : faces)
        {
            const auto& mesh = face->mesh;
            if (!mesh)
                continue;
            const Vec3 ni = face->plane.GetNormal();
            // k indexes both the mesh's vertices and the face's corners, so it must stay below the
            // smaller count. Mesh vertex k is taken to be corner k.
            const int count = std::min(mesh->CountVertices(), face->CountIndices());
            if (face->smoothinggroups == 0)
            {
                // No smoothing group means flat shading, so the face's own normal goes to every
                // mesh vertex and no neighbours are needed.
                for (int k = 0; k < mesh->CountVertices(); ++k)
                    face->SetVertexNormal(k, ni.x, ni.y, ni.z);
                continue;
            }
            // The world query runs once, at the first smoothed face, and serves the rest. Without
            // a world the list stays empty and only this brush's faces contribute.
            if (!collected)
            {
                collected = true;
                if (auto home = GetWorld())
                    neighbours = BrushesNear(home, query);
            }
            // Smoothing groups are bit masks: 3 and 2 share a bit and may blend, 1 and 2 do not.
            // The normal passed in must already be in this brush's local space.
            auto accept = [&](const Face& other, const Vec3& normal, Vec3& sum) {
                if ((other.smoothinggroups & face->smoothinggroups) != 0 && normal.Dot(ni) >= threshold)
                    sum = sum + normal;
            };
            for (int k = 0; k < count; ++k)
            {
                const Vec3 p = mesh->GetVertexPosition(uint32_t(k));
                const int v = face->indices[size_t(k)];
                // The face's own normal starts the sum and each accepted face adds its normal
                // whatever its area. Three faces at right angles sum to (1, 1, 1), which
                // normalises to about 0.577 per axis.
                Vec3 sum = ni;
                for (const auto& other : faces)
                    if (other != face && other->FindVertex(v) != -1)
                        accept(*other, other->plane.GetNormal(), sum);
                for (const auto& neighbour : neighbours)
                {
                    // The query can return this brush too; its faces are already in the sum and
                    // would count twice.
                    if (neighbour.get() == this)
                        continue;
                    const Mat4 theirs = neighbour->GetMatrix(true);
                    const auto& near = neighbour->hullref;
                    for (int w = 0; w < near->CountVertices(); ++w)
                    {
                        // Vertex indices mean nothing across brushes, so neighbours are matched by
                        // position in this brush's local space. Inside one hull, a shared index is
                        // enough.
                        if (TransformPoint(near->vertices[size_t(w)], theirs, globalmatrix).DistanceToPoint(p) > SmoothWeld)
                            continue;
                        for (const auto& other : near->faces)
                            if (other->FindVertex(w) != -1)
                                accept(*other, TransformNormal(other->plane.GetNormal(), theirs, globalmatrix), sum);
                    }
                }
                const Vec3 normal = sum.Normalize();
                face->SetVertexNormal(k, normal.x, normal.y, normal.z);
            }
        }
    }

    std::shared_ptr<Mesh> Brush::GetMaterialMesh(std::shared_ptr<Material> material)
    {
        // Materials are compared by pointer. The first request for one makes an empty triangle
        // mesh, which later requests share.
        for (const auto& mesh : materialmeshlist)
            if (mesh->GetMaterial() == material)
                return mesh;
        auto mesh = CreateMesh(MESH_TRIANGLES);
        mesh->SetMaterial(material);
        materialmeshlist.push_back(mesh);
        return mesh;
    }
}
