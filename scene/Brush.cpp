/*
 * Turns a convex hull into an entity that can be drawn, collided with and picked. The hull is the
 * source: edits go to its vertices and faces, and Build then derives the triangle meshes, texture
 * coordinates, bounds and collider from it. Editing does not rebuild the meshes, so a series of
 * edits should end with one Build. Changes to meshes and bounds reach the render twin as posted
 * commands. A copy builds meshes of its own, while an instance has its own hull but shares the
 * source's meshes.
 */
#include "scene/Brush.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "image/Material.h"
#include "math/Transform.h"
#include "physics/Collider.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "scene/ConvexHull.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Mesh.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // The tolerance of the convex-hull collider made from the vertices.
        constexpr float ColliderTolerance = 0.001f;
    }

    Brush::Brush()
    {
        castshadows = true;
        navobstacle = true;
        pickmode = PICK_MESH;
        collisiontype = COLLISION_SCENE;
        renderablecount = 1;
        // The twin's counts and shadow flag are written before it is shared.
        rendernode = std::make_shared<Render::RenderModel>();
        rendernode->LinkCullingTwin();
        rendernode->SetFlagBit6(true);
        // The other methods use hullref without a null check, so a hull must exist from here until
        // destruction. That is why Clear swaps in an empty one instead of resetting it.
        hullref = Core::CreateConvexHull();
    }

    // The meshes go first, while rendernode can still carry the command that empties the twin.
    void Brush::Free()
    {
        ClearMeshes();
        Entity::Free();
    }

    // The command posted here holds the twin and not the brush, so it can run after the brush is
    // gone.
    Brush::~Brush()
    {
        ClearMeshes();
        facelist.clear();
        hullref.reset();
    }

    std::shared_ptr<Brush> CreateBrush(std::shared_ptr<World> world)
    {
        auto brush = std::make_shared<Brush>();
        Entity::AddToWorld(brush, world);
        return brush;
    }

    // Corners 0 to 3 lie at +y and 4 to 7 below them at -y; a width of 2 puts them at x = 1 and x
    // = -1. Each face lists its corners in order around its edge, but the windings are mixed: top
    // and bottom run the same way seen from above. OrientFaces, called by Build, settles them.
    std::shared_ptr<Brush> CreateBoxBrush(std::shared_ptr<World> world, float width, float height, float depth)
    {
        auto brush = CreateBrush(std::move(world));
        const float x = width * 0.5f, y = height * 0.5f, z = depth * 0.5f;
        brush->AddVertex(x, y, z);
        brush->AddVertex(-x, y, z);
        brush->AddVertex(-x, y, -z);
        brush->AddVertex(x, y, -z);
        brush->AddVertex(x, -y, z);
        brush->AddVertex(-x, -y, z);
        brush->AddVertex(-x, -y, -z);
        brush->AddVertex(x, -y, -z);
        const int corners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 7, 4}};
        for (const auto& polygon : corners)
        {
            auto face = brush->AddFace(nullptr);
            for (int corner : polygon)
                face->AddIndice(corner);
        }
        brush->Build();
        return brush;
    }

    // The static cast holds because the constructor stores a RenderModel in rendernode; anything
    // else placed there would break it.
    std::shared_ptr<Render::RenderModel> Brush::GetRenderModel() const
    {
        return std::static_pointer_cast<Render::RenderModel>(rendernode);
    }

    // The command runs later and owns a reference to the twin, so it must capture its data by
    // value and not refer to the brush. Without a game engine it is dropped.
    void Brush::PostToRenderModel(std::function<void(Render::RenderModel&)> command)
    {
        if (rendernode && Core::GetGameEngine())
            Render::AddRenderCommand([twin = GetRenderModel(), command = std::move(command)] { command(*twin); });
    }

    int Brush::AddVertex(const Vec3& position)
    {
        return AddVertex(position.x, position.y, position.z);
    }

    int Brush::AddVertex(float x, float y, float z)
    {
        return hullref->AddVertex(x, y, z);
    }

    int Brush::CountVertices() const
    {
        return hullref->CountVertices();
    }

    int Brush::CountFaces() const
    {
        return hullref->CountFaces();
    }

    int Brush::CountEdges() const
    {
        return int(hullref->edges.size());
    }

    // The end is 0 or 1 for the edge's two vertices. The check stands here because the edge list
    // is indexed directly below.
    int Brush::GetEdgeVertex(int edge, int end) const
    {
        if (edge < 0 || edge >= CountEdges() || (end != 0 && end != 1))
            RuntimeError("Index out of range.");
        const auto& record = hullref->edges[size_t(edge)];
        return end == 0 ? record->index0 : record->index1;
    }

    Vec3 Brush::GetVertexPosition(int index) const
    {
        return hullref->GetVertexPosition(index);
    }

    std::shared_ptr<Face> Brush::GetFace(int index) const
    {
        return hullref->GetFace(index);
    }

    void Brush::SetVertexPosition(int index, const Vec3& position)
    {
        SetVertexPosition(index, position.x, position.y, position.z);
    }

    // Moves the vertex in the hull only. The drawn meshes keep the old position until Build, so
    // several vertices can be moved before paying for one rebuild.
    void Brush::SetVertexPosition(int index, float x, float y, float z)
    {
        hullref->SetVertexPosition(index, x, y, z, true);
        UpdateNavObstacle();
    }

    // The brush draws nothing from here until the next Build. The caller adds the corners in order
    // around the polygon, since AddFaceToRender fans them from the first. The brush must already
    // be held by a shared pointer, as the face's owner comes from SharedFromThis.
    std::shared_ptr<Face> Brush::AddFace(std::shared_ptr<Material> material)
    {
        ClearMeshes();
        auto face = hullref->AddFace();
        face->owner = std::static_pointer_cast<Entity>(SharedFromThis());
        facelist.push_back(face);
        if (material)
            face->SetMaterial(std::move(material));
        return face;
    }

    // The face leaves both the hull and facelist, which have to stay in step. Its triangles remain
    // in the meshes until Build.
    void Brush::RemoveFace(const std::shared_ptr<Face>& face)
    {
        hullref->RemoveFace(face);
        facelist.erase(std::remove(facelist.begin(), facelist.end(), face), facelist.end());
    }

    // Drops this brush's references only, so meshes shared with an instance live on there. Faces
    // keep weak links to their mesh, which UpdateTexCoords tests before use.
    void Brush::ClearMeshes()
    {
        meshlist.clear();
        materialmeshlist.clear();
        PostToRenderModel([](Render::RenderModel& model) { model.Clear(); });
    }

    void Brush::Clear()
    {
        ClearMeshes();
        facelist.clear();
        hullref = Core::CreateConvexHull();
    }

    // Finds or creates the one mesh for a material, comparing pointers, so two equal but separate
    // materials get two meshes. Faces without a material share a mesh of their own. A new mesh is
    // added to the render twin at once, before it has any vertices; Build marks it modified when
    // it is filled.
    std::shared_ptr<Mesh> Brush::RenderMeshFor(const std::shared_ptr<Material>& material)
    {
        for (const auto& mesh : meshlist)
            if (mesh->GetMaterial() == material)
                return mesh;
        auto mesh = CreateMesh(MESH_TRIANGLES);
        mesh->SetMaterial(material);
        meshlist.push_back(mesh);
        PostToRenderModel([twin = mesh->GetRenderMesh()](Render::RenderModel& model) { model.AddMesh(twin, 0); });
        return mesh;
    }

    // Every face gets its own vertices, even at shared corners, so that each keeps a flat normal
    // and its own texture mapping. A box therefore has 24 vertices rather than 8.
    void Brush::AddFaceToRender(Face& face)
    {
        face.UpdateTextureMapping(globalmatrix);
        auto mesh = RenderMeshFor(face.material);
        face.rendermesh = mesh;
        const uint32_t first = uint32_t(mesh->CountVertices());
        const Vec3 normal = face.plane.GetNormal();
        // The vertex numbers are remembered on the face so that UpdateTexCoords can find them
        // again in a mesh shared by several faces.
        for (int corner : face.indices)
            face.rendervertices.push_back(
                int32_t(mesh->AddVertex(hullref->GetVertexPosition(corner), normal, Vec2(), 1.0f)));
        // A fan from the first corner, which is right for convex polygons only. A quad starting at
        // vertex 4 gives (4, 5, 6) and (4, 6, 7); fewer than three corners give no triangle.
        for (uint32_t k = 2; k < face.indices.size(); ++k)
            mesh->AddPrimitive(first, first + k - 1, first + k);
    }

    // Returns whether there is anything to draw. With all faces hidden it returns false, yet the
    // bounds and the collider are still brought up to date.
    bool Brush::Build()
    {
        ClearMeshes();
        // Both hull steps come before the meshes, which take over the face normals and the corner
        // order.
        hullref->Update();
        hullref->OrientFaces();
        for (const auto& face : hullref->faces)
        {
            // Links from the previous build are cleared before the test below, so a face that is
            // now hidden does not keep vertex numbers from an old mesh. Hidden faces stay in the
            // hull and can still be hit by Pick.
            face->rendervertices.clear();
            face->rendermesh.reset();
            if (face->indices.empty() || face->GetHidden())
                continue;
            AddFaceToRender(*face);
        }
        // The vertices were added with zero texture coordinates. The real ones must be in place
        // before UpdateTangents, since tangents follow the direction of the texture.
        UpdateTexCoords();
        for (const auto& mesh : meshlist)
        {
            mesh->UpdateTangents();
            mesh->UpdateBounds();
            mesh->MarkModified();
        }
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        UpdateOctree(false);
        UpdateCollider();
        QueueShadowUpdate();
        return !meshlist.empty();
    }

    // Each coordinate is the distance of the vertex's world position from a mapping plane. For a
    // plane through the origin with normal (1, 0, 0), the world point (3, 0, 0) gets 3. Since the
    // mapping uses world positions, it depends on globalmatrix and has to be redone when that
    // changes.
    void Brush::UpdateTexCoords()
    {
        for (const auto& face : facelist)
        {
            // Empty for faces that were hidden or had no corners in the last Build.
            auto mesh = face->rendermesh.lock();
            if (!mesh)
                continue;
            face->UpdateTextureMapping(globalmatrix);
            const Plane& u = face->mappingplanes[0];
            const Plane& v = face->mappingplanes[1];
            for (int32_t vertex : face->rendervertices)
            {
                if (vertex < 0 || vertex >= mesh->CountVertices())
                    continue;
                const Vec3 world = globalmatrix * mesh->GetVertexPosition(uint32_t(vertex));
                mesh->SetVertexTexCoords(uint32_t(vertex), u.DistanceToPoint(world), v.DistanceToPoint(world), 0);
            }
        }
    }

    // Only the vertices shape the collider, so hidden faces make no gap in it. When no collider
    // can be made, null is set and false is returned.
    bool Brush::UpdateCollider()
    {
        auto made = CreateConvexHullCollider(std::vector<Vec3>(hullref->vertices), ColliderTolerance);
        SetCollider(made);
        return made != nullptr;
    }

    void Brush::UpdateBounds(int flags)
    {
        const auto& vertices = hullref->vertices;
        if (flags & BOUNDS_LOCAL)
        {
            if (vertices.empty())
                localbounds = Aabb(Vec3(), Vec3());
            else
            {
                hullref->UpdateBounds();
                localbounds = hullref->bounds;
                for (const auto& face : facelist)
                {
                    if (face->indices.empty())
                        continue;
                    // The box starts at the face's first corner so that it encloses no point that
                    // is not on the face.
                    face->bounds = Aabb(vertices[size_t(face->indices[0])], vertices[size_t(face->indices[0])]);
                    for (int corner : face->indices)
                        face->bounds.Merge(vertices[size_t(corner)]);
                    face->bounds.Update();
                }
                PostToRenderNode([box = localbounds](Render::RenderNode& twin) { twin.SetBounds(box, 2); });
                flags &= ~BOUNDS_LOCAL;
            }
        }
        if (flags & BOUNDS_GLOBAL)
        {
            if (!vertices.empty())
            {
                // Transforms every vertex instead of the local box, which gives a tighter fit. A
                // flat diamond with corners 1 from its centre, turned by 45 degrees, reaches about
                // 0.71 along each axis, while its turned local box would reach 1.41.
                Aabb box(globalmatrix * vertices[0], globalmatrix * vertices[0]);
                for (const Vec3& v : vertices)
                    box.Merge(globalmatrix * v);
                box.Update();
                bounds = box;
                InvalidateRecursiveBounds();
                PostToRenderNode([box](Render::RenderNode& twin) { twin.SetBounds(box, 0); });
            }
            flags &= ~BOUNDS_GLOBAL;
        }
        // The base class gets what is left, such as the recursive bit.
        if (flags)
            Entity::UpdateBounds(flags);
    }

    // The faces have to change along with the meshes, or the next Build would bring the old
    // materials back. Until then several meshes may carry the same material; Build merges them
    // into one.
    void Brush::SetMaterial(std::shared_ptr<Material> material, bool recursive)
    {
        for (const auto& face : hullref->faces)
            face->SetMaterial(material);
        for (const auto& mesh : meshlist)
            mesh->SetMaterial(material);
        Entity::SetMaterial(material, recursive);
    }

    // Mode 1 makes an independent copy and other modes an instance. Copying onto itself is
    // refused, because the first step clears the target's meshes.
    void Brush::CopyInto(std::shared_ptr<Brush> target, int mode)
    {
        if (!target || target.get() == this)
            return;
        target->ClearMeshes();
        target->hullref = hullref->Copy();
        // The target's face list is its own hull's faces: an instance never writes into this brush's faces.
        target->facelist = target->hullref->faces;
        // The copied faces must name the target as their owner, not this brush.
        for (const auto& face : target->facelist)
            face->owner = target;
        if (mode == 1)
            target->Build();
        else
        {
            // The instance shares the mesh objects, so its own render twin has to be told of each
            // one; ClearMeshes has just emptied it.
            target->meshlist = meshlist;
            target->materialmeshlist = materialmeshlist;
            for (const auto& mesh : meshlist)
                target->PostToRenderModel(
                    [twin = mesh->GetRenderMesh()](Render::RenderModel& model) { model.AddMesh(twin, 0); });
        }
        CopyProperties(target, mode == 1);
    }

    std::shared_ptr<Entity> Brush::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateBrush(std::move(destination));
        CopyInto(made, 1);
        if (recursive)
            CopyKids(made, 1, callstart);
        // Components start last, when the kids they may look for have been created.
        made->StartCopiedComponents(callstart);
        return made;
    }

    std::shared_ptr<Entity> Brush::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateBrush(std::move(destination));
        CopyInto(made, 0);
        if (recursive)
            CopyKids(made, 0, callstart);
        // Copy gets this from Build, which an instance does not run.
        made->UpdateOctree(false);
        made->StartCopiedComponents(callstart);
        return made;
    }

    // The hull is tested in local space and the hit is carried back to world space. A brush
    // rejected by the filter hides its kids from the pick as well.
    bool Brush::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                     const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        auto self = Self();
        if (filter && !filter(self, extra))
            return false;
        const Vec3 scale = globalmatrix.GetScale();
        // A zero scale has no inverse: such a brush has no hull in the world to hit.
        const bool invertible = scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f;
        if (pickmode == PICK_MESH && invertible)
        {
            const Mat4 inverse = globalmatrix.Inverse();
            PickInfo local;
            if (hullref->Pick(inverse * p0, inverse * p1, local, radius, closest, false))
            {
                info.success = true;
                info.entity = self;
                info.matrix = globalmatrix;
                info.hullface = local.hullface;
                // A hull hit is described by hullface, so mesh and face are cleared of anything an
                // earlier hit left in info.
                info.mesh.reset();
                info.face = -1;
                info.position = globalmatrix * local.position;
                info.normal = TransformNormal(local.normal, globalmatrix, Mat4());
                // Measured again in world space because the local distance ignores scale: at a
                // uniform scale of 2, a hit 3 away locally is 6 away in the world. The kids are
                // then searched only as far as this hit.
                info.distance = p0.DistanceToPoint(info.position);
                // The kids may still hold a nearer hit.
                if (closest)
                    Entity::PickKids(p0, info.position, info, radius, closest, recursive, filter, extra);
                return true;
            }
        }
        // In mesh mode the hull is the brush's shape: a miss leaves only the kids (the entity's own stand-in box
        // would report hits outside a hull that does not fill it).
        if (pickmode == PICK_MESH)
            return Entity::PickKids(p0, p1, info, radius, closest, recursive, filter, extra);
        return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);
    }
}
