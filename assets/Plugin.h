#pragma once

#include "assets/Asset.h"
#include "assets/PluginSDK/PluginInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Mutex;
    class Pixmap;

    namespace Platform
    {
        class SharedLibrary;
    }

    // A loaded plug-in library that adds file formats: model, texture and material readers and writers, pixel
    // converters, mesh filters and package formats. The engine reads the plug-in's JSON description, looks up its
    // C entry points by name and asks every loaded plug-in, in load order, for what its own readers cannot handle.
    // Every call into a plug-in that is not thread-safe is made under the plug-in's mutex.
    class Plugin : public Asset
    {
    public:
        Plugin();
        ~Plugin() override;

        // Frees the library and forgets its entry points and description (a new mutex too).
        void Reset() override;
        // Loads the library at `path` (below).
        bool Reload(LoadFlags flags) override;
        // False: a plug-in is not read from a stream.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Empty: a plug-in cannot be copied.
        std::shared_ptr<Asset> Copy() override;

        // The names in a folder of a plug-in package.
        virtual std::vector<WString> LoadDir(uint64_t package, const WString& path);
        // The plug-in's context for one data call; null without the export.
        virtual void* CreateContext();
        virtual bool WriteStream(uint64_t package, const WString& path, std::shared_ptr<Buffer> data);
        virtual void FreeContext(void* ctx);
        // The export's address, asked of the library once per name (a missing one is remembered too).
        virtual void* GetFunction(const std::string& name);
        // 0 none, 1 file, 2 folder.
        virtual int FileType(uint64_t package, const WString& path);
        virtual int FileSize(uint64_t package, const WString& path);

        // Texture data exchange. Saves the chain of levels through the plug-in's SaveTexture, as the file type of
        // the stream's path; the description's "saveTextureExtensions" may cut the chain to one level and pick
        // the format the plug-in is given. `width` and `height` are not used (the first level's size is).
        virtual bool SaveTexture(std::shared_ptr<Stream> stream, int type, int width, int height, int format,
            std::vector<std::shared_ptr<Pixmap>> chain, int layers, int flags);
        // The source in another format through the plug-in's ConvertPixmap, into `destination` or a new pixmap
        // made only when the plug-in takes the pair; empty when it does not.
        virtual std::shared_ptr<Pixmap> ConvertPixmap(std::shared_ptr<Pixmap> source, int format,
            std::shared_ptr<Pixmap> destination);
        virtual bool ConvertPixmap(std::shared_ptr<Pixmap> source, std::shared_ptr<Pixmap> destination);
        // One image of what the plug-in's LoadTexture makes of the data (see ReadTexture).
        virtual std::shared_ptr<Pixmap> LoadTexture(std::shared_ptr<Buffer> data, const std::u16string& path,
            int level, int face, int unused, int minimumSize);
        // One image of a GTF2 texture record: with minimumSize 0 the level and face asked for (the last level when
        // there are fewer), else the first level either of whose halves falls below minimumSize. Empty for
        // another record, or when an entry does not hold its level's bytes ("Error: Texture reader expected ...").
        virtual std::shared_ptr<Pixmap> ReadTexture(std::shared_ptr<Stream> stream, int level, int face, int unused,
            int minimumSize);

        // Holds the plug-in's lock (unless it is thread-safe) and one context from CreateContext to FreeContext, on
        // every way out.
        class Call
        {
        public:
            explicit Call(Plugin& plugin, bool withContext = true);
            ~Call();
            Call(const Call&) = delete;
            Call& operator=(const Call&) = delete;
            void* Context() const { return ctx; }

        private:
            Plugin& plugin;
            std::shared_ptr<Mutex> mutex;
            void* ctx = nullptr;
            bool withContext;
        };

        // The exports the engine calls; each may be missing.
        struct EntryPoints
        {
            PluginSDK::GetPluginInfoFunction GetPluginInfo = nullptr;
            PluginSDK::CreateContextFunction CreateContext = nullptr;
            PluginSDK::FreeContextFunction FreeContext = nullptr;
            PluginSDK::LoadDataFunction LoadModel = nullptr;
            PluginSDK::SaveModelFunction SaveModel = nullptr;
            PluginSDK::FilterMeshFunction FilterMesh = nullptr;
            PluginSDK::LoadPackageFunction LoadPackage = nullptr;
            PluginSDK::ReadStreamFunction ReadStream = nullptr;
            PluginSDK::WriteStreamFunction WriteStream = nullptr;
            PluginSDK::FreePackageFunction FreePackage = nullptr;
            PluginSDK::LoadDirFunction LoadDir = nullptr;
            PluginSDK::FileQueryFunction FileType = nullptr;
            PluginSDK::FileQueryFunction FileSize = nullptr;
            PluginSDK::GetLoadedFileFunction GetLoadedFile = nullptr;
            PluginSDK::ListFilesFunction ListFiles = nullptr;
            PluginSDK::PackageValidFunction PackageValid = nullptr;
            void* SetFunctionPointer = nullptr; // kept, never called
            PluginSDK::ConvertPixmapFunction ConvertPixmap = nullptr;
            PluginSDK::LoadDataFunction LoadTexture = nullptr;
            PluginSDK::SaveTextureFunction SaveTexture = nullptr;
            PluginSDK::LoadDataFunction LoadMaterial = nullptr;
            void* SaveMaterial = nullptr; // kept, never called
        };

        // Publishes "PluginClass" and "LoadPlugin".
        static void BindClass(sol::state* lua);

        // Set at the end of a successful Reload; never cleared.
        bool loaded = false;
        // From the description: when false every call into the library is made under `mutex`.
        bool threadSafe = false;
        // Model file extensions from the description, in order.
        std::vector<std::string> extensions;
        std::string filter;
        WString title;
        WString author;
        std::string description;
        std::shared_ptr<Mutex> mutex;
        // The description object of the plug-in.
        nlohmann::json info;
        EntryPoints exports;

    private:
        bool OpenLibrary(LoadFlags flags);
        void BindEntryPoints();
        bool CheckPackageExports();
        bool ReadInformation(LoadFlags flags);
        void ApplyInformation(const nlohmann::json& object);

        std::unique_ptr<Platform::SharedLibrary> module;
        std::map<std::string, void*> functions;
    };

    // Loads a plug-in library and lists it with the engine (weakly: the caller holds it). A relative path names a
    // library in the Plugins folder beside the program ("Plugins/" in front of it may be left out), never one in the
    // current folder; a path without an extension gets ".so", and ".dll" is read as ".so". Every call loads a new
    // plug-in (no cache).
    std::shared_ptr<Plugin> LoadPlugin(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
