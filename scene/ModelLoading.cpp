// The two forms of LoadModel: a model file through the asset cache, or an open stream.
#include "scene/ModelBase.h"

#include "assets/AssetLoading.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "scene/Model.h"

namespace Vornek
{
    namespace
    {
        // Loaders may change the current folder while they read; the caller's is restored whatever happens.
        struct CurrentFolderKept
        {
            // Taken when the object is created, so it has to be created before the loader runs.
            WString folder = CurrentDir();
            ~CurrentFolderKept() { ChangeDir(folder); }
        };
    }

    std::shared_ptr<Model> LoadModel(std::shared_ptr<World> world, const WString& path, LoadFlags flags)
    {
        Core::AssetKind kind;
        kind.errortext = u"Error: Failed to load model ";
        kind.read = [](Asset& asset, LoadFlags readflags) {
            // Needs a name: a temporary would end with its own statement and put the folder back
            // before Reload has read anything. The result of Reload is ready before the folder is
            // restored.
            const CurrentFolderKept kept;
            return asset.Reload(readflags);
        };
        const auto base = Core::LoadAssetOfKind<ModelBase>(path, flags, kind);
        return base ? base->Instantiate(std::move(world)) : nullptr;
    }

    std::shared_ptr<Model> LoadModel(std::shared_ptr<World> world, std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return nullptr;
        const auto base = std::make_shared<ModelBase>();
        base->package = stream->package;
        base->packagepath = stream->packagepath;
        base->name = StripDir(stream->path);
        bool loaded = false;
        {
            // The inner block ends the guard early, so the caller's folder is back before RealPath
            // and Instantiate run.
            const CurrentFolderKept kept;
            loaded = base->Load(stream, flags);
        }
        if (!loaded)
        {
            // A stream without a path fails without a message, even when LOAD_QUIET is not set.
            if ((flags & LOAD_QUIET) == 0 && !stream->path.empty())
                Print("Error: Failed to load model \"" + Core::ShownPath(RealPath(stream->path)) + "\"");
            return nullptr;
        }
        auto instance = base->Instantiate(std::move(world));
        // Set only after a successful load, so the destructor of a failed base does not report a
        // deletion.
        base->path = stream->path;
        return instance;
    }
}
