/*
 * Reworks geometry a model already holds: normals and tangents, the kind of primitive, and the
 * merging of a hierarchy into one model. Converting and collapsing both empty the model and refill
 * it level by level, so they first keep hold of the old meshes. Collapsing sorts geometry into
 * shared meshes through MeshFor, first the model's own, then that of its kids.
 */
#include "scene/Model.h"

#include "scene/Lod.h"

namespace Vornek
{
    namespace
    {
        // The mesh of the level that takes geometry of this material, kind and skinning, made when missing.
        std::shared_ptr<Mesh> MeshFor(Model& model, const Mesh& like, int level)
        {
            // All four properties must match, or geometry would be drawn with the wrong material
            // or skinning.
            if (auto found = model.FindMesh(like.GetMaterial(), level, like.primitivetype, like.GetSkinned()))
                return found;
            auto made = model.AddMesh(like.primitivetype, level);
            // Setting these lets the next mesh of the same sort find this one and join it.
            made->SetMaterial(like.GetMaterial());
            made->SetSkinned(like.GetSkinned());
            return made;
        }
    }

    void Model::UpdateNormals(bool recursive)
    {
        for (const auto& mesh : DistinctMeshes(false))
        {
            mesh->UpdateNormals();
            mesh->MarkModified();
        }
        if (recursive)
            ForEachModelKid([](Model& kid) { kid.UpdateNormals(true); });
    }

    void Model::UpdateTangents(bool recursive)
    {
        for (const auto& mesh : DistinctMeshes(false))
        {
            mesh->UpdateTangents();
            mesh->MarkModified();
        }
        if (recursive)
            ForEachModelKid([](Model& kid) { kid.UpdateTangents(true); });
    }

    void Model::FlipNormals()
    {
        // Flipping twice restores the start, so a mesh must come up once in this walk.
        for (const auto& mesh : DistinctMeshes(false))
            mesh->FlipNormals();
    }

    void Model::ConvertPrimitives(int size, bool recursive)
    {
        // Holds the results while Clear empties the model; a conversion that yields null is
        // dropped.
        std::vector<std::vector<std::shared_ptr<Mesh>>> kept(lodlist.size());
        for (size_t level = 0; level < lodlist.size(); ++level)
            for (const auto& mesh : lodlist[level]->meshlist)
            {
                // A mesh already of the asked kind stays as it is.
                auto converted = mesh->primitivetype == size ? mesh : Mesh::ConvertPrimitives(mesh, MeshPrimitives(size));
                if (converted)
                    kept[level].push_back(converted);
            }
        Clear();
        for (size_t level = 0; level < kept.size(); ++level)
            for (const auto& mesh : kept[level])
                AddMesh(mesh, int(level));
        if (recursive)
            ForEachModelKid([size](Model& kid) { kid.ConvertPrimitives(size, true); });
    }

    void Model::Collapse()
    {
        // Copied because Clear comes before the loop that reads it.
        const auto old = lodlist;
        Clear();
        for (size_t level = 0; level < old.size(); ++level)
            for (const auto& mesh : old[level]->meshlist)
                mesh->AppendTo(MeshFor(*this, *mesh, int(level)));
        auto self = std::static_pointer_cast<Model>(Self());
        for (const auto& kid : std::vector(kidlist))
            kid->Collapse(self);
        // Kids are detached after all have been merged, and from a copy, so changes to kidlist
        // cannot disturb the loop.
        for (const auto& kid : std::vector(kidlist))
            kid->SetParent(nullptr, true);
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    }

    void Model::Collapse(std::shared_ptr<Model> target)
    {
        // Both matrices go to AppendTo so that vertices can be restated in the target's space.
        const Mat4 from = GetMatrix(true);
        const Mat4 to = target->GetMatrix(true);
        for (size_t level = 0; level < lodlist.size(); ++level)
            for (const auto& mesh : lodlist[level]->meshlist)
                mesh->AppendTo(MeshFor(*target, *mesh, int(level)), from, to);
        Entity::Collapse(target);
    }
}
