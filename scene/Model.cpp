/*
 * Keeps a model's levels of meshes and its render-side twin in step: the level lists change here
 * first, then the same change is posted to the twin as a command. Geometry edits go through
 * DistinctMeshes, which swaps shared meshes for private copies and resends the lists, and
 * afterwards refresh the bounds. Copy and Instantiate both build on CopyTo and differ in whether
 * meshes are copied or shared. Picking and local bounds look at the meshes of level 0 alone.
 */
#include "scene/Model.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "image/Material.h"
#include "math/Transform.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "scene/Lod.h"
#include "scene/Skeleton.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Vornek
{
    Model::Model()
    {
        castshadows = true;
        navobstacle = true;
        pickmode = PICK_MESH;
        renderablecount = 1;
        // The twin's counts and shadow flag are written before it is shared.
        rendernode = std::make_shared<Render::RenderModel>();
        rendernode->LinkCullingTwin();
        lodlist.push_back(std::make_shared<Lod>());
    }

    Model::~Model()
    {
        lodlist.clear();
        base.reset();
        skeletonref.reset();
    }

    std::shared_ptr<Model> CreateModel(std::shared_ptr<World> world)
    {
        auto model = std::make_shared<Model>();
        Assert(std::dynamic_pointer_cast<Render::RenderModel>(model->rendernode) != nullptr);
        // Done here and not in the constructor because AddToWorld takes the shared pointer, which
        // exists only once construction is over.
        Entity::AddToWorld(model, world);
        return model;
    }

    std::shared_ptr<Render::RenderModel> Model::GetRenderModel() const
    {
        // The static cast relies on the constructor having made the node as a RenderModel; putting
        // another type into rendernode would break it.
        return std::static_pointer_cast<Render::RenderModel>(rendernode);
    }

    void Model::PostToRenderModel(std::function<void(Render::RenderModel&)> command)
    {
        // The command holds the twin by shared pointer, so the twin stays alive until the command
        // has run, even if this model is gone. Without an engine the change is dropped, not kept
        // for later.
        if (rendernode && Core::GetGameEngine())
            Render::AddRenderCommand([twin = GetRenderModel(), command = std::move(command)] { command(*twin); });
    }

    void Model::ForEachModelKid(const std::function<void(Model&)>& visit)
    {
        // Walks a copy of the list, so a visit may add or remove kids. A kid that is not a model
        // is skipped, and models below it are not reached from here.
        for (const auto& kid : std::vector(kidlist))
            if (auto model = std::dynamic_pointer_cast<Model>(kid))
                visit(*model);
    }

    // Levels and meshes.

    int Model::AddLod()
    {
        auto lod = std::make_shared<Lod>();
        // The factor halves with every level already present: 512 on an empty list, 256 for a
        // second level, 128 for a third.
        lod->factor = 512.0f / std::pow(2.0f, float(lodlist.size()));
        lodlist.push_back(lod);
        return int(lodlist.size()) - 1;
    }

    int Model::AddLod(std::shared_ptr<Model> source)
    {
        if (!source || source->lodlist.empty())
        {
            Print("Error: Lod model contains no LODs.");
            return -1;
        }
        if (source->kidlist.size() != kidlist.size())
        {
            Print("Error: Lod model hierarchy does not match base level.");
            return -1;
        }
        // Kids are paired by position and take their level first, so a mismatch found below
        // returns -1 before this model gains a level. Pairs in which either side is not a model
        // are skipped.
        for (size_t n = 0; n < kidlist.size(); ++n)
        {
            auto mine = std::dynamic_pointer_cast<Model>(kidlist[n]);
            auto theirs = std::dynamic_pointer_cast<Model>(source->kidlist[n]);
            if (mine && theirs && mine->AddLod(theirs) == -1)
                return -1;
        }
        const int level = AddLod();
        // The meshes are shared with the source, not copied; a later geometry edit separates them
        // through DistinctMeshes.
        for (const auto& mesh : std::vector(source->lodlist[0]->meshlist))
            AddMesh(mesh, level);
        return level;
    }

    void Model::AddMesh(std::shared_ptr<Mesh> mesh, int level)
    {
        if (level < 0 || !mesh)
            return;
        // Fills gaps with empty levels: asking for level 3 on a model with one level adds levels
        // 1, 2 and 3.
        while (size_t(level) >= lodlist.size())
            AddLod();
        Assert(size_t(level) < lodlist.size());
        lodlist[size_t(level)]->meshlist.push_back(mesh);
        PostToRenderModel([twin = mesh->GetRenderMesh(), level](Render::RenderModel& model) { model.AddMesh(twin, level); });
    }

    std::shared_ptr<Mesh> Model::AddMesh(int primitivesize, int level)
    {
        if (primitivesize < MESH_POINTS || primitivesize > MESH_QUADS || level < 0)
            return nullptr;
        auto mesh = CreateMesh(MeshPrimitives(primitivesize));
        AddMesh(mesh, level);
        return mesh;
    }

    std::shared_ptr<Mesh> Model::FindMesh(std::shared_ptr<Material> material, int level, int primitivesize, bool skinned)
    {
        if (level < 0 || size_t(level) >= lodlist.size())
            return nullptr;
        for (const auto& mesh : lodlist[size_t(level)]->meshlist)
            if (mesh->GetMaterial() == material && mesh->primitivetype == primitivesize && mesh->GetSkinned() == skinned)
                return mesh;
        return nullptr;
    }

    void Model::Clear()
    {
        lodlist.clear();
        PostToRenderModel([](Render::RenderModel& model) { model.Clear(); });
        AddLod();
    }

    void Model::SetLodDistance(float distance)
    {
        if (distance == loddistance)
            return;
        loddistance = distance;
        PostToRenderModel([distance](Render::RenderModel& model) { model.SetLodDistance(0, distance); });
        ForEachModelKid([distance](Model& kid) { kid.SetLodDistance(distance); });
    }

    std::vector<std::shared_ptr<Mesh>> Model::DistinctMeshes(bool own)
    {
        // How often this model itself holds each mesh; any further holder means the mesh is shared.
        std::map<Mesh*, long> held;
        for (const auto& lod : lodlist)
            for (const auto& mesh : lod->meshlist)
                ++held[mesh.get()];
        std::map<Mesh*, std::shared_ptr<Mesh>> replacement;
        std::vector<std::shared_ptr<Mesh>> distinct;
        bool replaced = false;
        for (const auto& lod : lodlist)
            for (auto& mesh : lod->meshlist)
            {
                auto found = replacement.find(mesh.get());
                if (found == replacement.end())
                {
                    // A use_count above this model's own tally means another holder, a caller's
                    // handle included. A mesh in levels 0 and 1 is held twice here; an instance of
                    // this model raises the count to 4, so the mesh is copied. Later occurrences
                    // find the same replacement, so it stays one mesh across levels.
                    std::shared_ptr<Mesh> mine = own && mesh.use_count() > held[mesh.get()] ? mesh->Copy() : mesh;
                    found = replacement.emplace(mesh.get(), mine).first;
                    distinct.push_back(mine);
                }
                replaced = replaced || found->second != mesh;
                mesh = found->second;
            }
        if (replaced)
        {
            // The twin learns the new level lists in one go.
            PostToRenderModel([](Render::RenderModel& model) { model.Clear(); });
            for (size_t level = 0; level < lodlist.size(); ++level)
                for (const auto& mesh : lodlist[level]->meshlist)
                    PostToRenderModel([twin = mesh->GetRenderMesh(), level = int(level)](Render::RenderModel& model) {
                        model.AddMesh(twin, level);
                    });
        }
        return distinct;
    }

    void Model::TranslateMeshes(float x, float y, float z)
    {
        // Each mesh comes up once even if several levels hold it; otherwise a move by 1 would
        // shift a mesh in two levels by 2.
        for (const auto& mesh : DistinctMeshes(true))
            mesh->Translate(x, y, z);
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    void Model::RotateMeshes(float pitch, float yaw, float roll)
    {
        for (const auto& mesh : DistinctMeshes(true))
            mesh->Rotate(pitch, yaw, roll);
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    void Model::ScaleMeshes(float x, float y, float z)
    {
        for (const auto& mesh : DistinctMeshes(true))
            mesh->Scale(x, y, z);
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    void Model::ResetScale()
    {
        // Saved before Entity::ResetScale, so the vertices take on the scale the entity had: with
        // s = (2, 1, 1) a vertex at (3, 0, 0) moves to (6, 0, 0).
        const Vec3 s = localscale;
        for (const auto& mesh : DistinctMeshes(true))
        {
            std::vector<Vertex> vertices = mesh->vertices;
            for (Vertex& vertex : vertices)
                vertex.position = vertex.position * s;
            mesh->SetVertices(vertices);
        }
        Entity::ResetScale();
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    }

    // Copies and instances.

    void Model::CopyTo(std::shared_ptr<Model> target, bool deep)
    {
        // The target must be a different model, since its levels are emptied before this model's
        // are read.
        target->Clear();
        // Clear leaves one level behind; removing it lets AddLod in the loop give the target the
        // same level numbers as this model.
        target->lodlist.clear();
        std::map<Mesh*, std::shared_ptr<Mesh>> copies;
        for (size_t level = 0; level < lodlist.size(); ++level)
        {
            target->AddLod();
            target->lodlist[level]->factor = lodlist[level]->factor;
            for (const auto& mesh : lodlist[level]->meshlist)
            {
                // Keyed by the source mesh, so one that sits in two levels is copied once and the
                // copy sits in both levels of the target.
                std::shared_ptr<Mesh>& made = copies[mesh.get()];
                if (!made)
                    made = deep ? mesh->Copy() : mesh;
                target->AddMesh(made, int(level));
            }
        }
        target->SetLodDistance(loddistance);
        target->facematerials = facematerials;
        // The skeleton is copied whatever the deep flag says, so an instance does not share it.
        if (skeletonref)
            target->SetSkeleton(skeletonref->Copy(target->GetWorld()));
        target->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    }

    std::shared_ptr<Entity> Model::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateModel(destination);
        CopyProperties(made, true);
        CopyTo(made, true);
        if (recursive)
            CopyKids(made, 1, callstart);
        // Comes last, when the meshes, the skeleton and any copied kids are in place for the
        // components to find.
        made->StartCopiedComponents(callstart);
        return made;
    }

    std::shared_ptr<Entity> Model::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateModel(destination);
        CopyProperties(made, false);
        CopyTo(made, false);
        made->base = base;
        if (recursive)
            CopyKids(made, 0, callstart);
        made->StartCopiedComponents(callstart);
        return made;
    }

    // Entity operations.

    void Model::SetMaterial(std::shared_ptr<Material> material, bool recursive)
    {
        // The material is set on the mesh objects themselves, without taking private copies first,
        // so other models sharing a mesh get it too.
        for (const auto& lod : lodlist)
            for (const auto& mesh : lod->meshlist)
                mesh->SetMaterial(material);
        Entity::SetMaterial(material, recursive);
    }

    void Model::UpdateBounds(int flags)
    {
        const bool local = (flags & BOUNDS_LOCAL) && !lodlist.empty() && !lodlist[0]->meshlist.empty();
        if (local)
        {
            const auto& meshes = lodlist[0]->meshlist;
            Aabb box = meshes[0]->GetBounds();
            for (size_t n = 1; n < meshes.size(); ++n)
                box.Merge(meshes[n]->GetBounds());
            box.Update();
            localbounds = box;
            PostBoundsToRenderNode(box, 2);
            // Clearing the bit keeps the base class from recomputing the box just built: local and
            // global together pass on global alone, and local alone passes on nothing. A model
            // with an empty level 0 leaves its local bounds to Entity.
            flags &= ~BOUNDS_LOCAL;
        }
        if (flags)
            Entity::UpdateBounds(flags);
    }

    bool Model::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                     const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        auto self = Self();
        // A rejected model returns before PickKids, so its kids are not tested either.
        if (filter && !filter(self, extra))
            return false;
        if (pickmode != PICK_MESH || GetHidden(false) || lodlist.empty())
            return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);

        const Mat4 inverse = globalmatrix.Inverse();
        const Vec3 start = inverse * p0;
        Vec3 end = inverse * p1;
        // A zero scale has no local radius to speak of; the segment is then tested as a line.
        Vec3 localradius;
        if (radius != 0.0f)
        {
            const Vec3 s = globalmatrix.GetScale();
            for (int axis = 0; axis < 3; ++axis)
                localradius[axis] = s[axis] != 0.0f ? radius / s[axis] : 0.0f;
        }
        // The largest local radius serves for all axes: radius 1 at scale (2, 1, 4) gives 0.5, 1
        // and 0.25, so 1 is used.
        const float widest = std::max({localradius.x, localradius.y, localradius.z});
        bool hit = false;
        for (const auto& mesh : std::vector(lodlist[0]->meshlist))
        {
            if (!mesh->GetBounds().IntersectsLine(start, end, widest))
                continue;
            if (!mesh->Pick(start, end, info, widest, closest))
                continue;
            info.entity = self;
            info.matrix = globalmatrix;
            info.success = true;
            hit = true;
            if (!closest)
            {
                info.position = globalmatrix * info.position;
                info.normal = TransformNormal(info.normal, globalmatrix, Mat4());
                info.distance = p0.DistanceToPoint(info.position);
                return true;
            }
            // Cuts the segment at the hit, so the remaining meshes are tested only up to it. The
            // position is still in model space here, as end must be; it is converted to world
            // space once, after the loop.
            end = info.position;
        }
        if (!hit)
            return Entity::PickKids(p0, p1, info, radius, closest, recursive, filter, extra);
        info.position = globalmatrix * info.position;
        info.normal = TransformNormal(info.normal, globalmatrix, Mat4());
        info.distance = p0.DistanceToPoint(info.position);
        // The kids may still hold a nearer hit; they answer to the same filter.
        Entity::PickKids(p0, info.position, info, radius, closest, recursive, filter, extra);
        return true;
    }
}
