/*
 * Reads brushes from a legacy scene and can bake their visible faces into shared models. ReadBrush
 * and ReadFace fill a brush while the records are being read, noting caulk faces in caulkfaces.
 * MergeBrushes later copies the faces of mergeable brushes into the models kept in mergemodels,
 * one model for each combination of entity settings and one mesh for each material. FinishModels
 * builds the brushes still listed and adds those models to the scene's entities, so merging has to
 * come before it.
 */
#include "scenefile/LegacyScene.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "math/Transform.h"
#include "scene/Brush.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // File units of the texture mapping scale.
        constexpr float MappingUnit = 156.25f;
        constexpr int Triangles = 3;

        // A size or scale of 0 would divide texture coordinates into infinities: it counts as 1.
        float NonZero(float value)
        {
            // Only an exact zero is replaced; a negative scale passes through and keeps its
            // mirroring.
            return value == 0.0f ? 1.0f : value;
        }

        // Gives the direction part of a mapping plane; MergeFace adds the distance d itself.
        Vec3 Axis(const Plane& plane)
        {
            return Vec3(plane.x, plane.y, plane.z);
        }

        // The brushes of the entity and its kids in list order, each once, so that the merged meshes come out the
        // same on every run.
        void CollectInOrder(std::set<std::shared_ptr<Brush>>& seen, std::vector<std::shared_ptr<Brush>>& ordered,
                            const std::shared_ptr<Entity>& entity)
        {
            // The entity list holds kids as well as their parents, so a brush can be reached
            // twice; insert reports true only the first time.
            if (auto brush = std::dynamic_pointer_cast<Brush>(entity); brush && seen.insert(brush).second)
                ordered.push_back(brush);
            // Kids are visited whatever the entity is, so brushes below a pivot or a model are
            // found too.
            for (const auto& kid : entity->kids)
                CollectInOrder(seen, ordered, kid);
        }
    }

    std::shared_ptr<Brush> LegacyScene::ReadBrush(std::shared_ptr<World> world)
    {
        // A stored vertex takes 12 bytes, three floats of 4.
        const int32_t vertices = reader->Count(12);
        auto brush = CreateBrush(world);
        brushes.insert(brush);
        for (int32_t i = 0; i < vertices; ++i)
        {
            // The values go through named locals because C++ leaves the evaluation order of
            // function arguments open, and reads inside the call could swap the coordinates.
            const float x = reader->Float();
            const float y = reader->Float();
            const float z = reader->Float();
            brush->AddVertex(x, y, z);
        }
        // A face takes at least its corner count, hidden flag, mapping, plane, ignored int and material.
        const int32_t faces = reader->Count(44);
        // The faces come after the whole vertex list, which lets ReadFace check corner numbers
        // against the final vertex count.
        for (int32_t i = 0; i < faces; ++i)
            ReadFace(*brush);
        return brush;
    }

    void LegacyScene::ReadFace(Brush& brush)
    {
        // The face starts without a material and stays so when the stored name is empty or its
        // file cannot be found or loaded.
        const auto face = brush.AddFace(nullptr);
        // A corner takes 12 bytes: a vertex number of 4 and two texture coordinates of 4.
        const int32_t corners = reader->Count(12);
        for (int32_t k = 0; k < corners; ++k)
        {
            const int32_t vertex = reader->Int();
            // With 8 vertices the numbers 0 to 7 pass; -1 or 8 ends the load with an exception
            // before the face takes the number.
            if (vertex < 0 || vertex >= brush.CountVertices())
                throw LegacyFormatError("Brush face corner " + std::to_string(vertex) + " outside the vertex list.");
            face->AddIndice(vertex);
            // The corner's texture coordinates follow from the mapping below.
            reader->Skip(8);
        }
        if (reader->Int() != 0)
            face->SetHidden(true);
        const float tx = reader->Float();
        const float ty = reader->Float();
        face->SetTextureMappingTranslation(tx, ty);
        face->SetTextureMappingRotation(reader->Float());
        // This value is not used, but it has to be read to reach the scale behind it.
        reader->Float();
        const float sx = reader->Float();
        const float sy = reader->Float();
        // The scale is kept in a local because files before version 26 correct it once the
        // material's texture size is known.
        Vec2 scale(sx * MappingUnit, sy * MappingUnit);
        face->SetTextureMappingScale(scale.x, scale.y);
        reader->Int();
        // From version 26 the file stores the two mapping planes, four floats for each, with u at
        // 0 and v at 1; MergeFace relies on that order.
        if (version >= 26)
        {
            for (int axis = 0; axis < 2; ++axis)
            {
                const float x = reader->Float();
                const float y = reader->Float();
                const float z = reader->Float();
                const float d = reader->Float();
                face->SetTextureMappingPlane(Plane(x, y, z, d), axis);
            }
            face->mappinginitialised = true;
        }
        reader->Int();
        if (version >= 24)
            reader->Skip(8);
        const String stored = ReadStringReference();
        if (stored.empty())
            return;
        // Separators and case are evened out first, so "Caulk.MAT" matches, while the same name
        // inside a folder does not. The test stands before the file lookup, so the face is marked
        // even when no such material exists on disk. MergeFace looks the face up by this address.
        if (stored.Replace("\\", "/").Lower() == "caulk.mat")
            caulkfaces.insert(face.get());
        const WString file = LegacyMaterialFile(stored, reported);
        if (file.empty())
            return;
        const auto material = LoadMaterial(file, LOAD_DEFAULT);
        if (!material)
            return;
        face->SetMaterial(material);
        // Older files store the scale relative to a texture of 1024 texels. A 512 wide texture
        // doubles it: a stored 1 becomes 156.25 above and 312.5 here. Without a loaded material
        // there is no size to go by, and the first value stays.
        if (version < 26)
        {
            const iVec3 size = material->GetTextureSize();
            scale.x = float(1024.0 / double(NonZero(float(size.x))) * double(scale.x));
            scale.y = float(1024.0 / double(NonZero(float(size.y))) * double(scale.y));
            face->SetTextureMappingScale(scale.x, scale.y);
        }
    }

    // Returns the first merge model whose five settings equal the brush's, or makes one in the
    // brush's world. Two walls that differ only in casting shadows therefore end up in two models,
    // since these settings belong to a whole model and not to single faces.
    std::shared_ptr<Model> LegacyScene::GetMergeModel(std::shared_ptr<Entity> brush)
    {
        const int collision = brush->GetCollisionType();
        const bool obstacle = brush->GetNavObstacle();
        const bool shadows = brush->GetShadows();
        const Vec4 color = brush->GetColor();
        const bool hidden = brush->GetHidden(false);
        for (const auto& model : mergemodels)
            if (model->GetCollisionType() == collision && model->GetNavObstacle() == obstacle &&
                model->GetShadows() == shadows && model->GetColor() == color && model->GetHidden(false) == hidden)
                return model;
        auto model = CreateModel(brush->GetWorld());
        // PartMaterial in the world update gives a collision part its mesh's material only for
        // models with this flag.
        model->facematerials = true;
        model->SetCollisionType(collision, false);
        model->SetNavObstacle(obstacle);
        model->SetShadows(shadows);
        model->SetColor(color);
        model->SetHidden(hidden);
        mergemodels.push_back(model);
        return model;
    }

    void LegacyScene::MergeBrushes()
    {
        BrushSet collected;
        std::vector<std::shared_ptr<Brush>> ordered;
        for (const auto& entity : entities)
            CollectInOrder(collected, ordered, entity);
        if (collected.empty())
            return;
        // Merged brushes trade their own material for this one without a shader family, as their
        // faces are now in the merge models.
        const auto stub = CreateMaterial();
        stub->SetShaderFamily(nullptr);
        for (const auto& brush : ordered)
        {
            LegacyRecordState& state = states[brush];
            // A brush with mass can be moved by physics, while faces copied into a shared model
            // would stay behind.
            if (brush->GetMass() > 0.0f)
                state.merge = false;
            // Unmerged brushes are built here as well, because they also leave the entity list
            // below and FinishModels will not reach them.
            brush->Build();
            if (!state.merge)
                continue;
            for (int i = 0; i < brush->CountFaces(); ++i)
                MergeFace(*brush, *brush->GetFace(i));
            brush->SetMaterial(stub, false);
            brush->SetPickMode(0, false);
        }
        // All collected brushes leave the list, whether or not they were merged.
        std::erase_if(entities, [&collected](const std::shared_ptr<Entity>& entity) {
            const auto brush = std::dynamic_pointer_cast<Brush>(entity);
            return brush && collected.count(brush) != 0;
        });
    }

    // Copies one face into the mesh for its material, with positions, normal and texture
    // coordinates worked out afresh from the brush's matrix and the face's mapping.
    void LegacyScene::MergeFace(Brush& brush, Face& face)
    {
        if (face.GetHidden() || caulkfaces.count(&face))
            return;
        const auto material = face.GetMaterial();
        Vec2 mapscale(1.0f, 1.0f);
        if (material)
        {
            const iVec3 size = material->GetTextureSize();
            // The factor is 1/1024, so a 512 texel side gives 0.5 and a 2048 texel side gives 2. A
            // size of zero, or no material, gives 1.
            mapscale = Vec2(NonZero(float(size.x) * 0.0009765625f), NonZero(float(size.y) * 0.0009765625f));
        }
        const auto model = GetMergeModel(std::static_pointer_cast<Entity>(brush.Self()));
        // Faces with the same material share a mesh in the model's first level of detail; a face
        // without a material is looked up with null.
        auto mesh = model->FindMesh(material, 0, Triangles, false);
        if (!mesh)
        {
            mesh = model->AddMesh(Triangles, 0);
            mesh->SetMaterial(material);
        }
        const Vec3 normal = TransformNormal(face.plane.GetNormal(), brush.GetMatrix(true), model->GetMatrix(true));
        // The mesh may already hold other faces, so this face's triangles count their corners from
        // here.
        const uint32_t base = uint32_t(mesh->CountVertices());
        // The axes as stored, before Build scaled and moved them for the brush's own meshes.
        const Plane uplane = face.basemappingplanes[0];
        const Plane vplane = face.basemappingplanes[1];
        Vec3 r0 = Axis(uplane);
        Vec3 r1 = Axis(vplane);
        const float rotation = face.GetTextureMappingRotation();
        if (rotation != 0.0f)
        {
            // The cross product completes the two mapping axes to a frame, which can then be
            // turned as a matrix.
            Mat4 axes(r0, r1, r0.Cross(r1), Vec3());
            Mat4 turn;
            turn.MakeRotationZ(rotation);
            axes *= turn;
            r0 = axes.i.xyz();
            r1 = axes.j.xyz();
        }
        const Vec2 scale = face.GetTextureMappingScale();
        const Vec2 translation = face.GetTextureMappingTranslation();
        const auto& hull = brush.hull;
        const int corners = face.CountIndices();
        for (int k = 0; k < corners; ++k)
        {
            const int index = face.GetIndice(k);
            // Leaving here also skips the triangle loop below, so no triangle refers to a corner
            // that was not added.
            if (!hull || index < 0 || size_t(index) >= hull->vertices.size())
                return;
            const Vec3 p = TransformPoint(hull->vertices[size_t(index)], brush.GetMatrix(true), Mat4());
            // For p.x = 2 on the axis (1, 0, 0) with d = 0, scale 4 and a 512 wide texture, u is 2
            // / (4 * 0.5) = 1 plus the translation. For files before version 26 the texture size
            // factor cancels the one ReadFace put into the scale.
            const float u = (r0.Dot(p) + uplane.d) / NonZero(scale.x * mapscale.x) + translation.x;
            const float v = (r1.Dot(p) + vplane.d) / NonZero(scale.y * mapscale.y) + translation.y;
            mesh->AddVertex(p, normal, Vec2(u, v), 1.0f);
        }
        // The face is cut into a fan around its first corner: four corners give (0, 1, 2) and (0,
        // 2, 3), and fewer than three give nothing.
        for (int k = 2; k < corners; ++k)
            mesh->AddPrimitive(base, base + uint32_t(k) - 1, base + uint32_t(k), EdgeFlags{15});
    }

    void LegacyScene::FinishModels()
    {
        // Only brushes still listed are built here; MergeBrushes has built and removed the ones it
        // collected.
        for (const auto& entity : entities)
            if (const auto brush = std::dynamic_pointer_cast<Brush>(entity))
                brush->Build();
        for (const auto& model : mergemodels)
        {
            entities.push_back(model);
            if (!model->lods.empty() && model->lods.front())
                for (const auto& mesh : model->lods.front()->meshes)
                {
                    // The meshes come first and the model's own bounds after them, once all faces
                    // are in.
                    mesh->UpdateBounds();
                    mesh->UpdateTangents();
                }
            model->UpdateBounds(7);
        }
    }
}
