/*
 * Keeps one polygon of a hull consistent across its corner list, its plane, its texture mapping
 * and the meshes that draw it. AddIndice fills the corner list and a reverse lookup, UpdatePlane
 * derives the plane from the corners, Orient tests that plane against the hull's other vertices,
 * and BuildMesh makes triangles from the result, so each step relies on the ones before it.
 * UpdateTextureMapping turns base planes plus rotation, scale and translation into working planes.
 * Changes to a mesh vertex or to the material are passed on to the meshes the hull holds.
 */
#include "scene/Face.h"

#include "core/Print.h"
#include "image/Material.h"
#include "math/ScalarMath.h"
#include "math/Transform.h"
#include "math/iVec3.h"
#include "scene/ConvexHull.h"
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // How far in front of a face a hull vertex must lie before the face counts as facing inward.
        constexpr float OrientTolerance = 0.001f;

        // A missing mesh raises as well, so a face needs its mesh before its vertices can be read
        // or set.
        void CheckVertex(const std::shared_ptr<Mesh>& mesh, int vertex)
        {
            if (!mesh || vertex < 0 || vertex >= mesh->CountVertices())
                RuntimeError("Index out of range.");
        }

        void CheckSet(int set)
        {
            if (set != 0 && set != 1)
                RuntimeError("Index out of range.");
        }

        void CheckMappingPlane(int index)
        {
            if (index != 0 && index != 1)
                RuntimeError("Index out of range");
        }

        // The quiet counterpart of CheckVertex, for meshes the face does not own: when one is
        // absent or too short the caller skips it instead of raising.
        bool InMesh(const std::shared_ptr<Mesh>& mesh, int vertex)
        {
            return mesh && vertex >= 0 && vertex < mesh->CountVertices();
        }
    }

    // Lets go of the mesh before the material. Member destruction alone would run the other way
    // round, because material is declared after mesh.
    Face::~Face()
    {
        mesh.reset();
        material.reset();
    }

    std::shared_ptr<Core::ConvexHull> Face::LockHull() const
    {
        auto owninghull = hull.lock();
        Assert(owninghull != nullptr);
        return owninghull;
    }

    // The default index of -1, or one past the end of the list, gives nullptr, which InMesh then
    // turns into a skipped write.
    std::shared_ptr<Mesh> Face::MaterialMesh(const Core::ConvexHull& owninghull) const
    {
        if (materialmeshindex < 0 || materialmeshindex >= int(owninghull.materialmeshes.size()))
            return nullptr;
        return owninghull.materialmeshes[size_t(materialmeshindex)];
    }

    int Face::AddIndice(int vertex)
    {
        auto owninghull = LockHull();
        Assert(vertex >= 0 && vertex < owninghull->CountVertices());
        // Sizes the lookup to the hull's current vertex count; entries added here start as -1,
        // meaning not on this face.
        vertexpositions.resize(owninghull->vertices.size(), -1);
        indices.push_back(vertex);
        const int position = int(indices.size()) - 1;
        // With vertex 5 and then vertex 2 added to an empty face, indices is {5, 2}, entry 5 holds
        // 0 and entry 2 holds 1. A vertex added twice keeps both corners, and the lookup names the
        // later one.
        vertexpositions[size_t(vertex)] = position;
        return position;
    }

    int Face::FindVertex(int vertex) const
    {
        // The lookup is empty before the first AddIndice and can be shorter than the hull's vertex
        // list, so a number beyond it means "not on this face" and is no error.
        if (vertex < 0 || vertex >= int(vertexpositions.size()))
            return -1;
        return vertexpositions[size_t(vertex)];
    }

    int Face::CountIndices() const
    {
        return int(indices.size());
    }

    int Face::GetIndice(int position) const
    {
        if (position < 0 || position >= int(indices.size()))
            RuntimeError("Index out of range.");
        return indices[size_t(position)];
    }

    int Face::GetIndex() const
    {
        // Locks the hull directly instead of through LockHull, so a face without a hull answers -1
        // and does not assert.
        auto owninghull = hull.lock();
        if (!owninghull)
            return -1;
        const auto& list = owninghull->faces;
        for (size_t n = 0; n < list.size(); ++n)
            if (list[n].get() == this)
                return int(n);
        return -1;
    }

    void Face::UpdatePlane()
    {
        // Reset first, so a face with fewer than three corners, or with all corners on one line,
        // ends with a default plane and not a stale one.
        plane = Plane();
        const size_t count = indices.size();
        if (count < 3)
            return;
        auto owninghull = LockHull();
        // The first three corners give the plane; when they lie on one line, the first consecutive triple that does
        // not (same winding, so a well-formed face gets the same plane).
        for (size_t k = 0; k < count; ++k)
        {
            const Vec3 p0 = owninghull->GetVertexPosition(indices[k]);
            const Vec3 p1 = owninghull->GetVertexPosition(indices[(k + 1) % count]);
            // The modulo wraps past the last corner: with four corners, k = 3 tries corners 3, 0
            // and 1.
            const Vec3 p2 = owninghull->GetVertexPosition(indices[(k + 2) % count]);
            const Plane candidate(p0, p1, p2);
            // Tests the squared length of the normal. The comparison is also false for NaN, so
            // such a triple is passed over too.
            if (candidate.GetNormal().Dot(candidate.GetNormal()) > 0.0f)
            {
                plane = candidate;
                return;
            }
        }
    }

    void Face::Orient()
    {
        auto owninghull = LockHull();
        const auto& vertices = owninghull->vertices;
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            // The face's own corners lie in the plane up to rounding and say nothing about its
            // direction.
            if (FindVertex(int(v)) != -1)
                continue;
            // In a convex hull the other vertices lie behind an outward plane, so a single one in
            // front settles it. Returning straight after the flip matters, since a second flip
            // would undo the first. UpdatePlane must have run, as the distance is taken from the
            // stored plane.
            if (plane.DistanceToPoint(vertices[v]) > OrientTolerance)
            {
                Flip();
                return;
            }
        }
    }

    void Face::Flip()
    {
        std::reverse(indices.begin(), indices.end());
        const int count = int(indices.size());
        // Reversing the corners moves position p to count - 1 - p: with four corners 0 becomes 3
        // and 1 becomes 2. Entries of -1 stay as they are.
        for (int32_t& position : vertexpositions)
            if (position >= 0)
                position = count - 1 - position;
        // Turned together with the corners so that winding and normal keep agreeing. A mesh built
        // earlier is not touched and keeps its old normals until BuildMesh runs again.
        plane.Flip();
    }

    void Face::BuildMesh(int)
    {
        auto owninghull = LockHull();
        // Starts a new mesh, so texture coordinates and normals set on the previous one are
        // dropped.
        mesh = CreateMesh(MESH_TRIANGLES);
        const uint32_t first = uint32_t(mesh->CountVertices());
        for (size_t i = 0; i < indices.size(); ++i)
        {
            const uint32_t made =
                mesh->AddVertex(owninghull->GetVertexPosition(indices[i]), plane.GetNormal(), Vec2(), 1.0f);
            // Builds a fan around the first corner, with the last two corners swapped against the
            // order of indices: four corners give (0, 2, 1) and (0, 3, 2). Fewer than three
            // corners give vertices but no triangles.
            if (i >= 2)
                mesh->AddPrimitive(first, made, made - 1);
        }
        mesh->SetMaterial(material);
    }

    void Face::SetMaterial(std::shared_ptr<Material> newmaterial)
    {
        // Setting the same material again must not make the hull drop its material meshes. Null is
        // accepted and leaves the face without a material.
        if (newmaterial == material)
            return;
        // The parameter is empty after the move, so the lines below read the member.
        material = std::move(newmaterial);
        if (mesh)
            mesh->SetMaterial(material);
        if (auto owninghull = hull.lock())
            owninghull->ClearMaterialMeshes();
    }

    std::shared_ptr<Material> Face::GetMaterial() const
    {
        return material;
    }

    void Face::UpdateTextureMapping(const Mat4& matrix)
    {
        const Vec3 n = TransformPlane(plane, matrix, Mat4()).GetNormal();
        // The base planes are picked once, from the dominant axis of the transformed normal. Later
        // updates start from the stored base planes, so the matrix has no further effect on them.
        if (!mappinginitialised)
        {
            mappinginitialised = true;
            const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
            Vec3 u, v;
            // A tie between x and y goes to y, and a tie with z goes to z: (0.7, 0.7, 0) takes the
            // y branch, while three equal components take the last one.
            if (ax > ay && ax > az)
                u = Vec3(0, 0, n.x > 0 ? 1.0f : -1.0f), v = Vec3(0, -1, 0);
            else if (ay >= ax && ay > az)
                u = Vec3(n.y > 0 ? 1.0f : -1.0f, 0, 0), v = Vec3(0, 0, -1);
            else
                u = Vec3(n.z >= 0 ? -1.0f : 1.0f, 0, 0), v = Vec3(0, -1, 0);
            basemappingplanes[0] = Plane(u.x, u.y, u.z, 0);
            basemappingplanes[1] = Plane(v.x, v.y, v.z, 0);
        }
        Plane u = basemappingplanes[0], v = basemappingplanes[1];
        if (mappingrotation != 0.0f)
        {
            // A turn of 90 degrees makes U the old V and V the negated old U. The d values are
            // carried over unrotated.
            const float c = float(Cos(mappingrotation)), s = float(Sin(mappingrotation));
            const Vec3 un = u.GetNormal(), vn = v.GetNormal();
            const Vec3 ru = un * c + vn * s, rv = un * -s + vn * c;
            u = Plane(ru.x, ru.y, ru.z, u.d);
            v = Plane(rv.x, rv.y, rv.z, v.d);
        }
        texturesize = Vec2(1024.0f, 1024.0f);
        if (material)
        {
            const iVec3 size = material->GetTextureSize();
            texturesize = Vec2(float(size.x), float(size.y));
        }
        // At the default scale of 400 a 1024 texel texture gives 1024 / 400 = 2.56, so a unit axis
        // is shortened to 0.390625.
        const Vec2 divisor(texturesize.x / mappingscale.x, texturesize.y / mappingscale.y);
        u = Plane(u.x / divisor.x, u.y / divisor.x, u.z / divisor.x, u.d / divisor.x);
        v = Plane(v.x / divisor.y, v.y / divisor.y, v.z / divisor.y, v.d / divisor.y);
        // Stored before the translation is added. The translation therefore shifts the final
        // coordinates directly, whatever the scale: 0.5 moves them by 0.5.
        scaledmappingplanes = {u, v};
        u.d += mappingtranslation.x;
        v.d += mappingtranslation.y;
        mappingplanes = {u, v};
    }

    void Face::LoadMappingFromMesh()
    {
        // The render vertices index the brush's render mesh, so that is the mesh read.
        auto source = rendermesh.lock();
        // Without a usable render vertex the base planes stay unchanged. The working planes are
        // not touched here in either case; UpdateTextureMapping derives them.
        if (rendervertices.empty() || !InMesh(source, rendervertices[0]))
            return;
        const uint32_t vertex = uint32_t(rendervertices[0]);
        const Vec3 tangent = source->GetVertexTangent(vertex), bitangent = source->GetVertexBitangent(vertex);
        basemappingplanes[0] = Plane(tangent.x, tangent.y, tangent.z, basemappingplanes[0].d);
        basemappingplanes[1] = Plane(bitangent.x, bitangent.y, bitangent.z, basemappingplanes[1].d);
    }

    Vec2 Face::GetVertexTexCoords(int vertex, int set)
    {
        CheckSet(set);
        CheckVertex(mesh, vertex);
        return mesh->GetVertexTexCoords(uint32_t(vertex), set);
    }

    void Face::SetVertexTexCoords(int vertex, float u, float v, int set)
    {
        CheckSet(set);
        CheckVertex(mesh, vertex);
        mesh->SetVertexTexCoords(uint32_t(vertex), u, v, set);
        auto owninghull = hull.lock();
        if (!owninghull)
            return;
        // The explicit test for -1 is needed because vertex 1 with offset -1 would land on vertex
        // 0 and pass InMesh. With an offset of 12, vertex 2 is written to vertex 14 of the hull's
        // face mesh.
        if (facemeshoffset != -1 && InMesh(owninghull->facemesh, vertex + facemeshoffset))
            owninghull->facemesh->SetVertexTexCoords(uint32_t(vertex + facemeshoffset), u, v, set);
        // A materialmeshindex of -1 plays the same part here, since MaterialMesh then returns
        // nullptr.
        if (auto shared = MaterialMesh(*owninghull); InMesh(shared, vertex + materialmeshoffset))
            shared->SetVertexTexCoords(uint32_t(vertex + materialmeshoffset), u, v, set);
    }

    // Follows the same route as SetVertexTexCoords through up to three meshes. The face's plane is
    // not changed, so a later BuildMesh writes the plane normal again.
    void Face::SetVertexNormal(int vertex, float x, float y, float z)
    {
        CheckVertex(mesh, vertex);
        mesh->SetVertexNormal(uint32_t(vertex), x, y, z);
        auto owninghull = hull.lock();
        if (!owninghull)
            return;
        if (facemeshoffset != -1 && InMesh(owninghull->facemesh, vertex + facemeshoffset))
            owninghull->facemesh->SetVertexNormal(uint32_t(vertex + facemeshoffset), x, y, z);
        if (auto shared = MaterialMesh(*owninghull); InMesh(shared, vertex + materialmeshoffset))
            shared->SetVertexNormal(uint32_t(vertex + materialmeshoffset), x, y, z);
    }

    void Face::SetMark(bool value) { mark = value; }
    bool Face::GetMark() const { return mark; }
    void Face::SetSmoothingGroups(int groups) { smoothinggroups = groups; }
    int Face::GetSmoothingGroups() const { return smoothinggroups; }
    void Face::SetHidden(bool value) { hidden = value; }
    bool Face::GetHidden() const { return hidden; }
    Vec2 Face::GetTextureMappingTranslation() const { return mappingtranslation; }
    float Face::GetTextureMappingRotation() const { return mappingrotation; }
    Vec2 Face::GetTextureMappingScale() const { return mappingscale; }
    // The three mapping setters only store their value; the working planes follow at the next
    // UpdateTextureMapping.
    void Face::SetTextureMappingTranslation(float x, float y) { mappingtranslation = Vec2(x, y); }
    void Face::SetTextureMappingRotation(float degrees) { mappingrotation = degrees; }
    void Face::SetTextureMappingScale(float x, float y) { mappingscale = Vec2(x, y); }

    Plane Face::GetTextureMappingPlane(int index) const
    {
        CheckMappingPlane(index);
        return mappingplanes[size_t(index)];
    }

    void Face::SetTextureMappingPlane(const Plane& value, int index)
    {
        CheckMappingPlane(index);
        basemappingplanes[size_t(index)] = value;
        mappingplanes[size_t(index)] = value;
    }

    std::shared_ptr<Face> Face::Copy()
    {
        auto copy = std::make_shared<Face>();
        copy->plane = plane;
        copy->indices = indices;
        copy->vertexpositions = vertexpositions;
        copy->mappinginitialised = mappinginitialised;
        copy->mappingplanes = mappingplanes;
        copy->basemappingplanes = basemappingplanes;
        copy->scaledmappingplanes = scaledmappingplanes;
        copy->mappingtranslation = mappingtranslation;
        copy->mappingscale = mappingscale;
        copy->mappingrotation = mappingrotation;
        // The copy refers to the same hull but is not in its face list, so GetIndex gives -1 until
        // it is added to the list of the hull it refers to. The mark, the render fields and the
        // material mesh index and offset are not carried over and start at their defaults.
        copy->hull = hull;
        copy->facemeshoffset = facemeshoffset;
        copy->smoothinggroups = smoothinggroups;
        copy->hidden = hidden;
        copy->texturesize = texturesize;
        copy->bounds = bounds;
        // The copy joins a hull without material meshes, and the source hull's stay as they are.
        copy->material = material;
        if (mesh)
            copy->mesh = mesh->Copy();
        return copy;
    }
}
