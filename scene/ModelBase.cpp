#include "scene/ModelBase.h"

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "physics/Collider.h"
#include "scene/Lod.h"
#include "scene/Model.h"

namespace Vornek
{
    namespace
    {
        bool IsFile(const WString& path) { return FileType(path) == 1; }

        // The triangle corners of the hierarchy's first levels, in the space of `root`.
        void CollectTriangles(const std::shared_ptr<Entity>& entity, const Mat4& toroot,
                              std::vector<std::vector<Vec3>>& faces)
        {
            if (const auto model = std::dynamic_pointer_cast<Model>(entity); model && !model->lods.empty())
                for (const auto& mesh : model->lods[0]->meshes)
                {
                    if (mesh->primitivetype < MESH_TRIANGLES)
                        continue;
                    const uint32_t count = mesh->CountPrimitives();
                    for (uint32_t p = 0; p < count; ++p)
                    {
                        if (!mesh->IsPrimitiveInRange(p))
                            continue;
                        std::vector<Vec3> face;
                        for (int corner = 0; corner < mesh->primitivetype; ++corner)
                            face.push_back(toroot * mesh->GetVertexPosition(mesh->GetPrimitiveVertex(p, corner)));
                        faces.push_back(std::move(face));
                    }
                }
            for (const auto& kid : entity->kids)
                CollectTriangles(kid, kid->GetMatrix(false) * toroot, faces);
        }
    }

    ModelBase::~ModelBase()
    {
        if (!path.empty())
        {
            Print("Deleting model \"" + Core::ShownPath(path) + "\"");
            path.clear();
        }
    }

    void ModelBase::Reset()
    {
        model.reset();
        materials.clear();
        textures.clear();
        Asset::Reset();
    }

    std::shared_ptr<Asset> ModelBase::Copy()
    {
        return nullptr;
    }

    bool ModelBase::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        Reset();
        if (!stream)
            return false;
        const uint64_t start = stream->GetPosition();
        const auto loaders = Core::GetGameEngine()->modelloaders;
        if ((flags & LOAD_QUIET) == 0 && !stream->path.empty())
            Print("Loading model \"" + RelativePath(stream->path, WString()) + "\"");
        if (auto accepted = Core::LoadWithFirstAccepting(loaders, stream, start, shared_from_this(), flags))
        {
            loader = accepted;
            package = stream->package;
            packagepath = stream->packagepath;
            name = StripDir(stream->path);
            return true;
        }
        return false;
    }

    bool ModelBase::Reload(LoadFlags flags)
    {
        Reset();
        occlusionculling = false;
        model.reset();
        if (path.empty())
            return false;
        const auto stream = ReadFile(path);
        if (!stream || !Load(stream, flags))
            return false;

        const WString extension = ExtractExt(path);
        const WString stem = extension.empty() ? path : StripExt(path);
        for (const char16_t* side : {u".collider", u".phy"})
            if (IsFile(stem + side))
            {
                if (auto collider = LoadCollider(stem + side, LOAD_DEFAULT); collider && model)
                    model->SetCollider(collider);
                break;
            }

        // A file without an extension has no level files: "name_LOD1." would name nothing sensible.
        const auto prototype = std::dynamic_pointer_cast<Model>(model);
        if ((flags & LOAD_SKIP_LODS) || !prototype || extension.empty())
            return true;
        for (int level = 1; level <= 3; ++level)
        {
            const WString levelpath = stem + u"_LOD" + WString(level) + u"." + extension;
            if (!IsFile(levelpath))
                break;
            const auto levelmodel = LoadModel(nullptr, levelpath, LoadFlags(flags | LOAD_SKIP_LODS));
            if (!levelmodel || prototype->AddLod(levelmodel) == -1)
                break;
        }
        return true;
    }

    std::shared_ptr<Model> ModelBase::Instantiate(std::shared_ptr<World> world)
    {
        if (!model)
            return nullptr;
        auto instance = std::dynamic_pointer_cast<Model>(model->Instantiate(std::move(world), true, true));
        if (!instance)
            return nullptr;
        instance->base = std::static_pointer_cast<ModelBase>(shared_from_this());
        instance->SetOcclusionCulling(occlusionculling, false);
        return instance;
    }

    std::shared_ptr<Collider> ModelBase::GetCollider(bool convex)
    {
        if (!model)
            return nullptr;
        std::vector<std::vector<Vec3>> faces;
        if (!convex && !meshcollider)
        {
            CollectTriangles(model, Mat4(), faces);
            meshcollider = CreateMeshCollider(faces, false);
            model->SetCollider(meshcollider);
        }
        if (convex && !convexcollider)
        {
            CollectTriangles(model, Mat4(), faces);
            std::vector<Vec3> points;
            for (const auto& face : faces)
                points.insert(points.end(), face.begin(), face.end());
            convexcollider = CreateConvexHullCollider(points, 1.0f);
            model->SetCollider(meshcollider);
        }
        return convex ? convexcollider : meshcollider;
    }
}
