/*
 * Reads a model into a prototype hierarchy and hands out instances and colliders made from it.
 * Reload opens the file at the asset's path and passes the stream to Load, which empties the asset
 * and lets the engine's loaders try it; Reload then adds the side collider and the level files.
 * Instantiate and GetCollider work from the prototype and return empty without one, so a load has
 * to succeed first.
 */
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
    }

    ModelBase::~ModelBase()
    {
        // A base without a path goes silently, such as one whose stream failed to load in
        // LoadModel, which sets the path only after success.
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
        // The asset is emptied before the stream is tested, so a failed load leaves no earlier
        // prototype behind.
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
        // The first side file that exists ends the search: with a ".collider" present, ".phy" is
        // not tried even if the first fails to load. Such a failure does not make the model fail.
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
            // For "crate.mdl" level 1 is "crate_LOD1.mdl".
            const WString levelpath = stem + u"_LOD" + WString(level) + u"." + extension;
            if (!IsFile(levelpath))
                break;
            const auto levelmodel = LoadModel(nullptr, levelpath, LoadFlags(flags | LOAD_SKIP_LODS));
            // A level that cannot be loaded or added ends the search, but the model still counts
            // as loaded with the levels it has so far.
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

    // Each is built once from the prototype's geometry; the prototype ends up holding the mesh collider.
    std::shared_ptr<Collider> ModelBase::GetCollider(bool convex)
    {
        if (!model)
            return nullptr;
        if (!convex && !meshcollider)
        {
            model->BuildMeshCollider(1, 0);
            meshcollider = model->GetCollider();
        }
        if (convex && !convexcollider)
        {
            // The hull is built on the prototype itself, so it is picked up from there and the
            // prototype is then given the mesh collider again, which is empty if that form was not
            // asked for before.
            model->BuildHullCollider(true, 1.0f);
            convexcollider = model->GetCollider();
            model->SetCollider(meshcollider);
        }
        return convex ? convexcollider : meshcollider;
    }
}
